// The modal viewer's content lifetime, Escape, Dismiss and backdrop; the form's column layout and both
// focus traversers.
#include "gui/buttons/QMXGenericForm.h"
#include "gui/buttons/QMXModalViewer.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

namespace
{
using juce::QMXGenericForm;
using juce::QMXModalViewer;

// Drives a modal viewer, its painter, a form and a preset dialog without a window, and checks what
// they own, show and focus. Settings enter the viewer through show() and content through
// setContent(); clearContent() drops both, so it comes before show() when the viewer is used
// again. The form places its rows by transform and leaves their bounds alone, which lets a new
// layout start from the same input. Small recorders note what reaches the content or a connected
// listener.
struct Modal : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

struct KeyContent : juce::Component
{
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key.getKeyCode());
        // Claims each key, so a key that reached the content counts as used.
        return true;
    }
    std::vector<int> keys;
};

struct DismissCounter : QMXSignals::Trackable
{
    void onDismiss() { ++count; }
    int count = 0;
};

// Builds one form row. The "floating" property is set only when wanted, so an ordinary row lacks
// it altogether. The focus flag is explicit because a plain juce::Component does not want the
// focus by default.
std::shared_ptr<juce::Component> row (int x, int y, int w, int h, bool floating = false, bool focusable = true)
{
    auto c = std::make_shared<juce::Component>();
    c->setBounds (x, y, w, h);
    c->setWantsKeyboardFocus (focusable);
    if (floating)
        c->getProperties().set ("floating", true);
    return c;
}

struct Dialog : juce::QMXPresetModal
{
    // Does nothing; the dialog is here for its focus traverser and cancel().
    void commit() override {}
};
} // namespace

