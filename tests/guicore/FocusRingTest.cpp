/*
 * Checks the overlay that draws a dashed ring around the focused control. updateFocusRing takes a
 * component, copies its bounds into the overlay with a margin of 8 and notes a changed ring, which
 * the next updateAnimations call reports and clears. The later tests work without a component
 * tree: they check the dash arithmetic and the ring's path, then draw into small surfaces and look
 * at single pixels.
 */
#include "gui/core/QMXFocusRingParent.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

namespace
{
struct RingControl : juce::QMXComponent, juce::QMXFocusRing
{
    explicit RingControl (int id) : QMXFocusRing (id) {}
};

// Counts the callbacks without calling the base, so a needless setBounds to new values shows up as
// an extra move or resize.
struct CountingOverlay : juce::QMXFocusRingParent
{
    void moved() override { ++moves; }
    void resized() override { ++resizes; }
    int moves = 0, resizes = 0;
};

struct FocusRing : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (FocusRing, AFocusMoveResizesTheOverlayOnceToTheBoundsPlusEight)
{
    juce::Component editor;
    editor.setBounds (0, 0, 400, 300);
    juce::Component panel;
    panel.setBounds (100, 50, 200, 200);
    RingControl first (3), second (4);
    first.setBounds (10, 20, 30, 40);
    second.setBounds (60, 70, 20, 10);
    panel.addAndMakeVisible (first);
    panel.addAndMakeVisible (second);
    editor.addAndMakeVisible (panel);
    CountingOverlay overlay;
    overlay.setBounds (5, 5, 10, 10);
    editor.addAndMakeVisible (overlay);
    // Placing the overlay above already triggered both callbacks, so the counters restart here.
    overlay.moves = overlay.resizes = 0;

    overlay.updateFocusRing (&first);
    // The control sits at (10, 20) in a panel at (100, 50), which is (110, 70) in the editor, the
    // overlay's parent. The margin of 8 on each side moves the corner to (102, 62) and makes the
    // size 46 x 56.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (110 - 8, 70 - 8, 30 + 16, 40 + 16));
    EXPECT_EQ (overlay.getFocusedRing(), first.ringData);
    EXPECT_EQ (overlay.ringChanged, 1);
    // The change is reported once; this call also resets ringChanged, so the later ticks start
    // from 0.
    EXPECT_TRUE (overlay.updateAnimations (false));
    EXPECT_EQ (overlay.ringChanged, 0);

    // the same focus on later ticks leaves the overlay where it is
    overlay.updateFocusRing (&first);
    overlay.updateFocusRing (&first);
    EXPECT_EQ (overlay.moves, 1);
    EXPECT_EQ (overlay.resizes, 1);
    EXPECT_EQ (overlay.ringChanged, 0);

    overlay.updateFocusRing (&second);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (160 - 8, 120 - 8, 36, 26));
    // The new bounds differ in position and in size, so each counter rises by exactly one.
    EXPECT_EQ (overlay.moves, 2);
    EXPECT_EQ (overlay.resizes, 2);
}

TEST_F (FocusRing, AComponentThatIsNoRingClearsTheRingAndKeepsTheBounds)
{
    juce::Component editor;
    editor.setBounds (0, 0, 400, 300);
    RingControl ring (1);
    juce::Component plain;
    ring.setBounds (10, 10, 20, 20);
    plain.setBounds (100, 100, 50, 50);
    editor.addAndMakeVisible (ring);
    editor.addAndMakeVisible (plain);
    juce::QMXFocusRingParent overlay;
    editor.addAndMakeVisible (overlay);

    overlay.updateFocusRing (&ring);
    // Uses up the change from gaining the ring, so that the next report can only come from losing
    // it.
    overlay.updateAnimations (false);
    const auto bounds = overlay.getBounds();
    overlay.updateFocusRing (&plain);
    EXPECT_EQ (overlay.getFocusedRing(), nullptr);
    // The bounds stay because the old ring still has to be wiped from the area it covered.
    EXPECT_EQ (overlay.getBounds(), bounds);
    // one more repaint wipes the ring; afterwards the overlay rests
    EXPECT_TRUE (overlay.updateAnimations (false));
    EXPECT_FALSE (overlay.updateAnimations (false));
    EXPECT_TRUE (overlay.updateAnimations (true));
    overlay.updateFocusRing (nullptr);
    // There was no ring before this call either, so nothing changed and nothing is reported.
    EXPECT_FALSE (overlay.updateAnimations (false));
}

