// The control gallery: one window holding the framework's widgets in their states, drawn through the
// render tree and OpenGL, saved to artefacts/screenshots/gui/gallery.png beside an X screenshot, and
// checked at chosen pixels: the focus ring around the focused control, an inactive control at 0.4 of
// its active copy, and dimmed and dark copies that differ from the normal one.
#include "ControlFixture.h"
#include "GLHarness.h"
#include "RenderHost.h"

#include "gui/buttons/QMXGenericForm.h"
#include "gui/buttons/QMXHUDControl.h"
#include "gui/buttons/QMXModalViewer.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/buttons/QMXViewport.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/sliders/QMXIndexedControl.h"
#include "gui/sliders/QMXNumberControl.h"
#include "gui/sliders/QMXRangeControl.h"
#include "gui/sliders/QMXSlider.h"
#include "gui/sliders/QMXToggle.h"
#include "gui/textedit/QMXComponentWithLabel.h"
#include "gui/textedit/QMXTextBlock.h"
#include "gui/textedit/QMXTextEditor.h"
#include "gui/widgets/QMXClickableLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using glharness::onGLThread;
using glharness::onMessageThread;

namespace
{
using Pixel = std::array<std::uint8_t, 4>;
constexpr int tubeBias = 4;  // a horizontal slider of the product
constexpr int tubeNoise = 5; // the same, as the upper end of the range control
constexpr int tubeMode = 3;  // an indexed control of kind 13
constexpr int advPage = 43;  // a segmented toggle
constexpr int inputGain = 60; // a number control

// a framework component that fills itself, as the content of the viewport and the form's rows
struct Fill : juce::QMXComponent
{
    struct Painter : juce::QMXSkiaComponent::PainterBase
    {
        std::uint32_t colour = 0;
        std::atomic<float> w { 0 }, h { 0 };
        void paint (kyr::canvas::QMXCanvas* canvas) override
        {
            for (int i = 0; i < 8; ++i)
            {
                kyr::canvas::QMXPaint p (i % 2 == 0 ? colour : (colour ^ 0x00303030u));
                canvas->drawRect (kyr::canvas::QMXRect::makeXYWH (0, h.load() * i / 8.0f, w.load(), h.load() / 8.0f), p);
            }
        }
    };
    explicit Fill (std::uint32_t colour) : painter (std::make_shared<Painter>())
    {
        painter->colour = colour;
        setPainter (painter);
    }
    void resized() override
    {
        painter->w = static_cast<float> (getWidth());
        painter->h = static_cast<float> (getHeight());
    }
    std::shared_ptr<Painter> painter;
};

struct Gallery : ::testing::Test
{
    template <typename T>
    T& keep (std::shared_ptr<T> c)
    {
        owned.push_back (c);
        return *c;
    }

    void frames (int n) { host->frames (n); }

    static void setThemeAll (juce::Component& c, int theme)
    {
        if (auto* control = dynamic_cast<juce::QMXControl*> (&c))
            control->setLanguage ({ 12, theme, 1 });
        for (auto* child : c.getChildren())
            setThemeAll (*child, theme);
    }

    std::vector<Pixel> readAll()
    {
        std::vector<Pixel> all;
        EXPECT_TRUE (onGLThread ([&] (auto&) {
            for (int y = 0; y < glharness::H; ++y)
                for (int x = 0; x < glharness::W; ++x)
                    all.push_back (glharness::readPixelTopDown (x, y));
        }));
        return all;
    }

    static Pixel at (const std::vector<Pixel>& all, int x, int y) { return all[static_cast<std::size_t> (y * glharness::W + x)]; }

    std::unique_ptr<glharness::Host> host;
    std::unique_ptr<controltest::ParameterOwner> parameters;
    std::vector<std::shared_ptr<juce::Component>> owned;
    juce::Component window;
};

// style 1 draws its value in a colour that dimming changes
std::shared_ptr<juce::QMXSlider> slider (controltest::ParameterOwner& owner, int style = 1)
{
    auto record = QMXControlRecords::at (static_cast<unsigned> (tubeBias));
    record.controlStyle = static_cast<decltype (record.controlStyle)> (style);
    auto s = std::make_shared<juce::QMXSlider> (owner[tubeBias], record, 0, 14, QMXControlRecords::all());
    const auto& b = s->getRecord().bounds;
    s->setSize (static_cast<int> (std::ceil (b.width)), static_cast<int> (std::ceil (b.height)));
    return s;
}
// the product's first record of a kind, else the fallback's record made into that kind
QMXControlRecord recordOfKind (int kind, int fallback)
{
    for (const auto& r : QMXControlRecords::all())
        if (r.controlKind == kind)
            return r;
    auto r = QMXControlRecords::at (static_cast<unsigned> (fallback));
    r.controlKind = kind;
    return r;
}

// a toggle's segments in the editor's coordinates, as its constructor takes them
std::vector<juce::Rectangle<float>> segmentsOf (const QMXControlRecord& r)
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& s : r.segments)
        out.push_back ({ s.x, s.y, s.width, s.height });
    return out;
}
} // namespace

