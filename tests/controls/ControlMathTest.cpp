/*
 * Checks the controls' arithmetic with fixed numbers: typed text, steps, wheel and drag amounts,
 * tapped tempo and the lock frame's lines. Tests take a record from the parameter table, sometimes
 * change fields in their own copy, and pass it to the function under test, so no component or
 * processor is needed. Many tests loop over a table of rows and print the input when one fails. An
 * empty optional stands for input that gives no value.
 */
#include "gui/controls/QMXControlMath.h"

#include "definition/QMXParameterHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace QMXControlMath;

namespace
{
// Indexes into the parameter table. The expected numbers further down rest on the ranges and steps
// noted here, so a change to these entries in the table needs matching changes in the tests.
constexpr unsigned drive = 1;          // percent, -100..100
constexpr unsigned tubeMode = 3;       // 0..31
constexpr unsigned outputGain = 11;    // dB, -24..24, steps 0.1 / 0.5 / 3
constexpr unsigned optoPosition = 14;  // 0..3
constexpr unsigned filterFreqLow = 25; // Hz, logarithmic, coarse marks

// Returns a copy, so a test can change its fields without affecting the table or other tests.
QMXControlRecord rec (unsigned index)
{
    return QMXControlRecords::at (index);
}

std::optional<float> typed (unsigned index, const char* text, bool suffixMode = false, KYRChecked<double> tempo = {})
{
    return parseTypedValue (rec (index), juce::String::fromUTF8 (text), suffixMode, tempo);
}
} // namespace

