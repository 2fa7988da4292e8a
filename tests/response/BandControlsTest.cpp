/*
 * Exercises the draggable band handles of the response display: their geometry, mouse and key
 * input, focus and painted pixels. A press on a handle or on the bar between them sets mActiveId
 * and mMarkedId; drags then return edits worked out from the values held at the press, and a
 * release clears the active id but keeps the mark. That mark lets arrow keys act on the bar and
 * selects the focus bounds. Parameters 25 to 27 are the low band's frequency, resonance and slope,
 * 28 to 30 the high band's, 31 is the scale, and 63 identifies the bar.
 */
#include "ResponseFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace response::test;
using Mods = juce::ModifierKeys;

namespace
{
constexpr float w = 318.0f, h = 274.0f;
const Mods left (Mods::leftButtonModifier);
Mods with (int flags)
{
    // The flags are added to the left button, so passing 0 gives a plain left press.
    return Mods (Mods::leftButtonModifier | flags);
}
} // namespace

TEST (KYRFreqRespControls, FilterBandsCollectTheirParameters)
{
    KYRFreqRespControls::FilterBands bands (filterBandInfos());
    EXPECT_EQ (bands.mParameterIndexes, (std::vector<unsigned> { 25, 26, 27, 28, 29, 30 }));
    // With two bands given, the spare entry stays a placeholder: band -1 and no valid parameters.
    EXPECT_EQ (bands.mSpare.band, -1);
    EXPECT_TRUE (bands.mSpare.validParameters().empty());
    // Assigning replaces the collected indexes instead of appending to them, so the earlier 25 to
    // 30 must be gone.
    bands.assign (emphasisBandInfos());
    EXPECT_EQ (bands.mParameterIndexes, (std::vector<unsigned> { 35, 36, 37, 38, 39, 40 }));
    // A band has a slope on its outer side only, so the high band lacks the low slope link. A slot
    // number outside the known links, such as 9, also yields an invalid parameter rather than an
    // error.
    EXPECT_FALSE (filterBandInfos()[1].slotParameter (QMXBandInfo::lowSlopeLink).isValid());
    EXPECT_EQ (filterBandInfos()[1].slotParameter (QMXBandInfo::highSlopeLink).get(), 30u);
    EXPECT_FALSE (filterBandInfos()[1].slotParameter (9).isValid());
}

TEST (KYRFreqRespControls, HandleGeometry)
{
    BandControlsRig rig;
    auto& c = rig.controls;
    EXPECT_EQ (c.mZOrder, 10);
    // Frequencies are placed logarithmically at about 80 units a decade. From 125 to 4000 is a
    // factor of 32, or 1.505 decades, which gives the 120.4 units between the two handles.
    EXPECT_NEAR (c.handleCentre (0).x, 102.7f, 0.05f);
    EXPECT_NEAR (c.handleCentre (1).x, 223.1f, 0.05f);
    EXPECT_FLOAT_EQ (c.handleCentre (0).y, h / 2);

    const auto main = c.handlePath (0, 0).getBounds();
    EXPECT_NEAR (main.getWidth(), 36.0f, 1e-3f);
    EXPECT_NEAR (main.getCentreX(), c.handleCentre (0).x, 1e-3f);

    // slope squares 29 units beside the main centre, (2v - 1) x 29 above it
    const struct
    {
        // Type 2 is the slope square left of the handle and 3 the one right of it. The vertical
        // offset follows the normalised slope v: a plain 50 is v = 0.75, so the square sits (2 x
        // 0.75 - 1) x 29 = 14.5 units higher, which is negative in y.
        unsigned band, type, parameter;
        float slope, dx, dy;
    } cases[] { { 0, 2, 27, 0.0f, -29.0f, 0.0f }, { 0, 2, 27, 100.0f, -29.0f, -29.0f }, { 1, 3, 30, -100.0f, 29.0f, 29.0f },
                { 1, 3, 30, 50.0f, 29.0f, -14.5f } };
    for (const auto& k : cases)
    {
        rig.setPlain (k.parameter, k.slope);
        const auto square = c.handlePath (k.band, k.type).getBounds();
        const auto centre = c.handleCentre (k.band);
        EXPECT_NEAR (square.getWidth(), 13.0f, 1e-3f);
        EXPECT_NEAR (square.getCentreX() - centre.x, k.dx, 1e-3f) << k.slope;
        EXPECT_NEAR (square.getCentreY() - centre.y, k.dy, 1e-3f) << k.slope;
    }
    // Asking for a handle the band does not have, or for an unknown type, gives an empty path and
    // does not throw.
    EXPECT_TRUE (c.handlePath (0, 3).isEmpty()) << "the low band has no right slope";
    EXPECT_TRUE (c.handlePath (0, 4).isEmpty());

    // the bar spans the two handles; equal frequencies give 10 units centred on them
    auto bar = c.barBounds();
    EXPECT_NEAR (bar.getX(), 102.7f, 0.05f);
    EXPECT_NEAR (bar.getRight(), 223.1f, 0.05f);
    EXPECT_FLOAT_EQ (bar.getY(), h - 15);
    EXPECT_FLOAT_EQ (bar.getHeight(), 10.0f);
    // With both frequencies at 125 the span would be zero, which would leave no bar to draw or
    // grab, hence the minimum width.
    rig.setPlain (28, 125.0f);
    bar = c.barBounds();
    EXPECT_FLOAT_EQ (bar.getWidth(), 10.0f);
    EXPECT_NEAR (bar.getCentreX(), c.handleCentre (0).x, 1e-4f);
}

