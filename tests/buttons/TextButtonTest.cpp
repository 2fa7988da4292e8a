// The text button: clicks and cycling, modifier clicks, the right button, clickability, the keys, the
// flash, the painter's colours and check mark, and the button row.
#include "gui/buttons/QMXJucePath.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/textedit/QMXComponentWithLabel.h"
#include "menus/MouseEvents.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using juce::ModifierKeys;
using juce::QMXTextButton;
using kyr::menus::test::mouseEvent;

// Drives a text button through its mouse, key and animation entry points and reads the outcome
// from its signals, its selection and its painter. A plain press moves the selection first and
// then emits clicked with the entry now selected; a press with Alt or Ctrl alone emits its own
// signal and leaves the selection as it was. The selected entry is handed to the painter.
// Animations reach the painter's staged data through updateAnimations(), so the tests advance the
// frames and call it themselves. The last tests cover path conversion, the two-button row and the
// labelled wrapper.
struct Button : ::testing::Test
{
    // The flags replace the default rather than add to it, so a click with a modifier has to name
    // the left button as well.
    void click (QMXTextButton& b, int mods = ModifierKeys::leftButtonModifier)
    {
        b.mouseDown (mouseEvent (b, { 3.0f, 3.0f }, ModifierKeys (mods)));
    }

    juce::ScopedJuceInitialiser_GUI gui;
};

struct Recorder : QMXSignals::Trackable
{
    // entry is the selection after the click, id the number given to the button's constructor.
    void onClick (unsigned entry, unsigned id) { clicks.emplace_back (entry, id); }
    void onAlt() { ++alt; }
    void onCtrl() { ++ctrl; }
    void onFlash (unsigned id) { flashes.push_back (id); }

    // Connects all four signals, so one that should have stayed silent is noticed too.
    void attach (QMXTextButton& b)
    {
        b.clicked.connect (this, &Recorder::onClick);
        b.altClicked.connect (this, &Recorder::onAlt);
        b.ctrlClicked.connect (this, &Recorder::onCtrl);
        b.flashFinished.connect (this, &Recorder::onFlash);
    }

    std::vector<std::pair<unsigned, unsigned>> clicks;
    int alt = 0;
    int ctrl = 0;
    std::vector<unsigned> flashes;
};

struct ParentRecorder : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override { downs.push_back (e.mods.getRawFlags()); }
    std::vector<int> downs;
};

struct FocusProbe : QMXTextButton
{
    FocusProbe() : QMXTextButton (0, 1) {}
    // Records the direction instead of moving the focus, so the keys can be tested without a
    // window; true means forward.
    void moveFocus (bool forward) override { moves.push_back (forward); }
    std::vector<bool> moves;
};
} // namespace

TEST_F (Button, ClicksSelectAndCycleThroughTheEntries)
{
    struct Case
    {
        int entries;
        std::vector<unsigned> expected;
    };
    // With 0 or 1 entries each click reports entry 0. With 3 the selection starts at 0 and goes 1,
    // 2, then wraps to 0. Zero is a case of its own, since a bare modulo by the count would divide
    // by zero.
    for (const Case& c : { Case { 0, { 0, 0 } }, Case { 1, { 0, 0 } }, Case { 3, { 1, 2, 0, 1 } } })
    {
        QMXTextButton b (7, c.entries);
        Recorder r;
        r.attach (b);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            click (b);
        ASSERT_EQ (r.clicks.size(), c.expected.size()) << c.entries;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (r.clicks[i].first, c.expected[i]) << c.entries << " click " << i;
            EXPECT_EQ (r.clicks[i].second, 7u);
        }
        EXPECT_EQ (b.getSelectedIndex(), c.expected.back());
    }
}

TEST_F (Button, WithoutCyclingAClickSelectsTheSameEntryAgain)
{
    QMXTextButton b (2, 3);
    b.cycleOnClick = false;
    b.setSelectedIndex (2, false);
    Recorder r;
    r.attach (b);
    click (b);
    ASSERT_EQ (r.clicks.size(), 1u);
    // Cycling would have wrapped from 2 to 0. Without it the click still emits, with the entry
    // that was already selected.
    EXPECT_EQ (r.clicks[0].first, 2u);
}