TEST_F (Gallery, EveryWidgetInItsStates)
{
    using juce::QMXTextButton;
    juce::QMXSketchControl* sketch = nullptr;
    juce::QMXSlider *plainAmount = nullptr, *typedSlider = nullptr, *lockedSlider = nullptr, *active = nullptr, *inactive = nullptr, *dimmed = nullptr, *dark = nullptr;
    QMXHUDDescription hudDescription;
    hudDescription.width = 120;
    hudDescription.height = 40;
    hudDescription.entries.push_back ({ false, 3, 8, 8, 48, 24, { { 0.0f, "A" }, { 1.0f, "B" } } });
    hudDescription.entries.push_back ({ true, 5, 64, 8, 48, 24, { { 0.0f, "" }, { 1.0f, "" } } });

    ASSERT_TRUE (onMessageThread ([&] {
        host = std::make_unique<glharness::Host>();
        parameters = std::make_unique<controltest::ParameterOwner>();
        // every slider copy shows the range control's lower value, so copies differ only by their state
        parameters->setPlain (tubeBias, 25.0f);
        parameters->setPlain (tubeNoise, 75.0f);
        auto& editor = host->editor;
        const QMXTextStyle label (0, 13.0f, 0xffffffffu, 1, 0, 0.0f);

        // buttons: every shape, unselected and selected, then hovered, focused and mid-flash
        for (int shape = 0; shape < 4; ++shape)
            for (int sel = 0; sel < 2; ++sel)
            {
                auto& b = keep (std::make_shared<QMXTextButton> (shape * 2 + sel, 2));
                b.setShape (shape);
                b.setOutlineVisible (true);
                b.getScaffold()->setColour (QMXTextButton::background, 0xff3a4250u);
                b.getScaffold()->setColour (QMXTextButton::outline, 0xff8090a0u);
                b.getScaffold()->setColour (QMXTextButton::selectedBackground, 0xff2f7fd0u);
                b.getScaffold()->setColour (QMXTextButton::selectedOutline, 0xffffffffu);
                b.getScaffold()->setColour (0x1000205, 0xffa0a0a0u);
                b.getScaffold()->setColour (0x1000206, 0xffffffffu);
                b.getScaffold()->setColour (0x1006502, 0xffffffffu);
                if (shape != QMXTextButton::checkBox)
                    b.setText (shape == 0 ? "A" : "Button", label);
                b.setSelectedIndex (static_cast<unsigned> (sel), false);
                b.setBounds (20 + (shape * 2 + sel) * 100, 20, shape == 0 ? 40 : 84, shape == 0 ? 40 : 28);
                editor.addAndMakeVisible (b);
            }
        const char* stateNames[] = { "Hovered", "Focused", "Flashing", "Disabled" };
        for (int i = 0; i < 4; ++i)
        {
            auto& b = keep (std::make_shared<QMXTextButton> (20 + i, 1));
            b.setShape (QMXTextButton::roundedRectangle);
            b.setOutlineVisible (true);
            b.getScaffold()->setColour (QMXTextButton::background, 0xff3a4250u);
            b.getScaffold()->setColour (QMXTextButton::hoverBackground, 0x40ffffffu);
            b.setText (stateNames[i], label);
            b.setBounds (20 + i * 100, 80, 84, 28);
            editor.addAndMakeVisible (b);
            if (i == 0)
                b.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &b, &b,
                                                juce::Time(), {}, juce::Time(), 1, false));
            if (i == 1)
                b.setWantsKeyboardFocus (true);
            if (i == 2)
            {
                auto& flash = b.getPainter()->animators[QMXTextButton::Painter::flash];
                flash.progress.store (0.5f);
                flash.running.store (1);
                b.updateAnimations (false);
                flash.running.store (0);
            }
            if (i == 3)
            {
                b.setEnabled (false);
                b.setAlpha (0.4f);
            }
        }

        // a row of two buttons
        auto& row = keep (std::make_shared<juce::QMXTextButtonRow> (juce::Point<int> (70, 24), juce::Point<int> (6, 4)));
        row.setTopLeftPosition (440, 80);
        for (std::size_t i = 0; i < 2; ++i)
        {
            row.getButton (i).setShape (QMXTextButton::roundedRectangle);
            row.getButton (i).setText (i == 0 ? "Left" : "Right", label);
        }
        row.getButton (1).setSelectedIndex (1, false);
        editor.addAndMakeVisible (row);

        // a viewport with both bars over a larger striped content
        auto& viewport = keep (std::make_shared<juce::QMXViewport>());
        viewport.getVerticalBar().getScaffold()->setColour (0x1000400, 0xffc0c0c0u);
        viewport.getVerticalBar().getScaffold()->setColour (0x1000401, 0xff606060u);
        viewport.getHorizontalBar().getScaffold()->setColour (0x1000400, 0xffc0c0c0u);
        viewport.getHorizontalBar().getScaffold()->setColour (0x1000401, 0xff606060u);
        viewport.setBounds (20, 140, 200, 140);
        auto content = std::make_shared<Fill> (0xff405060u);
        content->setSize (400, 500);
        viewport.setViewedComponent (content);
        owned.push_back (content);
        editor.addAndMakeVisible (viewport);

        // the modal viewer over a form
        auto& viewer = keep (std::make_shared<juce::QMXModalViewer>());
        viewer.setBounds (240, 140, 260, 160);
        auto form = std::make_shared<juce::QMXGenericForm>();
        auto r1 = std::make_shared<Fill> (0xff806040u);
        r1->setBounds (0, 0, 160, 30);
        auto r2 = std::make_shared<Fill> (0xff408060u);
        r2->setBounds (0, 8, 100, 30);
        form->setRows ({ r1, r2 });
        juce::QMXModalViewer::ModalSettings settings;
        settings.dismissable = true;
        viewer.clearContent();
        viewer.show (settings);
        viewer.setContent (form);
        editor.addAndMakeVisible (viewer);

        // the HUD
        auto& hud = keep (std::make_shared<juce::QMXHUDControl> (hudDescription));
        hud.setBounds (520, 140, 120, 40);
        for (std::size_t i = 0; i < 2; ++i)
            hud.getButton (i).setText (i == 0 ? "A" : "B", label);
        editor.addAndMakeVisible (hud);

        // a sketch control drawing its handle through the callback
        auto& sk = keep (std::make_shared<juce::QMXSketchControl> ((*parameters)[7], 7u, nullptr));
        sk.setBounds (660, 140, 120, 80);
        sk.setSketchArea ({ 40, 20, 40, 40 }, 20);
        sk.setSketchShape ({ 40, 20, 40, 40 }, 0.0f);
        sk.setDrawCallback ([] (kyr::canvas::QMXCanvas* canvas, juce::QMXSketchControl::ControlPainter* p) {
            const auto r = p->getShapeArea();
            kyr::canvas::QMXPaint paint (p->getFirstColour());
            paint.setAntiAlias (true);
            canvas->drawCircle (r.getCentreX(), r.getCentreY(), r.getWidth() / 2, paint);
        });
        editor.addAndMakeVisible (sk);
        sketch = &sk;

        // text: an editor with a selection, a block and a link
        auto& text = keep (std::make_shared<juce::QMXTextEditor>());
        text.setBounds (20, 300, 200, 26);
        text.setText ("Selected text");
        text.selectAll();
        editor.addAndMakeVisible (text);
        auto& block = keep (std::make_shared<juce::QMXTextBlock>());
        block.setText ("A text block that wraps over more than one line in the gallery.");
        block.setBoundsForWidth (240, 320, 240, 8, 8);
        editor.addAndMakeVisible (block);
        auto& link = keep (std::make_shared<juce::QMXClickableLink>());
        link.setLink ("A link", "https://example.com");
        link.setBounds (500, 320, 120, 28);
        editor.addAndMakeVisible (link);

        // a slider, an inactive, a dimmed and a dark copy
        juce::QMXSlider* copies[4] {};
        for (int i = 0; i < 4; ++i)
        {
            auto& s = keep (slider (*parameters));
            s.setTopLeftPosition (20 + i * 230, 420);
            editor.addAndMakeVisible (s);
            copies[i] = &s;
        }
        active = copies[0];
        inactive = copies[1];
        dimmed = copies[2];
        dark = copies[3];
        {
            auto w = inactive->getPainter()->dataMover.write();
            w->inactive = 1.0f;
        }
        dimmed->setDimmed (true);
        dark->setLanguage ({ 12, 1, 1 });

        // the other slider styles beside the range control
        const int styles[] = { QMXControlStyle::plain, QMXControlStyle::amount, QMXControlStyle::ownGeometry };
        juce::QMXSlider* amountCopy = nullptr;
        for (int i = 0; i < 3; ++i)
        {
            auto& s = keep (slider (*parameters, styles[i]));
            s.setTopLeftPosition (20 + i * 230, 500);
            editor.addAndMakeVisible (s);
            if (styles[i] == QMXControlStyle::amount)
                amountCopy = &s;
        }
        auto low = QMXControlRecords::at (static_cast<unsigned> (tubeBias));
        auto high = QMXControlRecords::at (static_cast<unsigned> (tubeNoise));
        for (auto* r : { &low, &high })
        {
            r->valueArea = { 10.0f, 30.0f, 200.0f, 20.0f };
            r->bounds = { 0.0f, 0.0f, 220.0f, 80.0f };
        }
        low.rangePartner = { tubeNoise, 0 };
        high.rangePartner = { tubeBias, 1 };
        auto& range = keep (std::make_shared<juce::QMXRangeControl> ((*parameters)[tubeBias], low, (*parameters)[tubeNoise], high,
                                                                      QMXControlRecords::all()));
        range.setBounds (710, 500, 220, 80);
        editor.addAndMakeVisible (range);

        // both toggle forms and the indexed kinds, flowed left to right from y = 600
        juce::Point<int> cursor (20, 600);
        int rowHeight = 0;
        const auto place = [&] (juce::QMXControl& c) {
            const auto& b = c.getRecord().bounds;
            c.setSize (static_cast<int> (std::ceil (b.width)), static_cast<int> (std::ceil (b.height)));
            if (cursor.x + c.getWidth() > glharness::W - 10)
                cursor = { 20, cursor.y + rowHeight + 10 };
            c.setTopLeftPosition (cursor);
            cursor.x += c.getWidth() + 16;
            rowHeight = std::max (rowHeight, c.getHeight());
            editor.addAndMakeVisible (c);
        };
        for (const int kind : { QMXControlKind::pageSelector, QMXControlKind::toggle })
        {
            auto record = recordOfKind (kind, advPage);
            auto& t = keep (std::make_shared<juce::QMXToggle> ((*parameters)[record.index], record, segmentsOf (record),
                                                                 QMXControlRecords::all()));
            place (t);
        }
        for (const int kind : { QMXControlKind::twoStateSwitch, QMXControlKind::choiceRow, QMXControlKind::indexedList,
                                QMXControlKind::longChoiceList })
        {
            const auto record = recordOfKind (kind, tubeMode);
            place (keep (std::make_shared<juce::QMXIndexedControl> ((*parameters)[record.index], record, QMXControlRecords::all())));
        }
        // number styles 9 and 11, then the level fill
        for (const int style : { QMXControlStyle::numberStyle, QMXControlStyle::ownGeometry, QMXControlStyle::plain })
        {
            auto record = QMXControlRecords::at (static_cast<unsigned> (inputGain));
            record.controlStyle = style;
            place (keep (std::make_shared<juce::QMXNumberControl> ((*parameters)[inputGain], record, QMXControlRecords::all())));
        }
        // a typed entry in progress and a locked copy
        auto& typed = keep (slider (*parameters, QMXControlStyle::amount));
        place (typed);
        typed.setWantsKeyboardFocus (true);
        typed.handleTypedCharacter ('1');
        typed.handleTypedCharacter ('2');
        auto& locked = keep (slider (*parameters));
        place (locked);
        {
            auto w = locked.getPainter()->dataMover.write();
            w->lockable = 1;
            w->locked = 1;
        }
        lockedSlider = &locked;

        // the product has no record of kind 11: a blank control over a toggle's record shows what every
        // control draws (background and label drawings)
        place (keep (std::make_shared<juce::QMXBlankControl> ((*parameters)[advPage], static_cast<unsigned> (advPage))));
        plainAmount = amountCopy;
        typedSlider = &typed;

        auto& field = keep (std::make_shared<juce::QMXTextEditorWithLabel> (160, 26, "Name", 70, 8, 4, true));
        field.getEditor().setText ("Field");
        field.setTopLeftPosition (640, 300);
        editor.addAndMakeVisible (field);

        host->overlay.toFront (false);
        window.setBounds (0, 0, glharness::W, glharness::H);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        sk.setWantsKeyboardFocus (true);
        sk.grabKeyboardFocus();
    }));
    frames (40);

    const auto all = readAll();
    ASSERT_TRUE (onGLThread ([] (auto&) {
        juce::File (std::string (KYR_GL_ARTEFACTS) + "/screenshots/gui").createDirectory();
        glharness::saveFramebufferPng ("screenshots/gui/gallery.png");
    }));
    glharness::saveScreenshot ("screenshots/gui/gallery-screen.png");

    // the focus ring of the focused sketch control: its record's colour just outside the sketch area
    bool focused = false;
    ASSERT_TRUE (onMessageThread ([&] { focused = juce::Component::getCurrentlyFocusedComponent() == sketch; }));
    EXPECT_TRUE (focused);
    const auto ringArgb = sketch->getSketchPainter().getFirstColour();
    // the ring runs 3 pixels outside the round area (radius 20 about window (720, 180)), dashed
    int ringPixels = 0;
    for (int y = 150; y < 211; ++y)
        for (int x = 690; x < 751; ++x)
        {
            const double r = std::hypot (x + 0.5 - 720.0, y + 0.5 - 180.0);
            if (r < 22.0 || r > 24.5)
                continue;
            // the ring's hue: the accent's red well above its green, where the background is grey
            const auto p = at (all, x, y);
            ringPixels += p[0] - p[1] > 60 && ((ringArgb >> 16) & 0xff) - ((ringArgb >> 8) & 0xff) > 60 ? 1 : 0;
        }
    EXPECT_GT (ringPixels, 5) << std::hex << ringArgb << " " << int (at (all, 720, 157)[0]) << " " << int (at (all, 720, 157)[1]) << " "
                              << int (at (all, 720, 157)[2]) << " " << int (at (all, 697, 180)[0]) << " " << int (at (all, 743, 180)[0]);

    // the inactive copy at 0.4 of the active one over the same background
    const auto background = at (all, 5, 595);
    // over the pixels where the active copy stands out from the background, the inactive copy keeps
    // 0.4 of that difference
    int compared = 0;
    double ratioSum = 0.0;
    const int w = active->getWidth(), h = active->getHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = at (all, 20 + x, 420 + y);
            const auto in = at (all, 250 + x, 420 + y);
            for (std::size_t c = 0; c < 3; ++c)
            {
                const int full = a[c] - background[c];
                if (std::abs (full) < 120)
                    continue;
                ratioSum += static_cast<double> (in[c] - background[c]) / full;
                ++compared;
            }
        }
    ASSERT_GT (compared, 0);
    EXPECT_NEAR (ratioSum / compared, 0.4, 0.03);


    // the dimmed and the dark copies are not the normal one
    // summed channel difference between a slider-sized area of this frame and one of another
    const auto areaDifference = [&] (juce::Point<int> here, const std::vector<Pixel>& other, juce::Point<int> there) {
        long sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (std::size_t c = 0; c < 3; ++c)
                    sum += std::abs (at (all, here.x + x, here.y + y)[c] - at (other, there.x + x, there.y + y)[c]);
        return sum;
    };
    const auto difference = [&] (const std::vector<Pixel>& other, int x0, int y0) {
        return areaDifference ({ 20, 420 }, other, { x0, y0 });
    };
    EXPECT_GT (difference (all, 480, 420), 100);
    EXPECT_GT (difference (all, 710, 420), 100);
    EXPECT_EQ (difference (all, 20, 420), 0);
    // the typed entry shows its text in a widened thumb where its untouched copy shows the value
    EXPECT_GT (areaDifference (plainAmount->getPosition(), all, typedSlider->getPosition()), 100);
    // the locked copy draws its frame over the same slider
    EXPECT_GT (difference (all, lockedSlider->getX(), lockedSlider->getY()), 100);

    // the whole window in the dark theme: every control switches, so the active copy now differs from
    // its light frame, while the copy that was dark already stays as it was
    ASSERT_TRUE (onMessageThread ([&] { setThemeAll (host->editor, 1); }));
    frames (20);
    const auto darkAll = readAll();
    ASSERT_TRUE (onGLThread ([] (auto&) { glharness::saveFramebufferPng ("screenshots/gui/gallery-dark.png"); }));
    EXPECT_GT (difference (darkAll, 20, 420), 100);
    EXPECT_EQ (areaDifference ({ 710, 420 }, darkAll, { 710, 420 }), 0);

    host->releaseGPU();
    ASSERT_TRUE (onMessageThread ([&] {
        window.removeFromDesktop();
        window.removeChildComponent (&host->editor);
        host->editor.removeAllChildren();
        owned.clear();
        host.reset();
        parameters.reset();
    }));
}