TEST (KYRFreqRespControls, BandWithoutResonanceOrSecondBandThrows)
{
    // No rig is used here, so the test starts JUCE itself. Being declared first, the initialiser
    // is destroyed last, after both controls objects.
    juce::ScopedJuceInitialiser_GUI gui;
    auto bands = filterBandInfos();
    // Construction accepts bands that cannot work; the error appears on use. A main handle needs
    // the resonance link for its height, and the bar needs a second band for its other end.
    bands[0].parameterLinks[QMXBandInfo::resonanceLink] = {};
    KYRFreqRespControls broken (6, productRange(), KYRFreqRespControls::FilterBands (bands), 31, 63);
    EXPECT_THROW (broken.handlePath (0, 0), std::runtime_error);
    KYRFreqRespControls single (6, productRange(), KYRFreqRespControls::FilterBands ({ filterBandInfos()[0] }), 31, 63);
    EXPECT_THROW (single.barBounds(), std::out_of_range);
}

TEST (KYRFreqRespControls, ParameterViewsFeedThePlainValues)
{
    BandControlsRig rig;
    std::vector<float> plain (62, 0.0f);
    std::vector<std::uint8_t> changed (62, 0);
    std::vector<QMXSketchAbstract::ParameterView> views (62);
    // The views point into the two vectors, so these must keep their size while the views are in
    // use. The 62 entries cover indexes 0 to 61, which leaves out 63, the id of the bar.
    for (unsigned i = 0; i < 62; ++i)
        views[i] = { &plain[i], &changed[i], nullptr, nullptr };
    plain[25] = 400.0f;
    plain[28] = 9000.0f;
    changed[28] = 1;
    // The result tells whether a flagged value was taken over. Parameter 28 is flagged and is
    // read; 25 has a new value but no flag and keeps its old one.
    EXPECT_TRUE (rig.controls.updateParameterValues (views));
    EXPECT_EQ (rig.controls.plainValue (25), 125.0f) << "unchanged views are not read";
    EXPECT_EQ (rig.controls.plainValue (28), 9000.0f);
    changed[28] = 0;
    EXPECT_FALSE (rig.controls.updateParameterValues (views));
}