TEST_F (Button, AltAndCtrlEmitOnlyTheirOwnSignalAndBothTogetherIsAPlainClick)
{
    QMXTextButton b (1, 2);
    Recorder r;
    r.attach (b);
    click (b, ModifierKeys::leftButtonModifier | ModifierKeys::altModifier);
    EXPECT_EQ (r.alt, 1);
    EXPECT_EQ (r.ctrl, 0);
    click (b, ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier);
    EXPECT_EQ (r.ctrl, 1);
    EXPECT_TRUE (r.clicks.empty());
    EXPECT_EQ (b.getSelectedIndex(), 0u);

    click (b, ModifierKeys::leftButtonModifier | ModifierKeys::altModifier | ModifierKeys::ctrlModifier);
    EXPECT_EQ (r.alt, 1);
    EXPECT_EQ (r.ctrl, 1);
    ASSERT_EQ (r.clicks.size(), 1u);
    // One step on from 0, so neither of the earlier modifier clicks had moved the selection.
    EXPECT_EQ (r.clicks[0].first, 1u);
}

TEST_F (Button, ARightClickGoesToTheParentAndChangesNothing)
{
    ParentRecorder parent;
    QMXTextButton b (1, 2);
    parent.addAndMakeVisible (b);
    Recorder r;
    r.attach (b);
    click (b, ModifierKeys::rightButtonModifier);
    ASSERT_EQ (parent.downs.size(), 1u);
    // The flags arrive unchanged, so the parent can tell that it was a right press.
    EXPECT_EQ (parent.downs[0], ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (r.clicks.empty());
    EXPECT_EQ (b.getSelectedIndex(), 0u);
    parent.removeAllChildren();
}

TEST_F (Button, UpdateClickableLetsEntryZeroPassClicksThrough)
{
    QMXTextButton b (0, 2);
    bool self = false, children = false;
    b.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    // Puts entry 0 on the list of non-clickable entries. While it is selected, the button and its
    // children let clicks pass to whatever lies behind.
    b.updateClickable();
    b.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // Interception comes back with the selection alone: a change of entry checks the list again,
    // without another updateClickable().
    b.setSelectedIndex (1, false);
    b.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    b.updateClickable(); // a second call adds nothing and keeps entry 1 clickable
    EXPECT_EQ (b.nonClickableEntries.size(), 1u);
    b.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

TEST_F (Button, EntriesOutOfRangeAreIgnored)
{
    QMXTextButton b (0, 2);
    const QMXTextStyle style (0, 12.0f, 0xffffffffu, 1, 0, 0.0f);
    b.setEntry (1, "On", style);
    // Kept to compare identity: the rejected calls below must leave the same object in place, not
    // an equal one.
    const auto before = b.getEntry (1);
    ASSERT_NE (before, nullptr);
    // Two entries mean indices 0 and 1, so 2 is the first one out of range.
    b.setEntry (2, "Off", style);
    b.setEntryDrawing (5, QMXDrawingList {});
    b.setSelectedIndex (2, false);
    // An entry within range that was given no content is null, so a caller of getEntry() has to
    // check for it.
    EXPECT_EQ (b.getEntry (0), nullptr);
    EXPECT_EQ (b.getEntry (1), before);
    EXPECT_EQ (b.getSelectedIndex(), 0u);

    // the selected entry is what the painter draws
    b.setSelectedIndex (1, false);
    EXPECT_EQ (b.getPainter()->buttonData.load(), before);
    b.setText ("Both", style);
    EXPECT_EQ (b.getEntry (0), b.getEntry (1));
    // The selection has not changed, yet the painter holds the new object. Without that hand-over
    // it would go on drawing the old text.
    EXPECT_EQ (b.getPainter()->buttonData.load(), b.getEntry (0));
}

TEST_F (Button, KeysMoveTheFocusAndReturnClicks)
{
    FocusProbe b;
    Recorder r;
    r.attach (b);
    using juce::KeyPress;
    EXPECT_TRUE (b.keyPressed (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (b.keyPressed (KeyPress (KeyPress::tabKey, ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (b.keyPressed (KeyPress (KeyPress::tabKey)));
    EXPECT_TRUE (b.keyPressed (KeyPress ('`', 0, '`')));
    // Shift+Tab and the backquote go back; Ctrl+Tab and Tab go forward.
    EXPECT_EQ (b.moves, (std::vector<bool> { false, true, true, false }));

    EXPECT_TRUE (b.keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (r.clicks.size(), 1u);
    b.setEnabled (false);
    // Unused while the button is disabled, so JUCE can offer the key to the parent components.
    EXPECT_FALSE (b.keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (r.clicks.size(), 1u);
    EXPECT_FALSE (b.keyPressed (KeyPress ('a', 0, 'a')));
}

TEST_F (Button, TheFlashDipsHalfwayAndFinishesOnce)
{
    QMXTextButton b (4, 1);
    Recorder r;
    r.attach (b);
    auto& anims = b.getPainter()->animators;
    b.updateAnimations (false); // the constructor's start of the press animation ends here
    // This is animator 1, which the loop below watches.
    anims.start (QMXTextButton::Painter::flash);

    float lowest = 1.0f;
    // The limit of 40 frames turns an animation that never ends into a failed check instead of a
    // hanging test.
    for (int frame = 0; frame < 40 && anims[1].running.load() != 0; ++frame)
    {
        for (auto& a : anims)
            a.advanceFrame();
        // Leaves before updateAnimations() sees the finished state, so the finish is reported by
        // the calls after the loop.
        if (anims[1].running.load() == 0)
            break;
        b.updateAnimations (false);
        const float flash = b.getPainter()->dataMover.getStaged().flash;
        if (std::abs (QMXAnimatorSet::getProgress (anims, 1) - 0.5f) < 1e-4f)
        {
            EXPECT_NEAR (flash, 0.35f, 1e-4f);
        }
        lowest = std::min (lowest, flash);
    }
    // The check in the loop runs only if a frame lands on a progress of 0.5. This one runs in any
    // case, and fails if the dip stopped short of 0.35 or went below it.
    EXPECT_NEAR (lowest, 0.35f, 1e-4f);
    // Called twice on purpose: the first call reports the finish, and the second has to stay
    // silent.
    b.updateAnimations (false);
    b.updateAnimations (false);
    EXPECT_EQ (r.flashes, (std::vector<unsigned> { 4 }));
    EXPECT_FLOAT_EQ (b.getPainter()->dataMover.getStaged().flash, 1.0f);
    // There are two animators, 0 and 1; an index past them throws instead of reading beyond the
    // set.
    EXPECT_THROW (QMXAnimatorSet::getProgress (anims, 2), std::out_of_range);
}

TEST_F (Button, StopAnimationsEndsThemAndClearsTheHover)
{
    QMXTextButton b (0, 2);
    auto& anims = b.getPainter()->animators;
    anims[0].skipAnimation = 0;
    anims.start (0);
    anims.start (1);
    b.mouseEnter (mouseEvent (b, { 1.0f, 1.0f }));
    EXPECT_EQ (b.getPainter()->dataMover.getStaged().hovered, 1);
    b.stopAnimations();
    for (auto& a : anims)
    {
        EXPECT_EQ (a.running.load(), 0);
        // A stopped animator stands at 1, its finished state. Left at an earlier value, it would
        // have the painter draw a half-done transition.
        EXPECT_EQ (a.progress.load(), 1.0f);
    }
    // Cleared although no mouseExit() was sent.
    EXPECT_EQ (b.getPainter()->dataMover.getStaged().hovered, 0);
}

TEST_F (Button, PainterBlendsTheSelectedColoursAndOverlaysTheHover)
{
    QMXTextButton b (0, 2);
    b.setShape (QMXTextButton::rectangle);
    // Pure blue, red and green, so a leftover share of another colour would show in the pixel.
    b.getScaffold()->setColour (QMXTextButton::background, 0xff0000ffu);
    b.getScaffold()->setColour (QMXTextButton::selectedBackground, 0xffff0000u);
    b.getScaffold()->setColour (QMXTextButton::hoverBackground, 0xff00ff00u);
    b.getScaffold()->mBounds = { 0, 0, 20, 10 };
    // Each call paints on a new surface, so a colour from an earlier state cannot show through.
    auto paintPixel = [&] {
        auto surface = kyr::canvas::QMXSurface::make (20, 10);
        b.getPainter()->paint (surface->getCanvas());
        return surface->getPixel (10, 5);
    };
    EXPECT_EQ (paintPixel(), 0xff0000ffu);
    b.setSelectedIndex (1, false);
    EXPECT_EQ (paintPixel(), 0xffff0000u);
    b.mouseEnter (mouseEvent (b, { 1.0f, 1.0f }));
    // The hover colour lies over the selected one and is opaque here, so nothing of the red
    // remains.
    EXPECT_EQ (paintPixel(), 0xff00ff00u);
}

TEST_F (Button, CheckBoxDrawsTheMarkOnlyWhenSelected)
{
    const auto mark = QMXTextButton::Painter::checkMark();
    const auto bounds = mark.getBounds();
    // the mark is 7.32 wide and 10 high: fitted with its proportions kept, the height decides
    EXPECT_NEAR (bounds.height(), 0.75f, 1e-4f);
    // The width is 13.6618 - 6.33815 = 7.32365. The scale is 0.75 / 10, set by the height, which
    // gives about 0.549.
    EXPECT_NEAR (bounds.width(), 0.75f * (13.6618f - 6.33815f) / 10.0f, 1e-4f);
    EXPECT_NEAR (0.5f * (bounds.left + bounds.right), 0.75f, 1e-4f);

    QMXTextButton b (0, 2);
    b.setShape (QMXTextButton::checkBox);
    b.getScaffold()->setColour (0x1006502, 0xffffffffu);
    b.getScaffold()->mBounds = { 0, 0, 40, 20 };
    auto inked = [&] {
        auto surface = kyr::canvas::QMXSurface::make (40, 20);
        b.getPainter()->paint (surface->getCanvas());
        int n = 0;
        // Only pixels more than half opaque count, so soft edges are not taken for the mark.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                n += (surface->getPixel (x, y) >> 24) > 128 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (inked(), 0);
    b.setSelectedIndex (1, false);
    EXPECT_GT (inked(), 10);
}

TEST_F (Button, JucePathsKeepTheirSegmentsAndFillRule)
{
    juce::Path p;
    p.startNewSubPath (0, 0);
    p.lineTo (10, 0);
    p.quadraticTo (10, 5, 5, 5);
    p.cubicTo (4, 5, 1, 4, 0, 0);
    p.closeSubPath();
    p.startNewSubPath (20, 20);
    p.lineTo (30, 30);
    // Non-zero winding is JUCE's default, so it is switched off to show that the rule is carried
    // over.
    p.setUsingNonZeroWinding (false);
    const auto q = juce::juceToQMXPath (p);
    using V = kyr::canvas::QMXPathVerb;
    const std::vector<V> verbs (q.verbs().begin(), q.verbs().end());
    // The second sub-path was left open, so no close may follow its line; an added one would
    // change how it is stroked.
    EXPECT_EQ (verbs, (std::vector<V> { V::move, V::line, V::quad, V::cubic, V::close, V::move, V::line }));
    EXPECT_EQ (q.getFillType(), kyr::canvas::QMXFillType::evenOdd);
    EXPECT_FLOAT_EQ (q.points().back().x, 30.0f);
    EXPECT_TRUE (juce::juceToQMXPath (juce::Path {}).isEmpty());
}

TEST_F (Button, RowPlacesTwoButtonsAndSizesItself)
{
    // The second pair is a gap of 6 between the buttons and a margin of 4 above and below, with
    // none at the sides: 60 + 6 + 60 = 126 wide and 4 + 20 + 4 = 28 high.
    juce::QMXTextButtonRow row ({ 60, 20 }, { 6, 4 });
    EXPECT_EQ (row.getWidth(), 2 * 60 + 6);
    EXPECT_EQ (row.getHeight(), 20 + 2 * 4);
    EXPECT_EQ (row.getButton (0).getBounds(), juce::Rectangle<int> (0, 4, 60, 20));
    EXPECT_EQ (row.getButton (1).getBounds(), juce::Rectangle<int> (66, 4, 60, 20));
    EXPECT_EQ (row.getButton (1).getId(), 1);
    EXPECT_EQ (row.getButton (1).getEntryCount(), 2);
    bool self = true, children = false;
    row.getInterceptsMouseClicks (self, children);
    // The row itself takes no clicks, so its gap and margins do not block what lies behind, while
    // the two buttons still get theirs.
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST_F (Button, ALabelledButtonPlacesTheButtonAfterItsLabelAndDrivesItsAnimations)
{
    juce::QMXComponentWithLabel<QMXTextButton> labelled (std::make_shared<QMXTextButton> (3, 2), 60, 24, "Make default", 100, 8, 4,
                                                         false);
    // The label's 100 and a gap of 8 put the button at 108, and 108 + 60 gives the width of 168.
    // The margin of 4 above and below makes the height 24 + 8 = 32.
    EXPECT_EQ (labelled.getChild().getBounds(), juce::Rectangle<int> (108, 4, 60, 24));
    EXPECT_EQ (labelled.getBounds().getWidth(), 168);
    EXPECT_EQ (labelled.getHeight(), 32);
    EXPECT_TRUE (labelled.updateAnimations (false)); // the new button is dirty
    // The wrapper's call reached the child and cleared its flag, so the true result has to be
    // acted on when it is returned.
    EXPECT_FALSE (labelled.getChild().dirty);
}
