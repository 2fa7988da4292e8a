// The sketch control: hit testing against the reported area, the hidden flag, focus on press, events
// handed to the host, the tooltip and the painter's callback and clip.
#include "SketchFixture.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

namespace
{
using juce::QMXSketchControl;
using namespace sketchtest;

// Places a sketch control in a recording host, pushes geometry and flags into it, and reads them
// back through hit tests, the focus ring, painted pixels and the repaint flag. The area decides
// what can be hit and where the ring goes, while the shape is what the painter works with; the two
// are set separately. Mouse events go the other way, from the control to the host, which logs
// them. Hiding the control posts a message, so its effect on typed text shows only after
// runPendingMessages().
struct Sketch : ::testing::Test
{
    Sketch() : control (owner[7], sketchRecord(), QMXControlRecords::all(), &host)
    {
        host.setBounds (0, 0, 400, 300);
        host.setVisible (true);
        host.addAndMakeVisible (control);
        // The offset (20, 30) makes control and host coordinates differ, so a missing conversion
        // shows.
        control.setBounds (20, 30, 200, 100);
    }
    ~Sketch() override
    {
        host.removeAllChildren();
        // Queued messages are delivered here, while the members still exist; they are destroyed
        // after this body.
        runPendingMessages();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    controltest::ParameterOwner owner;
    RecordingHost host;
    // Declared last because its constructor takes a parameter of owner and a pointer to host.
    // Members are destroyed in reverse order, so both outlive it.
    QMXSketchControl control;
};
} // namespace

TEST_F (Sketch, NothingIsHitBeforeTheAreaAndOnlyTheRoundedAreaAfterwards)
{
    EXPECT_FALSE (control.hitTest (0, 0));
    EXPECT_FALSE (control.hitTest (50, 50));

    // Spans x 40 to 80 and y 20 to 40. The radius is half the height, so the ends are semicircles:
    // (41, 21) is 9 across and 9 up from the centre (50, 30), a distance of 12.7, and misses,
    // while (41, 30) is 9 away and hits.
    control.setSketchArea ({ 40.0f, 20.0f, 40.0f, 20.0f }, 10.0f);
    struct Case
    {
        int x, y;
        bool hit;
    };
    for (const Case& c : { Case { 60, 30, true }, Case { 41, 21, false }, Case { 41, 30, true }, Case { 78, 38, false },
                           Case { 79, 30, true }, Case { 39, 30, false }, Case { 60, 41, false } })
        EXPECT_EQ (control.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;

    // the component hit test of JUCE follows: a click outside goes to what lies below
    EXPECT_EQ (host.getComponentAt (20 + 60, 30 + 30), &control);
    EXPECT_EQ (host.getComponentAt (20 + 5, 30 + 5), &host);

    control.setSketchHidden (true);
    EXPECT_FALSE (control.hitTest (60, 30));
    // With this off, the hidden flag no longer matters and the area can be hit in either state.
    control.hitOnlyWhileShown.store (false);
    EXPECT_TRUE (control.hitTest (60, 30));
    control.setSketchHidden (false);
    EXPECT_TRUE (control.hitTest (60, 30));

    // the focus ring follows the area
    const juce::QMXFocusRing::Data ring (*control.ringData);
    EXPECT_EQ (ring.x, 40.0f);
    EXPECT_EQ (ring.width, 40.0f);
    EXPECT_EQ (ring.cornerRadius, 10.0f);
    EXPECT_EQ (ring.strokeWidth, 2.0f);
}

TEST_F (Sketch, DoubleClickEntryModeTakesTheFocusOnlyOnADoubleClick)
{
    const auto press = [&] (int clicks) {
        return controltest::mouseEvent (control, { 5.0f, 5.0f }, controltest::leftButton(), clicks);
    };
    // JUCE's own grab has to be off: it would take the focus on a first press, and
    // pressTakesFocus() could not hold it back.
    EXPECT_FALSE (control.getMouseClickGrabsKeyboardFocus());
    control.keyEntryMode = 0;
    EXPECT_TRUE (control.pressTakesFocus (press (1)));
    control.keyEntryMode = 1;
    EXPECT_FALSE (control.pressTakesFocus (press (1)));
    EXPECT_TRUE (control.pressTakesFocus (press (2)));
}

TEST_F (Sketch, MouseEventsReachTheHostInItsCoordinates)
{
    control.setHovered (false);
    control.mouseEnter (controltest::mouseEvent (control, { 1.0f, 2.0f }, {}));
    EXPECT_TRUE (control.isHovered());
    control.mouseDown (controltest::mouseEvent (control, { 5.0f, 6.0f }, controltest::leftButton()));
    // The press ends the hover although the pointer has not left the control.
    EXPECT_FALSE (control.isHovered());
    control.mouseDrag (controltest::mouseEvent (control, { 7.0f, 8.0f }, controltest::leftButton()));
    control.mouseUp (controltest::mouseEvent (control, { 7.0f, 8.0f }, {}));
    EXPECT_EQ (host.events, (std::vector<std::string> { "enter", "down", "drag", "up" }));
    // 5 + 20 = 25 and 6 + 30 = 36. The event also names the host as its component, so position and
    // target agree.
    EXPECT_EQ (host.positions[1], juce::Point<float> (25.0f, 36.0f));
    EXPECT_EQ (host.targets[1], &host);

    QMXSketchControl orphan (owner[7], sketchRecord(), QMXControlRecords::all(), nullptr);
    orphan.mouseDown (controltest::mouseEvent (orphan, { 1.0f, 1.0f }, controltest::leftButton())); // no host: nothing
}

TEST_F (Sketch, HidingDuringATypedEntryDropsItOnTheMessageThread)
{
    control.typedText.setText ("12");
    control.setSketchHidden (true);
    EXPECT_EQ (control.typedText.text, "12"); // posted, not done in place
    runPendingMessages();
    EXPECT_TRUE (control.typedText.text.isEmpty());

    // shown again before the message runs: the entry stays
    control.setSketchHidden (false);
    control.typedText.setText ("3");
    control.setSketchHidden (true);
    control.setSketchHidden (false);
    // The message looks at the hidden flag when it runs, not when it was posted. By now the
    // control is shown, so "3" survives.
    runPendingMessages();
    EXPECT_EQ (control.typedText.text, "3");
}

TEST_F (Sketch, TooltipShowsTheNameOrTheNameAndValue)
{
    const auto name = juce::String::fromUTF8 (control.getRecord().name.c_str());
    control.updatePainterData();
    EXPECT_EQ (control.getTooltipText(), name);
    // Takes effect at once, without another updatePainterData().
    control.setValueInTooltip (true);
    EXPECT_EQ (control.getTooltipText(), name + ": " + control.getParameter().getTextWithUnit (control.currentPlainValue()));
}

TEST_F (Sketch, TheCallbackDrawsFirstAndNothingElseWhileTheShapeIsEmpty)
{
    auto& painter = control.getSketchPainter();
    int calls = 0;
    juce::Rectangle<float> seen;
    control.setDrawCallback ([&] (kyr::canvas::QMXCanvas* canvas, QMXSketchControl::ControlPainter* p) {
        ++calls;
        seen = p->getShapeArea();
        canvas->drawRect (kyr::canvas::QMXRect::makeXYWH (0, 0, 4, 4), kyr::canvas::QMXPaint (p->getFirstColour()));
    });
    auto surface = kyr::canvas::QMXSurface::make (200, 100);
    painter.paintControl (surface->getCanvas(), painter.takeData());
    EXPECT_EQ (calls, 1);
    // The alpha is forced to 255 on the painted side, so the comparison is about the colour
    // channels.
    EXPECT_EQ (surface->getPixel (1, 1) | 0xff000000u, painter.getFirstColour());

    control.setSketchShape ({ 10.0f, 10.0f, 36.0f, 36.0f }, 0.5f);
    EXPECT_FLOAT_EQ (painter.angle.load(), 0.5f);
    painter.paintControl (surface->getCanvas(), painter.takeData());
    EXPECT_EQ (seen, juce::Rectangle<float> (10.0f, 10.0f, 36.0f, 36.0f));

    control.setSketchHidden (true);
    painter.paintControl (surface->getCanvas(), painter.takeData());
    EXPECT_EQ (calls, 2); // a hidden control draws nothing, not even the element
    // 1 is the level a canvas starts with: each save made in the three paints was restored, so no
    // clip leaks into later drawing.
    EXPECT_EQ (surface->getCanvas()->getSaveCount(), 1);
}

TEST_F (Sketch, AShapeChangeAsksForARepaint)
{
    // Cleared first, since building and placing the control may already have asked for a repaint.
    control.needsRepaint.store (0);
    control.setSketchShape ({ 1.0f, 2.0f, 3.0f, 4.0f }, 0.0f);
    EXPECT_EQ (control.needsRepaint.load(), 1);
    control.needsRepaint.store (0);
    control.setSketchShape ({ 1.0f, 2.0f, 3.0f, 4.0f }, 0.0f);
    // The same rectangle and angle ask for nothing, so a renderer can report its shape in each
    // frame without causing repaints.
    EXPECT_EQ (control.needsRepaint.load(), 0);
    control.setSketchShape ({ 1.0f, 2.0f, 3.0f, 4.0f }, 0.1f);
    EXPECT_EQ (control.needsRepaint.load(), 1);
}

TEST (SketchValueText, AValueWiderThanTheHandleIsSetSmallerNotCut)
{
    juce::ScopedJuceInitialiser_GUI gui;
    controltest::ParameterOwner owner;
    RecordingHost host;
    // the filter's upper band frequency: "4.00" over "kHz" at the numbers' size, in a 36-pixel handle
    constexpr int band = 28;
    QMXSketchControl control (owner[band], sketchRecord (band), QMXControlRecords::all(), &host);
    host.setBounds (0, 0, 400, 300);
    host.addAndMakeVisible (control);
    control.setBounds (0, 0, 200, 100);
    owner.setPlain (band, 4000.0f);
    // The value was set on the owner, so the control has to take it over before it is painted.
    control.refresh();
    control.setSketchArea ({ 50.0f, 30.0f, 36.0f, 36.0f }, 18.0f);
    control.setSketchShape ({ 50.0f, 30.0f, 36.0f, 36.0f }, 0.0f);

    auto& painter = control.getSketchPainter();
    auto surface = kyr::canvas::QMXSurface::make (200, 100);
    painter.paintControl (surface->getCanvas(), painter.takeData());
    // the text keeps to its rectangle (4 pixels in from each side), so nothing of it reaches the rim
    int inside = 0, rim = 0;
    // The loops cover the 36 x 36 handle: columns 54 to 81 are inside, 50 to 53 and 82 to 85 are
    // the rim.
    for (int y = 30; y < 66; ++y)
        for (int x = 50; x < 86; ++x)
        {
            // Faint pixels, with an alpha below 64, count for neither side, so soft glyph edges do
            // not decide the result.
            if ((surface->getPixel (x, y) >> 24) < 64)
                continue;
            (x >= 54 && x < 82 ? inside : rim) += 1;
        }
    // Proves that text was drawn at all; an empty paint would also leave the rim clear.
    EXPECT_GT (inside, 40);
    EXPECT_EQ (rim, 0);
    host.removeAllChildren();
    runPendingMessages();
}