TEST (KYRFreqRespControls, CurveLevelsFollowTheCurveUnderEachHandle)
{
    BandControlsRig rig;
    // One more entry than the width, because a handle can sit on the right edge itself: columns 0
    // to 318.
    std::vector<float> heights (319);
    for (unsigned i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<float> (i);   // a ramp: the level at x is x
    rig.controls.setCurveLevels (heights.data(), 1.0f / 60.0f);
    // The stored level is a y coordinate, measured down from the top. Handle 0 lies at 102.7,
    // between two columns, so the height is interpolated to 102.7 and the level is 274 - 102.7 =
    // 171.3.
    EXPECT_NEAR (rig.controls.mCurveLevels[0].load(), h - rig.controls.handleCentre (0).x, 1e-3f);
    EXPECT_NEAR (rig.controls.mCurveLevels[1].load(), h - rig.controls.handleCentre (1).x, 1e-3f);
    rig.setPlain (28, 1.0e6f);   // beyond the right edge: clamped to the last column
    rig.controls.setCurveLevels (heights.data(), 0.0f);
    // The clamped column 318 has height 318 on this ramp, so the level is -44. Levels are not
    // limited to the visible area.
    EXPECT_NEAR (rig.controls.mCurveLevels[1].load(), h - 318.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------------
// mouse

TEST (KYRFreqRespControls, RightClickGoesToTheMenuUnlessModified)
{
    BandControlsRig rig;
    const auto at = rig.controls.handleCentre (0);
    std::vector<KYRSketch::ParameterEdit> edits;
    // Kind 2 is a press. Returning false leaves the right click unused so that the menu can have
    // it, while adding Ctrl makes it grab the handle like a left press.
    EXPECT_FALSE (rig.controls.mouseEvent (2, mouseAt (rig.origin, at, at, Mods (Mods::rightButtonModifier)), edits));
    EXPECT_TRUE (rig.controls.mouseEvent (2, mouseAt (rig.origin, at, at, Mods (Mods::rightButtonModifier | Mods::ctrlModifier)), edits));
    EXPECT_EQ (rig.controls.mActiveId, 25);
}

TEST (KYRFreqRespControls, ScaleStripStepsTheScale)
{
    BandControlsRig rig;
    const juce::Point<float> at { w - 5, 30 };
    std::vector<KYRSketch::ParameterEdit> edits;
    // A press in the strip writes the scale parameter directly, which is why it counts as used
    // although it returns no edits.
    EXPECT_TRUE (rig.controls.mouseEvent (2, mouseAt (rig.origin, at, at), edits));
    EXPECT_TRUE (edits.empty());
    EXPECT_EQ (rig.parameters.plain (31), 1.0f);
    EXPECT_EQ (rig.controls.mMarkedId.load(), 31);
    EXPECT_EQ (rig.controls.mActiveId, -1) << "no drag starts";

    // Kind 4 is a move without a button. It updates the hover state, both on entering the strip
    // and on leaving it.
    rig.controls.mouseEvent (4, mouseAt (rig.origin, at, at), edits);
    EXPECT_TRUE (rig.controls.isHoveringScale());
    rig.controls.mouseEvent (4, mouseAt (rig.origin, { 100, 30 }, { 100, 30 }), edits);
    EXPECT_FALSE (rig.controls.isHoveringScale());

    // a press on nothing is not used
    EXPECT_FALSE (rig.controls.mouseEvent (2, mouseAt (rig.origin, { 160, 30 }, { 160, 30 }), edits));
}

TEST (KYRFreqRespControls, PressHitsTheEarlierBandAndTheHandleEdge)
{
    BandControlsRig rig;
    // The two circles now overlap completely, so the order in which the bands are tested decides
    // the hit, and the lower band index wins.
    rig.setPlain (28, 125.0f);   // both main handles on one spot
    const auto centre = rig.controls.handleCentre (0);
    rig.gesture (centre, {}, left);
    EXPECT_EQ (rig.controls.mActiveId, 25);

    // within 1 unit of the circle counts; 1.5 units outside does not
    BandControlsRig edge;
    std::vector<KYRSketch::ParameterEdit> edits;
    const auto c = edge.controls.handleCentre (1);
    edge.gesture ({ c.x, c.y - 18.9f }, {}, left);
    EXPECT_EQ (edge.controls.mActiveId, 28);
    // A press that misses also clears the active id left by the press before it, so a following
    // drag cannot move the old handle.
    EXPECT_FALSE (edge.controls.mouseEvent (2, mouseAt (edge.origin, { c.x, c.y - 19.5f }, { c.x, c.y - 19.5f }), edits));
    EXPECT_EQ (edge.controls.mActiveId, -1);

    // the slope square of the high band, grown by 1
    const auto s = edge.controls.slopeCentre (1, 3);
    // Half of the 13-unit square plus the margin of 1 reaches 7.5 units from its centre, so 7.4
    // still hits.
    edge.gesture ({ s.x + 7.4f, s.y }, {}, left);
    EXPECT_EQ (edge.controls.mActiveId, 30);
}

TEST (KYRFreqRespControls, DragEditsFromTheValuesAtPress)
{
    const struct
    {
        const char* name;
        int flags;
        juce::Point<float> move;
        unsigned parameter;
        float expected;   // plain value of that parameter's edit; NaN: no edit
    } cases[] {
        // +24 units multiply the frequency by exp(24 ln(end/start) / w) = 1.995
        { "plain right", 0, { 24, 0 }, 25, 125.0f * 1.9953f },
        { "plain down", 0, { 0, 274.0f / 24.0f }, 26, -1.0f },
        // Ctrl alone moves 10 units as 2
        { "fine right", Mods::ctrlModifier, { 10, 0 }, 25, 125.0f * std::exp (2.0f * std::log (productRange().end / productRange().start) / w) },
        // Shift keeps the first axis that led by more than half a unit
        { "shift horizontal", Mods::shiftModifier, { 10, 3 }, 26, NAN },
        { "shift vertical", Mods::shiftModifier, { 3, 10 }, 25, NAN },
    };
    for (const auto& k : cases)
    {
        // A fresh rig for each case keeps the starting values at 125 and 0, so the cases do not
        // depend on their order.
        BandControlsRig rig;
        const auto a = rig.controls.handleCentre (0);
        const auto edits = rig.gesture (a, { a + k.move }, with (k.flags));
        const float v = editFor (edits, k.parameter);
        // NaN stands for a parameter without an edit. It has to be tested separately, because NaN
        // compares unequal to everything, itself included.
        if (std::isnan (k.expected))
            EXPECT_TRUE (std::isnan (v)) << k.name;
        else
            EXPECT_NEAR (rig.plainOf ({ k.parameter, v }), k.expected, std::abs (k.expected) * 2e-3f + 0.06f) << k.name;
    }
}

TEST (KYRFreqRespControls, ShiftLocksTheAxisForTheWholeGesture)
{
    BandControlsRig rig;
    const auto a = rig.controls.handleCentre (0);
    // The first move leads horizontally by 5 units and settles the axis. The second is far more
    // vertical, yet the resonance must still get no edit.
    const auto edits = rig.gesture (a, { a + juce::Point<float> (6, 1), a + juce::Point<float> (6, 60) }, with (Mods::shiftModifier));
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (edits[0].parameterIndex, 25u);
    EXPECT_EQ (rig.controls.mDragAxis, 1u);
}

TEST (KYRFreqRespControls, AltOnTheBarResets)
{
    // On the bar, Alt resets the frequencies and resonances of both bands; adding Shift limits
    // that to the resonances, and adding Ctrl includes the slopes.
    const struct
    {
        int flags;
        std::vector<unsigned> parameters;
    } cases[] { { Mods::altModifier, { 25, 26, 28, 29 } },
                { Mods::altModifier | Mods::shiftModifier, { 26, 29 } },
                { Mods::altModifier | Mods::ctrlModifier, { 25, 26, 27, 28, 29, 30 } } };
    for (const auto& k : cases)
    {
        BandControlsRig rig;
        const auto bar = rig.controls.barBounds().getCentre();
        std::vector<KYRSketch::ParameterEdit> edits;
        ASSERT_TRUE (rig.controls.mouseEvent (2, mouseAt (rig.origin, bar, bar, with (k.flags)), edits));
        std::vector<unsigned> got;
        for (const auto& e : edits)
        {
            got.push_back (e.parameterIndex);
            EXPECT_FLOAT_EQ (e.normalisedValue, normaliseParameterValue (e.parameterIndex, parameterDefaultValue (e.parameterIndex)));
        }
        // Sorted because the test fixes which parameters are reset, not the order in which their
        // edits arrive.
        std::sort (got.begin(), got.end());
        EXPECT_EQ (got, k.parameters) << k.flags;
        edits.clear();
        // Kind 5 is a drag. The modifiers are still held here, so without this rule the reset
        // would be repeated on each move.
        rig.controls.mouseEvent (5, mouseAt (rig.origin, bar + juce::Point<float> (20, 0), bar, with (k.flags)), edits);
        EXPECT_TRUE (edits.empty()) << "a reset happens on the press only";
    }
}

TEST (KYRFreqRespControls, BarDragMovesBothFrequencies)
{
    BandControlsRig rig;
    const auto bar = rig.controls.barBounds().getCentre();
    // 31.8 units are a tenth of the width, so both normalised frequencies rise by 0.1. On a
    // logarithmic scale equal steps keep the ratio between the two frequencies.
    const auto edits = rig.gesture (bar, { bar + juce::Point<float> (31.8f, 0) }, left);
    ASSERT_EQ (edits.size(), 2u);
    EXPECT_NEAR (edits[0].normalisedValue - normaliseParameterValue (25, 125.0f), 0.1f, 1e-5f);
    EXPECT_NEAR (edits[1].normalisedValue - normaliseParameterValue (28, 4000.0f), 0.1f, 1e-5f);
    EXPECT_EQ (rig.controls.mMarkedId.load(), 63);
}

TEST (KYRFreqRespControls, ResonanceStaysInsideTheScale)
{
    const struct
    {
        // The limits are four scale steps, the highest labelled level: a range of 16.5 has step 3
        // and stops at 12.
        float range, limit;
    } cases[] { { 33.0f, 24.0f }, { 16.5f, 12.0f }, { 8.25f, 6.0f } };
    for (const auto& k : cases)
        for (const float direction : { -1.0f, 1.0f })
        {
            BandControlsRig rig;
            rig.controls.setDecibelRange (k.range);
            const auto a = rig.controls.handleCentre (1);
            // 400 units exceed the whole height of 274, so the drag runs into the limit in either
            // direction. Downwards is positive in y but lowers the value, hence the minus sign in
            // the expectation.
            const auto edits = rig.gesture (a, { a + juce::Point<float> (0, 400.0f * direction) }, left);
            EXPECT_FLOAT_EQ (rig.plainOf ({ 29, editFor (edits, 29) }), -direction * k.limit) << k.range;
        }
}

TEST (KYRFreqRespControls, SlopeDragMovesAlongTheResonanceSpan)
{
    BandControlsRig rig;
    rig.controls.setDecibelRange (16.5f);
    const auto s = rig.controls.slopeCentre (0, 2);
    // q0 - dy L / (h M): 20 units up from 0.5 with L 16.5 and M 24
    const auto edits = rig.gesture (s, { s + juce::Point<float> (0, -20) }, left);
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (edits[0].parameterIndex, 27u);
    // Worked out, this is 0.5 + 330 / 6576 = 0.5502. A smaller decibel range makes the same drag
    // change the slope less.
    EXPECT_NEAR (edits[0].normalisedValue, 0.5f + 20.0f * 16.5f / (h * 24.0f), 1e-5f);

    // Alt+Ctrl on a slope also moves the resonance the other way
    BandControlsRig both;
    const auto t = both.controls.slopeCentre (1, 3);
    const auto e2 = both.gesture (t, { t + juce::Point<float> (0, 30) }, with (Mods::altModifier | Mods::ctrlModifier));
    // The resonance edit comes first. Dragging down lowers the slope below its middle of 0.5 and
    // raises the resonance above 0.
    ASSERT_EQ (e2.size(), 2u);
    EXPECT_EQ (e2[0].parameterIndex, 29u);
    EXPECT_GT (both.plainOf (e2[0]), 0.0f);
    EXPECT_LT (e2[1].normalisedValue, 0.5f);
}

TEST (KYRFreqRespControls, LongDragReturningToThePressGivesThePressEdits)
{
    BandControlsRig rig;
    rig.setPlain (25, 333.0f);
    rig.setPlain (26, 5.5f);
    const auto a = rig.controls.handleCentre (0);
    const auto still = rig.gesture (a, { a }, left);
    std::vector<juce::Point<float>> path;
    for (int i = 1; i <= 200; ++i)
        path.push_back (a + juce::Point<float> (std::sin (i * 0.37f) * 90.0f, std::cos (i * 0.21f) * 70.0f));
    path.push_back (a);
    // Edits are computed from the press position and the values held then, not summed over the
    // moves. However long the path, its last point at the start gives the edits of a drag that did
    // not move, with no rounding error built up.
    const auto back = rig.gesture (a, path, left);
    ASSERT_EQ (back.size(), still.size());
    for (std::size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ (back[i].parameterIndex, still[i].parameterIndex);
        EXPECT_FLOAT_EQ (back[i].normalisedValue, still[i].normalisedValue);
    }
    EXPECT_NEAR (rig.plainOf (back[0]), 333.0f, 0.5f);
}

TEST (KYRFreqRespControls, ReleaseEndsTheGesture)
{
    BandControlsRig rig;
    const auto a = rig.controls.handleCentre (0);
    rig.gesture (a, { a + juce::Point<float> (5, 0) }, left);
    std::vector<KYRSketch::ParameterEdit> edits;
    EXPECT_TRUE (rig.controls.mouseEvent (3, mouseAt (rig.origin, a, a), edits));
    EXPECT_TRUE (edits.empty());
    EXPECT_EQ (rig.controls.mActiveId, -1);
    // The drag state and the active id are both cleared, so later moves cannot edit a parameter.
    // The mark survives because key handling and the focus bounds depend on it.
    EXPECT_EQ (rig.controls.mDragging, 0);
    EXPECT_EQ (rig.controls.mMarkedId.load(), 25) << "the mark stays until the next press";
}

// ---------------------------------------------------------------------------------------------------
// keys and focus

TEST (KYRFreqRespControls, ArrowsOnTheBarMoveBothBands)
{
    BandControlsRig rig;
    EXPECT_FALSE (rig.controls.handleKeyDown (juce::KeyPress (juce::KeyPress::rightKey))) << "only while the bar is marked";
    const auto bar = rig.controls.barBounds().getCentre();
    rig.gesture (bar, {}, left);
    ASSERT_EQ (rig.controls.mMarkedId.load(), 63);

    // Arrow keys on the bar change the parameters directly and return no edits: left and right act
    // on both frequencies, up and down on both resonances.
    EXPECT_TRUE (rig.controls.handleKeyDown (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_GT (rig.parameters.plain (25), 125.0f);
    EXPECT_GT (rig.parameters.plain (28), 4000.0f);
    EXPECT_TRUE (rig.controls.handleKeyUp (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (rig.controls.handleKeyDown (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (rig.parameters.plain (26), 0.0f);
    EXPECT_GT (rig.parameters.plain (29), 0.0f);
    EXPECT_FALSE (rig.controls.handleKeyDown (juce::KeyPress ('a')));
}

TEST (KYRFreqRespControls, TabFromTheBarFocusesTheBandsAndPassesOn)
{
    BandControlsRig rig;
    const auto bar = rig.controls.barBounds().getCentre();
    rig.gesture (bar, {}, left);
    // Tab first moves the focus to 26, and Shift+Tab to 28. Both return false, so the key stays
    // available for the ordinary Tab handling, which then starts from that control instead of from
    // the bar.
    EXPECT_FALSE (rig.controls.handleKeyDown (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (rig.controls.handleKeyDown (juce::KeyPress (juce::KeyPress::tabKey, Mods (Mods::shiftModifier), 0)));
    EXPECT_EQ (rig.focusRequests, (std::vector<int> { 26, 28 }));
}

TEST (KYRFreqRespControls, ArrowsOnABandControlGoToTheRightControl)
{
    BandControlsRig rig;
    // An arrow across a control's own axis moves the focus within the band: left or right on a
    // resonance goes to the frequency, up or down on a frequency goes to the resonance. Arrows
    // along the axis, and those on a slope, are left to the control itself.
    const struct
    {
        unsigned from;
        int key;
        int focused;   // -1: the key is left to the control
    } cases[] { { 26, juce::KeyPress::leftKey, 25 }, { 29, juce::KeyPress::rightKey, 28 }, { 25, juce::KeyPress::downKey, 26 },
                { 28, juce::KeyPress::upKey, 29 }, { 25, juce::KeyPress::leftKey, -1 }, { 26, juce::KeyPress::upKey, -1 },
                { 27, juce::KeyPress::leftKey, -1 } };
    for (const auto& k : cases)
    {
        // The rig is shared by the cases, so requests from the case before must be dropped.
        rig.focusRequests.clear();
        QMXKeyEvent event;
        event.key = juce::KeyPress (k.key);
        event.originator = &rig.control (k.from);
        const bool used = rig.controls.handleKeyDown (event);
        if (k.focused < 0)
        {
            EXPECT_FALSE (used) << k.from;
            EXPECT_TRUE (rig.focusRequests.empty()) << k.from;
        }
        else
        {
            EXPECT_EQ (rig.focusRequests, std::vector<int> { k.focused }) << k.from;
        }
    }
}

TEST (KYRFreqRespControls, FocusBoundsOfBarAndSquares)
{
    BandControlsRig rig;
    EXPECT_EQ (rig.controls.getFocusBounds().width, 0.0f) << "nothing marked";
    const auto bar = rig.controls.barBounds();
    rig.gesture (bar.getCentre(), {}, left);
    auto f = rig.controls.getFocusBounds();
    EXPECT_EQ (f.id, 63);
    EXPECT_FLOAT_EQ (f.x, bar.getX());
    EXPECT_FLOAT_EQ (f.width, bar.getWidth());
    EXPECT_EQ (f.cornerRadius, 0.0f);
    EXPECT_EQ (f.colour, 0xffac396au);

    const auto s = rig.controls.slopeCentre (0, 2);
    rig.gesture (s, {}, left);
    f = rig.controls.getFocusBounds();
    EXPECT_EQ (f.id, 27);
    EXPECT_NEAR (f.width, 13.0f, 1e-3f);
    // The radius is half of the 13-unit side, so the marker around a slope square is a circle,
    // whereas the bar gets square corners.
    EXPECT_NEAR (f.cornerRadius, 6.5f, 1e-3f);
    EXPECT_NEAR (f.x + f.width / 2, s.x, 1e-3f);

    // This press lands in the strip and marks the scale, yet the bounds must stay empty as if
    // nothing were marked.
    rig.gesture ({ w - 3, 40 }, {}, left);
    EXPECT_EQ (rig.controls.getFocusBounds().width, 0.0f) << "the scale carries no marker";
}

TEST (KYRFreqRespControls, FocusedIdShowsThatControlOnTheHandle)
{
    BandControlsRig rig;
    // Both the frequency and the resonance control of a band lie on its main handle, so one of
    // them is hidden at a time. The frequency shows by default, and focusing the resonance swaps
    // the two.
    const auto hidden = [&] (unsigned p) { return rig.control (p).getSketchPainter().hidden.load(); };
    EXPECT_FALSE (hidden (25));
    EXPECT_TRUE (hidden (26));
    EXPECT_TRUE (hidden (27));
    rig.controls.setFocusedId (26);
    EXPECT_TRUE (hidden (25));
    EXPECT_FALSE (hidden (26));
    EXPECT_FALSE (hidden (28)) << "the other band shows its frequency";
    EXPECT_FALSE (rig.control (27).hitOnlyWhileShown.load()) << "a slope answers in its square while hidden";
    EXPECT_TRUE (rig.control (26).hitOnlyWhileShown.load());
    EXPECT_EQ (rig.controls.mFocusedId, 26);
    EXPECT_TRUE (rig.control (31).getSketchPainter().getSketchArea() == juce::Rectangle<float> (w - 20, 0, 20, h));
    EXPECT_FALSE (rig.control (31).getWantsKeyboardFocus());
}

// ---------------------------------------------------------------------------------------------------
// pixels

TEST (KYRFreqRespControls, PaintsBarShadowDropLinesAndConnectors)
{
    BandControlsRig rig;
    std::vector<float> heights (319, h - 40.0f);   // the curve lies at y 40
    rig.controls.setCurveLevels (heights.data(), 0.0f);
    auto s = draw (rig.controls);

    const auto bar = rig.controls.barBounds();
    EXPECT_EQ (s->getPixel (160, static_cast<int> (bar.getCentreY())), 0xffac396au) << "the bar";
    // The bar ends at y 269, so this row is 271, just below it, where the shadow must be visible
    // but faint.
    const int below = static_cast<int> (bar.getBottom()) + 2;
    EXPECT_GT (alphaAt (*s, 160, below), 0) << "the shadow";
    EXPECT_LT (alphaAt (*s, 160, below), 64);
    EXPECT_EQ (alphaAt (*s, 160, static_cast<int> (bar.getY()) - 20), 0) << "gone 20 units away";

    // the drop line from the curve (y 40) to the handle (y 137) at x 102.7: dashed 2 on, 2 off
    int changes = 0;
    bool last = alphaAt (*s, 102, 50) > 0;
    for (int y = 51; y < 120; ++y)
    {
        const bool on = alphaAt (*s, 102, y) > 0;
        changes += on != last ? 1 : 0;
        last = on;
    }
    // Rows 51 to 119 with a change every 2 rows give about 34 changes. The limit leaves room for
    // soft edges, while a solid line would give none.
    EXPECT_GT (changes, 25);
    EXPECT_EQ (maxAlpha (*s, 101, 20, 103, 38), 0) << "nothing above the curve";

    // the connector from the slope square to the main centre is solid
    for (int x = 82; x < 100; ++x)
        EXPECT_GT (maxAlpha (*s, x, 136, x, 137), 0) << x;
    // the slope square filled with its parameter's colour
    const auto sq = rig.controls.slopeCentre (0, 2);
    EXPECT_EQ (s->getPixel (static_cast<int> (sq.x), static_cast<int> (sq.y)), 0xffd14781u);
}

TEST (KYRFreqRespControls, LayoutPlacesTheSketchControls)
{
    BandControlsRig rig;
    // Painting also lays out the controls, so their areas are read after a draw, and again after
    // the slope has changed.
    draw (rig.controls);
    const auto main = rig.controls.handlePath (0, 0).getBounds();
    EXPECT_TRUE (rig.control (25).getSketchPainter().getShapeArea() == main);
    EXPECT_TRUE (rig.control (26).getSketchPainter().getSketchArea() == main);
    EXPECT_FLOAT_EQ (rig.control (25).getSketchPainter().cornerRadius.load(), 18.0f);
    // The slope control reaches 1 unit beyond its square, the same margin that a press on the
    // square is allowed.
    const auto square = rig.controls.handlePath (1, 3).getBounds().expanded (1.0f);
    EXPECT_TRUE (rig.control (30).getSketchPainter().getSketchArea() == square);
    EXPECT_TRUE (rig.control (30).getSketchPainter().getShapeArea() == rig.controls.handlePath (1, 0).getBounds());
    EXPECT_FLOAT_EQ (rig.control (30).getSketchPainter().angle.load(), 0.0f) << "level with the handle";
    rig.setPlain (30, 100.0f);
    draw (rig.controls);
    // The full slope of 100 turns the control by -pi/8, half the 45 degrees at which its square
    // then lies from the handle.
    EXPECT_NEAR (rig.control (30).getSketchPainter().angle.load(), -juce::MathConstants<float>::pi / 8, 1e-4f);
}

TEST (KYRFreqRespControls, HandleIsFilledWithItsShadowBeyondTheRadius)
{
    BandControlsRig rig;
    // This draw gives the painter its position; the handle is then painted alone on an empty
    // surface, so no bar or line can colour the probed pixels.
    draw (rig.controls);
    auto s = kyr::canvas::QMXSurface::make (318, 274);
    KYRFreqRespControls::paintHandle (s->getCanvas(), &rig.control (25).getSketchPainter());
    const auto c = rig.controls.handleCentre (0);
    const int cx = static_cast<int> (c.x), cy = static_cast<int> (c.y);
    EXPECT_EQ (s->getPixel (cx, cy), rig.control (25).getSketchPainter().getFirstColour());
    // 16 units down is still inside the radius of 18. At 21 the shadow remains, and by 36 it has
    // run out.
    EXPECT_EQ (s->getPixel (cx, cy + 16), rig.control (25).getSketchPainter().getFirstColour());
    EXPECT_GT (alphaAt (*s, cx, cy + 21), 0) << "shadow beyond the radius";
    EXPECT_LT (alphaAt (*s, cx, cy + 21), 46);
    EXPECT_EQ (alphaAt (*s, cx, cy + 36), 0);
}