TEST_F (Modal, ReplacedContentIsFreedOnlyOnTheAsynchronousUpdate)
{
    QMXModalViewer viewer;
    viewer.setSize (300, 200);
    auto first = std::make_shared<juce::Component>();
    // The test gives its own shared_ptr away on the next line, so this weak pointer expires when
    // the viewer drops the last reference.
    std::weak_ptr<juce::Component> watch = first;
    viewer.setContent (std::move (first));
    EXPECT_EQ (viewer.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    viewer.setContent (std::make_shared<juce::Component>());
    // The old content has left the component tree but is still owned. Content that replaces itself
    // from its own callback is thus not destroyed while it runs.
    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (viewer.getNumChildComponents(), 1);
    // Runs the pending asynchronous update on the spot, so the test needs no message loop.
    viewer.handleUpdateNowIfNeeded();
    EXPECT_TRUE (watch.expired());
}

TEST_F (Modal, EscapeDismissesOnlyWhenDismissable)
{
    QMXModalViewer viewer;
    DismissCounter counter;
    viewer.dismissRequested.connect (&counter, &DismissCounter::onDismiss);
    auto content = std::make_shared<KeyContent>();
    viewer.setContent (content);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (viewer.keyPressed (escape));
    // A viewer is not dismissable until show() says so; until then Escape belongs to the content.
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (content->keys, (std::vector<int> { juce::KeyPress::escapeKey }));

    QMXModalViewer::ModalSettings settings;
    settings.dismissable = true;
    viewer.show (settings);
    EXPECT_TRUE (viewer.keyPressed (escape));
    EXPECT_EQ (counter.count, 1);
    // Still one key: an Escape that dismisses is used up by the viewer and not passed on.
    EXPECT_EQ (content->keys.size(), 1u);

    viewer.clearContent();
    EXPECT_FALSE (viewer.keyPressed (juce::KeyPress ('a', 0, 'a'))); // no content
    // clearContent() resets the settings too, so the flag does not carry over to the next content.
    EXPECT_FALSE (viewer.getSettings().dismissable);
}

TEST_F (Modal, TheEditorsOrderShowsTheDismissButtonOnTop)
{
    QMXModalViewer viewer;
    viewer.setSize (400, 300);
    DismissCounter counter;
    viewer.dismissRequested.connect (&counter, &DismissCounter::onDismiss);

    QMXModalViewer::ModalSettings settings;
    settings.dismissable = true;
    settings.values[0] = 3;
    settings.values[3] = "uuid-1";
    // The order matters. clearContent() resets the settings, so it has to precede show(), and
    // content added after show() still has to end up beneath the button.
    viewer.clearContent();
    viewer.show (settings);
    viewer.setContent (std::make_shared<juce::Component>());

    auto& dismiss = viewer.getDismissButton();
    EXPECT_TRUE (dismiss.isVisible());
    // The last child is the frontmost one in JUCE, so content that fills the viewer cannot cover
    // the button.
    EXPECT_EQ (viewer.getIndexOfChildComponent (&dismiss), viewer.getNumChildComponents() - 1);
    EXPECT_EQ (dismiss.getTooltipText(), "Dismiss");
    EXPECT_EQ (viewer.getSettings().getString (3), std::optional<std::string> ("uuid-1"));
    // A number is converted to text, 3 to "3", while index 7, which was not set, gives nullopt.
    EXPECT_EQ (viewer.getSettings().getString (0), std::optional<std::string> ("3"));
    EXPECT_EQ (viewer.getSettings().getString (7), std::nullopt);

    dismiss.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                         0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dismiss, &dismiss, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (counter.count, 1);

    // without dismissable settings the button is not added
    viewer.clearContent();
    viewer.show ({});
    viewer.setContent (std::make_shared<juce::Component>());
    // -1 means that the button is not a child. The object itself lives on in the viewer, so the
    // reference taken above can still be used.
    EXPECT_EQ (viewer.getIndexOfChildComponent (&dismiss), -1);
}

TEST_F (Modal, TheBackdropIsDimmedWithTheSourceBlend)
{
    QMXModalViewer viewer;
    viewer.getScaffold()->setColour (0x3000002, 0xff204060u);
    auto surface = kyr::canvas::QMXSurface::make (4, 4);
    surface->getCanvas()->clear (0xffffffffu);
    viewer.getPainter()->paint (surface->getCanvas());
    const auto pixel = surface->getPixel (2, 2);
    // At the default dim level the alpha is 128. Source-over on opaque white would have left it at
    // 255.
    EXPECT_EQ (pixel >> 24, 128u); // replaced, not blended over the white
    // The colour is premultiplied: red 0x20 is 32, and (32 x 128 + 127) / 255 = 4223 / 255 = 16 in
    // whole numbers.
    EXPECT_EQ ((pixel >> 16) & 0xffu, (0x20u * 128u + 127u) / 255u);

    viewer.getPainter()->dimLevel.store (2.0f); // clamped
    viewer.getPainter()->paint (surface->getCanvas());
    EXPECT_EQ (surface->getPixel (2, 2), 0xff204060u);
    // The result is not the new state: the call returns false although the flag is set afterwards.
    EXPECT_FALSE (viewer.setShown (true));
    EXPECT_TRUE (viewer.isShownFlag());
}

TEST_F (Modal, FormCentresTheColumnAtTheGoldenSection)
{
    QMXGenericForm form;
    auto a = row (0, 0, 100, 120);
    auto b = row (10, 0, 60, 80);
    form.setRows ({ a, b });
    form.setSize (300, 500);
    // column width 100; the rows add up to 200: 0.38196602 x 300 = 114.6 -> 115
    EXPECT_EQ (a->getTransform(), juce::AffineTransform::translation (100, 115));
    // The column is centred at (300 - 100) / 2 = 100. The 15 equals half of what b's right edge,
    // 10 + 60 = 70, leaves of the column's 100. Vertically b follows a's height of 120.
    EXPECT_EQ (b->getTransform(), juce::AffineTransform::translation (15 + 100, 120 + 115));
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 100, 120)); // bounds untouched

    form.centreVertically = false;
    // JUCE calls resized() only when the size really changes, so one pixel less forces a new
    // layout with the changed flag.
    form.setSize (300, 499);
    EXPECT_EQ (a->getTransform(), juce::AffineTransform::translation (100, 0));
}