TEST_F (FocusRing, AnEqualRingDoesNotRepaint)
{
    juce::QMXFocusRingParent overlay;
    auto& repaint = overlay.getScaffold()->mNeedsRepaint;
    // Cleared so that a 1 afterwards can only come from setRing.
    repaint.store (0);
    overlay.setRing (juce::QMXFocusRing::Data (-1)); // the empty description it starts with
    EXPECT_EQ (repaint.load(), 0);

    RingControl control (7);
    control.setRingShape (1, 2, 30, 40, 5, 0x80ff0000);
    overlay.setRing (*control.ringData);
    // exchange reads the mark and clears it in one step, ready for the next check.
    EXPECT_EQ (repaint.exchange (0), 1);
    EXPECT_TRUE (overlay.painter->ring.sameAs (*control.ringData));
    overlay.setRing (juce::QMXFocusRing::Data (*control.ringData));
    EXPECT_EQ (repaint.load(), 0);

    // every field counts, the transform too
    for (auto change : std::initializer_list<void (*) (juce::QMXFocusRing::Data&)> {
             [] (auto& d) { d.transform[2] = 1.0f; }, [] (auto& d) { d.colour[3] = 0.0f; }, [] (auto& d) { d.shape = 3; },
             [] (auto& d) { d.outset = 2.0f; }, [] (auto& d) { d.ringId = 8; } })
    {
        // Each round changes one field of a fresh copy, such as ringId 8 against 7, so a field
        // left out of the comparison shows as a missing repaint. Putting the original ring back
        // and clearing the mark gives the next round the same start.
        juce::QMXFocusRing::Data changed (*control.ringData);
        change (changed);
        overlay.setRing (changed);
        EXPECT_EQ (repaint.exchange (0), 1);
        overlay.setRing (*control.ringData);
        repaint.store (0);
    }
}