TEST (ControlMath, GranularityFromModifiers)
{
    struct Row { int bits; int coarse; int expected; };
    // Without modifiers the result is 1, or 2 with coarse set. Shift alone swaps these two and
    // ctrl alone gives 0, but combined with another modifier they fall back to the unmodified
    // result: shift and alt with coarse set give 2, not 1.
    const Row rows[] = {
        { 0, 0, 1 }, { 0, 1, 2 },
        { shiftKey, 0, 2 }, { shiftKey, 1, 1 },
        { ctrlKey, 0, 0 }, { ctrlKey, 1, 0 },
        { altKey, 0, 1 }, { shiftKey | ctrlKey, 0, 1 }, { shiftKey | altKey, 1, 2 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (granularityForModifiers (r.bits, r.coarse), r.expected) << r.bits << " coarse " << r.coarse;
}

TEST (ControlMath, TypedCharactersAcceptedByEachPattern)
{
    struct Row { int mode; bool suffix; const char* text; bool accepted; };
    // This concerns text that is still being typed, so unfinished input such as "k" or "1/" can
    // pass although it has no value yet. Pattern 3 takes a note or a number but no mixture, hence
    // "A4k" is refused while "1.5k" is accepted.
    const Row rows[] = {
        { 1, false, "-12.5k", true }, { 1, false, "1/", false }, { 1, false, "1t", false }, { 1, false, "--", false },
        { 1, false, "1.2.", false }, { 1, false, "k", true },
        { 1, true, "1/4t", true }, { 1, true, "-3.D", true }, { 1, true, "1/4/", false }, { 1, true, "1x", false },
        { 3, false, "C#-1", true }, { 3, false, "bb3", true }, { 3, false, "1.5k", true }, { 3, false, "H", false },
        { 3, false, "C##", false }, { 3, false, "A4k", false },
        { 4, false, "3/2", true }, { 4, false, "1/", true }, { 4, false, "-1", false }, { 4, false, "1.5", false },
        { 0, false, "1", false }, { 2, false, "1", false },
    };
    for (const auto& r : rows)
        EXPECT_EQ (acceptsTypedText (r.mode, r.suffix, r.text), r.accepted) << r.mode << " " << r.text;
}

TEST (ControlMath, TypedFrequenciesNotesAndSuffixes)
{
    struct Row { const char* text; float hz; };
    // Notes follow equal temperament from A4 = 440 Hz, with C-1 as note 0: C#5 is note 73, giving
    // 440 x 2^(4/12) = 554.37. A note without an octave is taken in octave 4, and "C11" gives the
    // same frequency as C4. Letter case makes no difference for notes or for the k suffix.
    const Row rows[] = {
        { "1.5k", 1500.0f }, { "A4", 440.0f }, { "a", 440.0f }, { "C#5", 554.37f }, { "bb3", 233.08f },
        { "C11", 261.63f }, { "C-1", 8.18f }, { "250", 250.0f }, { "2K", 2000.0f },
    };
    for (const auto& r : rows)
    {
        const auto v = typed (filterFreqLow, r.text);
        ASSERT_TRUE (v.has_value()) << r.text;
        EXPECT_NEAR (*v, r.hz, 0.01f) << r.text;
    }
    // Octave 10 starts at note 132; B adds 11 and the sharp 1 more.
    EXPECT_FALSE (typed (filterFreqLow, "B#10").has_value()); // note 144
    EXPECT_FALSE (typed (filterFreqLow, "-").has_value());    // no digit
}

TEST (ControlMath, DivisionsByZeroAreRejectedInEveryForm)
{
    for (const char* text : { "1/0", "0/0", "1/", "-1/0" })
        EXPECT_FALSE (typed (drive, text).has_value()) << text;
    // note fractions against a tempo, and the k suffix on a huge number
    const KYRChecked<double> tempo (120.0);
    for (const char* text : { "1/0", "0/0t", "1/d" })
        EXPECT_FALSE (typed (filterFreqLow, text, true, tempo).has_value()) << text;
    // The number alone still fits a double, but times 1000 it would overflow to infinity, which
    // must not come back as a value.
    EXPECT_FALSE (typed (drive, "1e308k").has_value());
    ASSERT_TRUE (typed (drive, "3/4").has_value());
    EXPECT_FLOAT_EQ (*typed (drive, "3/4"), 0.75f);
}

TEST (ControlMath, TempoFractionsOnAFrequency)
{
    auto r = rec (filterFreqLow);
    const KYRChecked<double> tempo (120.0);
    // a quarter at 120 bpm lasts 0.5 s: 2 Hz; triplet x 2/3, dotted x 1.5
    EXPECT_NEAR (*parseTypedValue (r, "1/4", true, tempo), 2.0f, 1e-4f);
    // The factors apply to the note's length, so the frequency moves the other way: 0.5 s becomes
    // 0.333 s and 3 Hz for the triplet, 0.75 s and 1.33 Hz for the dotted note.
    EXPECT_NEAR (*parseTypedValue (r, "1/4t", true, tempo), 3.0f, 1e-4f);
    EXPECT_NEAR (*parseTypedValue (r, "1/4D", true, tempo), 2.0f / 1.5f, 1e-4f);
    // without a tempo the fraction is a ratio
    EXPECT_NEAR (*parseTypedValue (r, "1/4", true, {}), 0.25f, 1e-6f);
}

TEST (ControlMath, ChoiceValuesMapToTheNearerIndex)
{
    auto r = rec (drive);
    r.choiceValues = { 10.0f, 20.0f, 40.0f };
    struct Row { float plain; float index; };
    // Beyond the list's ends the result is the record's own minimum or maximum, not the first or
    // last index. Between entries the nearer one wins, and a tie goes to the lower: 15 is halfway
    // from 10 to 20 and gives 0, while 31 is 9 from 40 and 11 from 20 and gives 2.
    const Row rows[] = { { 5.0f, r.minimum }, { 50.0f, r.maximum }, { 20.0f, 1.0f }, { 15.0f, 0.0f }, { 16.0f, 1.0f }, { 31.0f, 2.0f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (choiceIndexForValue (r, row.plain), row.index) << row.plain;
}

TEST (ControlMath, ChoiceNumbersCountFromOneAndAvoidDisabledValues)
{
    const auto r = rec (optoPosition);
    const auto all = [] (float) { return true; };
    // One is subtracted and the result held within 0 to 3: 3 gives 2, 9 would give 8 and ends at
    // 3, 0 would give -1 and ends at 0.
    EXPECT_FLOAT_EQ (*choiceValueForNumber (r, 3, all), 2.0f);
    EXPECT_FLOAT_EQ (*choiceValueForNumber (r, 9, all), 3.0f);
    EXPECT_FLOAT_EQ (*choiceValueForNumber (r, 0, all), 0.0f);
    // 1 is disabled: 0 and 2 are equally near, the upper wins; 2 disabled too: 0 is nearer than 3
    EXPECT_FLOAT_EQ (*choiceValueForNumber (r, 2, [] (float v) { return v != 1.0f; }), 2.0f);
    EXPECT_FLOAT_EQ (*choiceValueForNumber (r, 2, [] (float v) { return v != 1.0f && v != 2.0f; }), 0.0f);
    EXPECT_FALSE (choiceValueForNumber (r, 2, [] (float) { return false; }).has_value());
}

TEST (ControlMath, WheelAmounts)
{
    struct Row { WheelMove wheel; bool invert; int g; float amount; };
    // The axis that moved further decides, and x counts with its sign turned: { 2, 1 } gives -2 x
    // 4.266667, { 0.5, -1 } uses y. The first flag reverses the direction and invert reverses it
    // back; the second flag halves the amount. Granularity 0 quarters it, while 2 leaves it as it
    // is at 1.
    const Row rows[] = {
        { { 0.0f, 1.0f, false, false }, false, 1, 4.266667f },
        { { 0.0f, 1.0f, false, false }, false, 0, 4.266667f * 0.25f },
        { { 0.0f, 1.0f, false, true }, false, 1, 4.266667f * 0.5f },
        { { 0.0f, 1.0f, true, false }, false, 1, -4.266667f },
        { { 0.0f, 1.0f, true, false }, true, 1, 4.266667f },
        { { 2.0f, 1.0f, false, false }, false, 1, -2.0f * 4.266667f },
        { { 0.5f, -1.0f, false, false }, false, 2, -4.266667f },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (wheelAmount (r.wheel, r.invert, r.g), r.amount, 1e-5f);
}

TEST (ControlMath, StepsOverGranularityCoarseListsAndWrap)
{
    const auto gain = rec (outputGain);
    const auto freq = rec (filterFreqLow);
    struct Row { const QMXControlRecord* r; float from; int g; bool up; bool wrap; float to; };
    // Wrapping happens only from the end itself: 24 stepped up goes to -24 with wrap and stays at
    // 24 without. In the coarse list 130 lies between the marks 125 and 160, so a step leads to
    // the neighbouring mark in its direction.
    const Row rows[] = {
        { &gain, 0.0f, 0, true, false, 0.1f },
        { &gain, 0.0f, 1, true, false, 0.5f },
        { &gain, 0.0f, 2, true, false, 3.0f },
        { &gain, 0.2f, 1, true, false, 0.5f },  // off the grid: to the next grid value
        { &gain, 0.2f, 1, false, false, 0.0f },
        { &gain, 24.0f, 1, true, false, 24.0f }, // stays at the end
        { &gain, 24.0f, 1, true, true, -24.0f },
        { &gain, -24.0f, 2, false, true, 24.0f },
        { &freq, 125.0f, 2, true, false, 160.0f }, // coarse marks
        { &freq, 130.0f, 2, true, false, 160.0f },
        { &freq, 130.0f, 2, false, false, 125.0f },
        { &freq, 20000.0f, 2, true, false, 20000.0f },
        { &freq, 20.0f, 2, false, false, 20.0f },
    };
    for (const auto& row : rows)
    {
        const float got = row.up ? nextValueUp (*row.r, row.from, row.g, row.wrap) : nextValueDown (*row.r, row.from, row.g, row.wrap);
        EXPECT_NEAR (got, row.to, 1e-4f) << row.r->index << " from " << row.from << " g " << row.g << " up " << row.up;
    }
    // Counts in the finest step, 0.1 for this parameter: 1.0 + 3 x 0.1. Zero steps must return the
    // input unchanged, hence the exact comparison below.
    EXPECT_NEAR (offsetBySteps (gain, 1.0f, 3), 1.3f, 1e-5f);
    EXPECT_EQ (offsetBySteps (gain, 1.0f, 0), 1.0f);
}

TEST (ControlMath, DiscreteStepSearchSkipsRefusedValuesAndEndsWhenNothingIsAllowed)
{
    auto r = rec (optoPosition);
    r.valueKind = QMXAutomationKind::discrete;
    const auto noTwo = [] (float v) { return v != 2.0f; };
    EXPECT_FLOAT_EQ (*stepSearch (r, 1.0f, 1, true, false, noTwo), 3.0f);
    EXPECT_FLOAT_EQ (*stepSearch (r, 3.0f, 1, true, true, noTwo), 0.0f);
    // Going up from 1, both 2 and 3 are refused and without wrap the range ends there, so the
    // search has no result.
    EXPECT_FALSE (stepSearch (r, 1.0f, 1, true, false, [] (float v) { return v < 1.5f; }).has_value());
    // wrap-around over a range that allows nothing: ends after one cycle, both ways
    int asked = 0;
    const auto nothing = [&asked] (float) { ++asked; return false; };
    EXPECT_FALSE (stepSearch (r, 1.0f, 1, true, true, nothing).has_value());
    // The range holds four values, 0 to 3, so five questions leave room for one more than a full
    // cycle. A search without a stop would never return.
    EXPECT_LE (asked, 5);
    asked = 0;
    EXPECT_FALSE (stepSearch (r, 1.0f, 1, false, true, nothing).has_value());
    EXPECT_LE (asked, 5);
}

TEST (ControlMath, TapIntervalsSetTheFrequency)
{
    auto r = rec (filterFreqLow);
    r.tapFactor = 1.0f;
    r.minimum = 0.1f; // a long enough longest interval
    TapState state;
    state.maxInterval = tapMaxInterval (r);
    EXPECT_DOUBLE_EQ (state.maxInterval, 5.0);

    // The first tap only starts the series, as there is no interval yet. Times are in
    // milliseconds: the next tap comes 500 ms later and gives 1 / 0.5 s = 2 Hz.
    EXPECT_FALSE (registerTap (state, r, 1, 10'000.0).has_value());
    const auto second = registerTap (state, r, 1, 10'500.0);
    ASSERT_TRUE (second.has_value());
    EXPECT_NEAR (*second, 2.0f, 1e-5f);

    const auto third = registerTap (state, r, 1, 11'100.0);
    // The weight of the earlier 0.5 s interval against the new 0.6 s one, about 0.58. The mean is
    // then about 0.542 s, or 1.84 Hz; a plain average of 0.55 s would give 1.82 Hz and fail the
    // tolerance.
    const double w = std::pow (0.3, 0.5 / 1.1);
    ASSERT_TRUE (third.has_value());
    EXPECT_NEAR (*third, 1.0 / (w * 0.5 + (1.0 - w) * 0.6), 1e-4);

    // another source restarts the series; so does an interval beyond the longest
    EXPECT_FALSE (registerTap (state, r, 2, 11'400.0).has_value());
    // 5.6 s after the previous tap, longer than the 5 s limit. This tap is not lost but begins a
    // new series, so the one 250 ms later gives a value.
    EXPECT_FALSE (registerTap (state, r, 2, 17'000.0).has_value());
    EXPECT_TRUE (registerTap (state, r, 2, 17'250.0).has_value());
}

TEST (ControlMath, TapLongestIntervalByUnit)
{
    auto r = rec (filterFreqLow);
    r.tapFactor = 2.0f;
    r.minimum = 1.0f;
    // The expected limits are a fifth above the longest period the range allows: 2 / 1 Hz x 1.2 =
    // 2.4 s here, and 1000 / 1000 x 1.2 = 1.2 s for the time unit below. The test above would
    // reach 12 s that way and expects 5.
    EXPECT_DOUBLE_EQ (tapMaxInterval (r), 2.4);
    r.unitKind = QMXUnitKind::time;
    r.maximum = 1000.0f;
    r.tapFactor = 1000.0f;
    EXPECT_DOUBLE_EQ (tapMaxInterval (r), 1.2);
    r.unitKind = QMXUnitKind::percent;
    EXPECT_DOUBLE_EQ (tapMaxInterval (r), 5.0);
}

TEST (ControlMath, LockFrameTicksAndCornersForTwoSizes)
{
    // 63 x 284 fader whose value area leaves 0 at the sides and 18 above: margin max (18, 0) -> 6
    const QMXRect4 fader { 0.0f, 18.0f, 63.0f, 225.0f };
    EXPECT_FLOAT_EQ (lockFrameMargin (63.0f, 284.0f, fader), 6.0f);
    // a small switch with a 1-pixel inset: clamped up to 3
    const QMXRect4 inset { 1.0f, 1.0f, 38.0f, 23.0f };
    EXPECT_FLOAT_EQ (lockFrameMargin (40.0f, 25.0f, inset), 3.0f);

    struct Case { float w, h; QMXRect4 v; std::size_t lines; };
    // rows = round ((H - 2m) / 2.5), columns likewise; 2 lines per inner tick, 4 angles per corner ring
    const Case cases[] = {
        { 63.0f, 284.0f, fader, 2 * (109 - 1) + 2 * (20 - 1) + 4 * 2 }, // corner rings at 5.5, 3.0
        { 40.0f, 25.0f, inset, 2 * (8 - 1) + 2 * (14 - 1) + 4 * 1 },     // one ring at 2.5
    };
    for (const auto& c : cases)
    {
        const auto lines = lockFramePolylines (c.w, c.h, c.v);
        EXPECT_EQ (lines.size(), c.lines) << c.w << " x " << c.h;
        for (const auto& line : lines)
            for (const auto& p : line)
            {
                EXPECT_GE (p.x, 0.0f);
                EXPECT_LE (p.x, c.w);
                EXPECT_GE (p.y, 0.0f);
                EXPECT_LE (p.y, c.h);
            }
    }
    // the first tick of the small frame sits one row below the margin, on the left edge
    const auto small = lockFramePolylines (40.0f, 25.0f, inset);
    // The height between the margins, 25 - 2 x 3 = 19, is divided evenly over 8 rows, so the real
    // spacing is 2.375 and not the nominal 2.5.
    EXPECT_FLOAT_EQ (small[0][0].y, 19.0f / 8.0f + 3.0f);
    EXPECT_FLOAT_EQ (small[0][1].x, 3.0f);
}

TEST (ControlMath, UIValuesSnapAndFollowCoarseMarks)
{
    const auto freq = rec (filterFreqLow);
    const float n = normaliseParameterValue (filterFreqLow, 140.0f);
    // 140 lies between the coarse marks 125 and 160 and is nearer to 125, by 15 against 20.
    EXPECT_FLOAT_EQ (plainForUIValue (freq, n, 2), 125.0f);
    EXPECT_NEAR (plainForUIValue (freq, n, 0), 140.0f, 0.5f);
    const auto drv = rec (drive);
    // Rounding a small negative number can give -0.0, which compares equal to 0.0, so only the
    // sign bit shows the difference.
    EXPECT_FALSE (std::signbit (plainForUIValue (drv, normaliseParameterValue (drive, -0.2f), 1)));
    // a drag of a whole value area covers the range, and is clamped
    EXPECT_FLOAT_EQ (dragTarget (drv, 0.5f, { 0.0f, -drv.valueArea.height }), 1.0f);
    EXPECT_FLOAT_EQ (dragTarget (drv, 0.5f, { 0.0f, drv.valueArea.height / 4.0f }), 0.25f);
    auto inverted = drv;
    inverted.inverted = 1;
    EXPECT_FLOAT_EQ (dragTarget (inverted, 0.5f, { 0.0f, drv.valueArea.height / 4.0f }), 0.75f);
}