TEST_F (Modal, FloatingRowsStayAtTheTopOfTheColumn)
{
    QMXGenericForm form;
    auto a = row (0, 0, 100, 50, true);
    auto b = row (0, 0, 40, 30, true);
    form.setRows ({ a, b });
    form.setSize (200, 100);
    EXPECT_EQ (a->getTransform().getTranslationY(), b->getTransform().getTranslationY());
    // Floating rows add nothing to the column's height, so all 100 pixels are free: 0.38196602 x
    // 100 = 38.2, rounded to 38. Stacked, b would be at a lower place than a.
    EXPECT_EQ (a->getTransform().getTranslationY(), std::round (0.38196602f * 100.0f));
}

TEST_F (Modal, TraversersWrapAndAFormWithoutFocusableRowsEnds)
{
    auto a = row (0, 0, 10, 10), b = row (0, 0, 10, 10, false, false), c = row (0, 0, 10, 10);
    QMXGenericForm::GenericFormFocusTraverser form ({ a, b, c });
    EXPECT_EQ (form.getNextComponent (a.get()), c.get()); // b cannot take the focus
    EXPECT_EQ (form.getNextComponent (c.get()), a.get());
    EXPECT_EQ (form.getPreviousComponent (a.get()), c.get());
    juce::Component stranger;
    // From a component outside the list the search starts at an end: forward finds the first
    // focusable row, backward the last.
    EXPECT_EQ (form.getNextComponent (&stranger), a.get());
    EXPECT_EQ (form.getPreviousComponent (&stranger), c.get());
    c->setEnabled (false);
    // With c disabled and b refusing the focus, the search comes full circle and returns its own
    // start.
    EXPECT_EQ (form.getNextComponent (a.get()), a.get());

    QMXGenericForm::GenericFormFocusTraverser none ({ b, row (0, 0, 1, 1, false, false) });
    // The search has to give up after one round; with no focusable row it would otherwise never
    // end.
    EXPECT_EQ (none.getNextComponent (b.get()), nullptr);
    EXPECT_EQ (none.getPreviousComponent (nullptr), nullptr);
    QMXGenericForm::GenericFormFocusTraverser empty ({});
    EXPECT_EQ (empty.getNextComponent (nullptr), nullptr);

    Dialog dialog;
    auto traverser = dialog.createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getNextComponent (a.get()), a.get()); // empty list: the focus stays
    EXPECT_EQ (traverser->getDefaultComponent (&dialog), nullptr);
    // The traverser was created while this list was empty and uses the new rows at once, so it
    // reads the dialog's list at each call.
    dialog.mFocusList = { a, b, c };
    EXPECT_EQ (traverser->getNextComponent (c.get()), a.get());
    EXPECT_EQ (traverser->getPreviousComponent (a.get()), c.get());
    EXPECT_EQ (traverser->getNextComponent (a.get()), b.get()); // no focusability test
    EXPECT_EQ (traverser->getDefaultComponent (&dialog), a.get());
    // c is still disabled and b still refuses the focus, yet both are listed.
    EXPECT_EQ (traverser->getAllComponents (&dialog).size(), 3u);
}

TEST_F (Modal, CancelAsksToCloseOneLevel)
{
    Dialog dialog;
    struct Closer : QMXSignals::Trackable
    {
        void onClose (unsigned n) { levels.push_back (n); }
        std::vector<unsigned> levels;
    } closer;
    dialog.mCloseRequested.connect (&closer, &Closer::onClose);
    dialog.cancel();
    EXPECT_EQ (closer.levels, (std::vector<unsigned> { 1 }));
}