TEST_F (FocusRing, SetRingShapeStoresTheRectangleAndColour)
{
    RingControl control (2);
    EXPECT_EQ (control.ringData->ringId, 2);
    EXPECT_EQ (control.ringData->hasShape, 0);
    control.setRingShape (1, 10, 30, 4, 2, 0x33ff8000);
    // A reference into the control's own data, so the checks after the second setRingShape see the
    // new values without fetching them again.
    const auto& d = *control.ringData;
    EXPECT_EQ (d.hasShape, 1);
    EXPECT_FLOAT_EQ (d.y, 10.0f);
    // The colour comes in as ARGB and is stored as red, green, blue, alpha from 0 to 1: 0x33 is
    // 51, and 51 / 255 = 0.2 ends up last.
    EXPECT_FLOAT_EQ (d.colour[0], 1.0f);
    EXPECT_FLOAT_EQ (d.colour[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ (d.colour[2], 0.0f);
    EXPECT_FLOAT_EQ (d.colour[3], 0.2f);
    // The shape has to be set before the call, because setRingShape looks at it when it stores y:
    // 10 becomes 9 for shape 3.
    control.ringData->modify ([] (auto& data) { data.shape = 3; });
    control.setRingShape (1, 10, 30, 4, 2, 0x33ff8000);
    EXPECT_FLOAT_EQ (d.y, 9.0f); // the two-line ring sits one unit higher
}

TEST (FocusRingDash, WholePeriodsFitTheLength)
{
    struct Case
    {
        float length, dash, gap;
        std::optional<float> scale;
    };
    // The scale is the length divided by the rounded number of periods times the period, here 4 +
    // 3 = 7. For 75 that is 10.7 periods, rounded to 11, so 75 / 77; for 3 it is 0.43, rounded to
    // 0, and there is no scale.
    const Case cases[] = {
        { 70.0f, 4.0f, 3.0f, 1.0f },             // ten whole periods
        { 75.0f, 4.0f, 3.0f, 75.0f / 77.0f },    // rounds to eleven, dashes shrink
        { 72.0f, 4.0f, 3.0f, 72.0f / 70.0f },    // rounds to ten, dashes grow
        { 3.5f, 4.0f, 3.0f, 0.5f },              // exactly half a period still dashes
        { 3.0f, 4.0f, 3.0f, std::nullopt },      // shorter than half a period: solid, no division by zero
        { 0.0f, 4.0f, 3.0f, std::nullopt },
        { 10.0f, 0.0f, 0.0f, std::nullopt },     // no period at all
    };
    for (const auto& c : cases)
    {
        const auto scale = juce::QMXFocusRingParent::dashScale (c.length, c.dash, c.gap);
        ASSERT_EQ (scale.has_value(), c.scale.has_value()) << c.length;
        if (scale)
        {
            EXPECT_FLOAT_EQ (*scale, *c.scale) << c.length;
        }
    }
}

// a white ring of the shape around (x, y, w, h)
juce::QMXFocusRing::Data whiteRing (int shape, float x, float y, float w, float h)
{
    juce::QMXFocusRing::Data ring (1);
    // Without this mark the painter treats the ring as absent and draws nothing.
    ring.hasShape = 1;
    ring.shape = shape;
    ring.x = x;
    ring.y = y;
    ring.width = w;
    ring.height = h;
    ring.colour = { 1, 1, 1, 1 };
    return ring;
}

// how many pixels along the ring's top edge the stroke covers
int coveredAlongTop (const juce::QMXFocusRing::Data& ring, float& phase)
{
    auto surface = kyr::canvas::QMXSurface::make (80, 40);
    // With the origin at 8 and the stroke 3 outside the rectangle, the top edge lies on row 5, the
    // row sampled below. phase is passed by reference and moves on with each drawing.
    juce::QMXFocusRingParent::drawRing (*surface->getCanvas(), ring, phase, 8.0f, 8.0f);
    int covered = 0;
    // The top edge runs from x = 5 to 61, so these 52 pixels leave out the corners.
    for (int x = 8; x < 60; ++x)
        covered += (surface->getPixel (x, 5) >> 24) > 0 ? 1 : 0;
    return covered;
}

TEST (FocusRingDash, TheRingIsDashedAndATinyRingSolid)
{
    auto ring = whiteRing (0, 0, 0, 50, 10);
    float phase = 0.0f;
    const int dashed = coveredAlongTop (ring, phase);
    // One drawing moves the phase back by 1/90.
    EXPECT_FLOAT_EQ (phase, -0.011111112f);
    // Of the 52 pixels sampled, a solid edge would cover nearly all and a missing one none; the
    // two limits exclude both.
    EXPECT_GT (dashed, 20);
    EXPECT_LT (dashed, 45); // gaps along the edge

    // a ring shorter than half a dash period is drawn solid
    ring.width = 0.1f;
    ring.height = 0.1f;
    // The outline is 0.1 + 2 * 0.1 = 0.3 units a side, so at most 1.2 round, against a period of
    // 40 + 30 = 70. No dash fits, and the ring must still be visible.
    ring.outset = 0.1f;
    ring.dashLength = 40.0f;
    ring.gapLength = 30.0f;
    auto surface = kyr::canvas::QMXSurface::make (40, 40);
    juce::QMXFocusRingParent::drawRing (*surface->getCanvas(), ring, phase, 10.0f, 10.0f);
    EXPECT_GT (surface->getPixel (10, 9) >> 24, 0u);
}

TEST (FocusRingDash, ThePainterDrawsNothingWithoutAShapeAndInsideTheMarginWithOne)
{
    juce::QMXFocusRingParent::Painter painter (nullptr);
    auto surface = kyr::canvas::QMXSurface::make (40, 40);
    const auto litPixels = [&surface] {
        int lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                lit += (surface->getPixel (x, y) >> 24) > 0 ? 1 : 0;
        return lit;
    };
    painter.paint (surface->getCanvas());
    EXPECT_EQ (litPixels(), 0);
    EXPECT_FLOAT_EQ (painter.dashPhase, 0.0f); // no paint, no step

    painter.ring = whiteRing (0, 0, 0, 20, 20);
    painter.ring.dashLength = 200.0f; // one dash round the whole ring
    painter.paint (surface->getCanvas());
    EXPECT_GT (litPixels(), 0);
    // the ring's rectangle starts at the overlay's margin of 8, the stroke 3 outside it
    EXPECT_GT (surface->getPixel (15, 5) >> 24, 0u);
    EXPECT_EQ (surface->getPixel (15, 1) >> 24, 0u);
    // The outline spans 5 to 31 in both directions, so (18, 18) is its centre and shows that the
    // ring is stroked, not filled.
    EXPECT_EQ (surface->getPixel (18, 18) >> 24, 0u);
}

TEST (FocusRingDash, TheTwoLineShapeDrawsAboveAndBelow)
{
    auto ring = whiteRing (3, 0, 10, 40, 10);
    ring.dashLength = 100.0f; // one dash longer than either line
    ring.gapLength = 1.0f;
    const auto path = juce::QMXFocusRingParent::ringPath (ring, 0, 0);
    const auto bounds = path.getBounds();
    // For y = 10, height = 10 and an outset of 3 the lines lie at 10 - 3 = 7 and 10 + 10 + 3 + 2 =
    // 25; the right end is 40 + 3 = 43.
    EXPECT_FLOAT_EQ (bounds.top, 7.0f);     // y - outset
    EXPECT_FLOAT_EQ (bounds.bottom, 25.0f); // y + height + outset + 2
    EXPECT_FLOAT_EQ (bounds.right, 43.0f);

    auto surface = kyr::canvas::QMXSurface::make (60, 40);
    float phase = 0.0f;
    juce::QMXFocusRingParent::drawRing (*surface->getCanvas(), ring, phase, 0, 0);
    EXPECT_GT (surface->getPixel (20, 7) >> 24, 0u);
    EXPECT_GT (surface->getPixel (20, 25) >> 24, 0u);
    // Row 15 lies between the two lines and must stay empty, since this shape has no fill.
    EXPECT_EQ (surface->getPixel (20, 15) >> 24, 0u);
}
} // namespace
