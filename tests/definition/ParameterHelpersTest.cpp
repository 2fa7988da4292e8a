/*
 * Pins the numeric behaviour of the parameter helpers with literal expected values: choosing a
 * step, rounding and snapping a plain value to it, and mapping between normalised and plain. The
 * checks build on one another: the step tables state which ratio applies, the rounding test
 * applies a step without limits, the snap tests add the clamp, and denormalise-and-snap puts the
 * mapping in front. Many comparisons are exact float equality, so a change in the order of
 * arithmetic or in one constant can fail them even when the printed result looks the same. Loops
 * up to numParameterRanges cover a new table row without being edited.
 */
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// NaN is unequal to itself, so EXPECT_EQ can't confirm it as a result; the tests that expect NaN
// use std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Decides how strictly the ends of a mapping are tested. The curved groups are listed and whatever
// else exists counts as linear, so a new curved group has to be added here or the round trip test
// will demand exact end points from it.
bool isLinearGroup (QMXMappingGroup g)
{
    return g != QMXMappingGroup::frequency && g != QMXMappingGroup::skewedPercent && g != QMXMappingGroup::speedFactor;
}
} // namespace

// GoogleTest finds this printer by argument-dependent lookup, which is why it stands outside the
// unnamed namespace. A failed step comparison then reads as 3/2.
void PrintTo (const QMXStepRatio& r, std::ostream* os) { *os << r.numerator << "/" << r.denominator; }

TEST (ParameterSnap, FineGranularityTable)
{
    struct Case
    {
        unsigned index;
        float plain;
        float expected;
    };
    // Two rows traced: 1234.5 at index 25 has step 10, so 123.45 steps round to 123 and give 1230;
    // 5.55 at index 15 has step 1/10, so 55.5 steps round to 56 and give 5.6. NaN lands on the
    // minimum, an infinity on the limit of its own sign.
    const Case cases[] = {
        { 11, 3.14159f, 3.1f },      // 0.1 dB steps
        { 25, 1234.5f, 1230.0f },    // three significant digits from 1000 on
        { 25, 20123.0f, 20000.0f },  // clamped to the maximum
        { 25, 63.6f, 64.0f },
        { 25, 999.4f, 999.0f },
        { 25, 999.6f, 1000.0f },
        { 25, 1004.0f, 1000.0f },
        { 25, 1006.0f, 1010.0f },
        { 25, 15500.0f, 15500.0f },  // 100 Hz steps from 10000 on
        { 25, 15549.0f, 15500.0f },
        { 15, 5.55f, 5.6f },         // finer below ten
        { 15, 55.5f, 56.0f },        // half away from zero
        { 47, 0.123f, 0.12f },
        { 1, 150.0f, 100.0f },
        { 1, -2.5f, -3.0f },         // half away from zero on the negative side
        { 3, 15.5f, 16.0f },
        { 33, -6.04f, -6.0f },
        { 51, 359.6f, 360.0f },
        { 47, 0.096f, 0.1f },        // rounds up onto the minimum
        // values from hosts and files that are no numbers or far outside the range
        { 1, kNaN, -100.0f },
        { 25, kNaN, 20.0f },
        { 47, kNaN, 0.1f },
        { 1, kInf, 100.0f },
        { 1, -kInf, -100.0f },
        { 25, kInf, 20000.0f },
        { 25, -kInf, 20.0f },
        { 47, 1e30f, 10.0f },
        { 11, -1e30f, -24.0f },
        { 15, 3e9f, 100.0f },
        { 60, -std::numeric_limits<float>::max(), -30.0f },
    };
    // The expected literals are themselves rounded to float, so the snapped result must be the
    // very float that 0.12f denotes; one unit in the last place off fails.
    for (const auto& c : cases)
        EXPECT_EQ (snapParameterValue (c.index, c.plain), c.expected) << "index " << c.index << ", plain " << c.plain;
}

TEST (ParameterSnap, CoarseAndStandardGranularityRoundToTheirSteps)
{
    EXPECT_EQ (snapParameterValue (11, 3.3f, 1), 3.5f);
    EXPECT_EQ (snapParameterValue (11, 4.4f, 2), 3.0f);
    EXPECT_EQ (snapParameterValue (24, 2.0f, 2), 1.5f);
    EXPECT_EQ (snapParameterValue (51, 20.0f, 2), 15.0f);
    EXPECT_EQ (snapParameterValue (47, 0.123f, 2), 0.1f);
}

TEST (ParameterSnap, NeverANegativeZero)
{
    // The skewed mapping gives -0 at the bottom of its range; snapping must turn it into +0.
    ASSERT_TRUE (std::signbit (denormaliseParameterValue (45, 0.0f)));
    // The sign bit is read because -0 and +0 compare equal, so EXPECT_EQ would accept either.
    EXPECT_FALSE (std::signbit (denormaliseAndSnapParameterValue (45, 0.0f)));

    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        // Small negative inputs that can round to zero from below: -0.04 is 0.4 of a 1/10 step and
        // -0.004 is 0.4 of a 1/100 step. The sign of the input must not survive that rounding.
        for (float x : { -0.0f, -0.04f, -0.004f })
        {
            const float snapped = snapParameterValue (i, x);
            // Rows whose range leaves zero out clamp to their minimum instead, such as 20 at index
            // 25, and have no zero to examine.
            if (snapped == 0.0f)
            {
                EXPECT_FALSE (std::signbit (snapped)) << "index " << i << ", plain " << x;
            }
        }
    }
}

TEST (ParameterSnap, DefaultsAndLimitsLieOnTheFineGrid)
{
    // Snapping must leave these three values unchanged. A fine step that doesn't fit a limit would
    // show up here: with a step of 3 and a maximum of 100, 33.33 steps round to 33 and the maximum
    // would come back as 99.
    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        EXPECT_EQ (snapParameterValue (i, parameterDefaultValue (i)), parameterDefaultValue (i)) << "index " << i;
        EXPECT_EQ (snapParameterValue (i, parameterMinimum (i)), parameterMinimum (i)) << "index " << i;
        EXPECT_EQ (snapParameterValue (i, parameterMaximum (i)), parameterMaximum (i)) << "index " << i;
    }
}

TEST (ParameterSnap, DenormaliseAndSnap)
{
    EXPECT_EQ (denormaliseAndSnapParameterValue (3, 0.5f), 16.0f); // 15.5 rounds away from zero
    EXPECT_EQ (denormaliseAndSnapParameterValue (11, 0.5f), 0.0f);
    EXPECT_EQ (denormaliseAndSnapParameterValue (25, 1.0f), 20000.0f);
    EXPECT_EQ (denormaliseAndSnapParameterValue (25, 0.0f), 20.0f);
    EXPECT_EQ (denormaliseAndSnapParameterValue (47, 0.5f), 1.0f);
    // The mapping doesn't clamp, so 1.5 first becomes -100 + 1.5 * 200 = 200 and the snap then
    // brings it down to 100. The two lines below rely on the same final step for NaN and minus
    // infinity.
    EXPECT_EQ (denormaliseAndSnapParameterValue (1, 1.5f), 100.0f);
    EXPECT_EQ (denormaliseAndSnapParameterValue (1, kNaN), -100.0f);
    EXPECT_EQ (denormaliseAndSnapParameterValue (25, -kInf), 20.0f);
}

TEST (ParameterRound, OutOfRangeStaysOnTheStepWithoutClamping)
{
    // 150.4 is beyond the maximum of 100 at index 1 and still becomes 150, where
    // snapParameterValue would answer 100. Callers that need a value inside the range can't use
    // this function alone.
    EXPECT_EQ (roundToParameterStep (1, 150.4f), 150.0f);
    EXPECT_EQ (roundToParameterStep (11, 30.04f), 30.0f);
    // Beyond a 32-bit step count the value is left alone rather than converted undefinedly.
    EXPECT_TRUE (std::isnan (roundToParameterStep (11, kNaN)));
    EXPECT_EQ (roundToParameterStep (11, kInf), kInf);
    EXPECT_EQ (roundToParameterStep (11, 1e30f), 1e30f);
    // 3e38 is close to the largest float, about 3.4e38, so an intermediate multiplication by 10
    // would overflow to infinity.
    EXPECT_TRUE (std::isfinite (roundToParameterStep (25, 3e38f)));
}

TEST (ParameterStep, PerGranularityTable)
{
    struct Case
    {
        unsigned index;
        float plain;
        int granularity;
        QMXStepRatio expected;
    };
    // The finer step goes by magnitude: -9.9 counts as below ten, while 10 itself doesn't. Decade
    // steps go by the signed value, so -5000 gets none and keeps the base step, whereas 1000 steps
    // by 10 and 10000 by 100.
    const Case cases[] = {
        { 11, 0.0f, 0, { 1, 10 } },
        { 11, 0.0f, 1, { 1, 2 } },
        { 11, 0.0f, 2, { 3, 1 } },
        { 11, 0.0f, 5, { 1, 2 } },    // anything but 0 and 2 is standard
        { 11, 0.0f, -1, { 1, 2 } },
        { 24, 0.0f, 2, { 3, 2 } },
        { 1, 0.0f, 0, { 1, 1 } },
        { 1, 0.0f, 2, { 10, 1 } },
        { 51, 0.0f, 2, { 15, 1 } },
        { 15, 5.0f, 0, { 1, 10 } },   // finer below ten, fine granularity only
        { 15, -9.9f, 0, { 1, 10 } },
        { 15, 10.0f, 0, { 1, 1 } },
        { 15, 5.0f, 1, { 1, 1 } },
        { 15, 5.0f, 2, { 10, 1 } },
        { 25, 999.0f, 0, { 1, 1 } },  // decade steps
        { 25, 1000.0f, 0, { 10, 1 } },
        { 25, 9999.0f, 1, { 10, 1 } },
        { 25, 10000.0f, 2, { 100, 1 } },
        { 25, 0.5f, 2, { 1, 1 } },    // a tenth would be finer than the fine step
        { 25, kNaN, 0, { 1, 1 } },     // a NaN decade counts as none
        { 25, -5000.0f, 0, { 1, 1 } },
        { 47, 1.0f, 0, { 1, 100 } },
        { 47, 1.0f, 1, { 1, 100 } },
        { 47, 1.0f, 2, { 1, 10 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameterStep (c.index, c.plain, c.granularity), c.expected)
            << "index " << c.index << ", plain " << c.plain << ", granularity " << c.granularity;

    // The step of a value far out of range stays a usable 32-bit ratio.
    const auto huge = parameterStep (25, kInf, 0);
    // A float that overflowed on its way to an integer could leave zero or a negative number here.
    // The exact size of the numerator is left open on purpose of the range being exceeded.
    EXPECT_GT (huge.numerator, 0);
    EXPECT_EQ (huge.denominator, 1);
}

TEST (ParameterStep, FlagRulesOnFixtureRows)
{
    // Rows whose flags the product table does not combine this way, to pin each rule down.
    QMXParameterRange octave {};
    octave.fineStep = { 1, 100 };
    octave.standardStep = { 1, 1 };
    // Unreduced, to show that a step of one is recognised by its value: at plain 1 the octave rule
    // then gives 2^0, written 1/1.
    octave.coarseStep = { 2, 2 };
    octave.octaveSteps = 1;

    QMXParameterRange tenth {};
    tenth.fineStep = { 1, 100 };
    tenth.standardStep = { 1, 1 };
    tenth.coarseStep = { 1, 1 };
    tenth.tenthStepsBelowOne = 1;

    QMXParameterRange tenthNotFinerThanFine = tenth;
    // A tenth would be finer than this fine step of 1/2, so the rule for values below one must
    // stand back and 0.5 keeps the standard step.
    tenthNotFinerThanFine.fineStep = { 1, 2 };

    QMXParameterRange editing {};
    editing.fineStep = { 1, 1 };
    editing.standardStep = { 1, 1 };
    editing.coarseStep = { 10, 1 };
    // Both flags are set on this row to fix how they combine. At 5000 the fine step stays 1 while
    // the standard step becomes 10; at 5 the ten-fold refinement applies instead.
    editing.decadeStepsForEditing = 1;
    editing.finerBelowTen = 1;

    struct Case
    {
        const QMXParameterRange* range;
        float plain;
        int granularity;
        QMXStepRatio expected;
    };
    // The very small value 1e-30 has a base-two logarithm of about -99.7, but the exponent stops
    // at -30: 2^30 = 1073741824 is the largest power of two a signed 32-bit denominator can hold.
    const Case cases[] = {
        { &octave, 0.3f, 1, { 1, 4 } },  // log2 0.3 = -1.74 -> 2^-2
        { &octave, 5.0f, 1, { 4, 1 } },  // log2 5 = 2.32 -> 2^2
        { &octave, 1.0f, 2, { 1, 1 } },  // 2/2 is exactly 1 too
        { &octave, 5.0f, 0, { 1, 100 } },
        { &octave, 0.0f, 1, { 1, 1 } },  // no octave of 0 or of negative values
        { &octave, -3.0f, 1, { 1, 1 } },
        { &octave, kInf, 1, { 1, 1 } },
        { &octave, 1e-30f, 1, { 1, 1073741824 } },
        { &tenth, 0.5f, 1, { 1, 10 } },
        { &tenth, -0.5f, 2, { 1, 10 } },
        { &tenth, 1.0f, 1, { 1, 1 } },
        { &tenth, 0.5f, 0, { 1, 100 } },
        { &tenthNotFinerThanFine, 0.5f, 1, { 1, 1 } },
        { &editing, 5000.0f, 0, { 1, 1 } }, // no decade scaling at fine granularity
        { &editing, 5000.0f, 1, { 10, 1 } },
        { &editing, 5.0f, 0, { 1, 10 } },   // finer below ten at fine and standard
        { &editing, 5.0f, 1, { 1, 10 } },
        { &editing, 5.0f, 2, { 10, 10 } },  // coarse below its own step: a tenth of 10
        { &editing, 50.0f, 2, { 10, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameterStepForRange (*c.range, c.plain, c.granularity), c.expected)
            << "plain " << c.plain << ", granularity " << c.granularity;
}

TEST (ParameterMapping, RoundTripsAndLimitsOfEveryGroup)
{
    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        const auto group = parameterMappingGroups[i];
        const float lo = parameterMinimum (i);
        const float hi = parameterMaximum (i);
        if (isLinearGroup (group))
        {
            EXPECT_EQ (denormaliseParameterValue (i, 0.0f), lo) << "index " << i;
            EXPECT_EQ (denormaliseParameterValue (i, 1.0f), hi) << "index " << i;
        }
        else
        {
            // The tolerance is relative to the limit: 0.0002 at a minimum of 20. Where the minimum
            // is 0 the tolerance is 0 as well, so that end must be exact.
            EXPECT_NEAR (denormaliseParameterValue (i, 0.0f), lo, lo * 1e-5f) << "index " << i;
            EXPECT_NEAR (denormaliseParameterValue (i, 1.0f), hi, hi * 1e-5f) << "index " << i;
        }
        for (float n : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        {
            const float plain = denormaliseParameterValue (i, n);
            // The absolute value keeps the margin pointing outward for negative limits: -100 is
            // widened to -100.001, whereas lo - lo * 1e-5f would narrow it to -99.999.
            EXPECT_GE (plain, lo - std::fabs (lo) * 1e-5f) << "index " << i << ", normalised " << n;
            EXPECT_LE (plain, hi + std::fabs (hi) * 1e-5f) << "index " << i << ", normalised " << n;
            EXPECT_NEAR (normaliseParameterValue (i, plain), n, 2e-6f) << "index " << i << ", normalised " << n;
        }
    }
}

TEST (ParameterMapping, TellingValues)
{
    struct Case
    {
        unsigned index;
        float normalised;
        float plain;
    };
    // Exact in single precision with the table's constants.
    const Case exact[] = {
        { 25, 0.0f, 20.0f },   { 47, 0.5f, 1.0f },    { 45, 0.5f, 10.0f },  { 57, 1.0f, 100.0f },
        { 3, 0.5f, 15.5f },    { 22, 0.5f, 1.0f },    { 14, 1.0f, 3.0f },   { 1, 0.25f, -50.0f },
        { 51, 0.25f, 90.0f },  { 60, 0.75f, 15.0f },  { 24, 0.25f, -9.0f }, { 11, 0.75f, 12.0f },
    };
    for (const auto& c : exact)
        EXPECT_EQ (denormaliseParameterValue (c.index, c.normalised), c.plain) << "index " << c.index;

    EXPECT_NEAR (denormaliseParameterValue (25, 0.5f), 632.4555f, 1e-3f); // 20 * sqrt 1000
    // The ends of the speed factor are reached only within float rounding, so they get a
    // tolerance, while its middle is exact in the table above.
    EXPECT_NEAR (denormaliseParameterValue (47, 0.0f), 0.1f, 1e-7f);
    EXPECT_NEAR (denormaliseParameterValue (47, 1.0f), 10.0f, 2e-6f);

    EXPECT_EQ (normaliseParameterValue (25, 20.0f), 0.0f);
    EXPECT_EQ (normaliseParameterValue (45, 10.0f), 0.5f);
    EXPECT_EQ (normaliseParameterValue (31, 1.0f), 0.5f);
    // The speed factor's scale constant sits one unit in the last place below 1 / (2 log2 10), so
    // a factor of 1 normalises to just below one half; presets depend on that exact value.
    EXPECT_EQ (normaliseParameterValue (47, 1.0f), std::nextafter (0.5f, 0.0f));
}

TEST (ParameterMapping, UnclampedOutsideTheRange)
{
    EXPECT_EQ (normaliseParameterValue (0, 1.7f), 1.7f);
    EXPECT_EQ (denormaliseParameterValue (16, -0.3f), -0.3f);
    // (300 + 100) / 200 = 2, so a plain value beyond the maximum maps beyond 1.
    EXPECT_EQ (normaliseParameterValue (1, 300.0f), 2.0f);
    // The logarithm of zero is minus infinity and that of a negative number is NaN. Both come back
    // to the caller, who has to clamp beforehand if a usable number is needed.
    EXPECT_EQ (normaliseParameterValue (25, 0.0f), -kInf);
    EXPECT_TRUE (std::isnan (normaliseParameterValue (47, -1.0f)));
}

TEST (ParameterMapping, IndexAboveTheTableGivesZero)
{
    // 62 is the first index past the table and catches an off-by-one comparison; 0xFFFFFFFF is
    // what -1 becomes as unsigned. These helpers answer with zero, unlike a subscript on
    // parameterInfos, which throws.
    for (unsigned index : { 62u, 1000u, 0xFFFFFFFFu })
    {
        EXPECT_EQ (parameterMinimum (index), 0.0f);
        EXPECT_EQ (parameterMaximum (index), 0.0f);
        EXPECT_EQ (parameterDefaultValue (index), 0.0f);
        EXPECT_EQ (normaliseParameterValue (index, 5.0f), 0.0f);
        EXPECT_EQ (denormaliseParameterValue (index, 0.5f), 0.0f);
        EXPECT_EQ (denormaliseAndSnapParameterValue (index, 0.5f), 0.0f);
        EXPECT_EQ (snapParameterValue (index, 5.0f), 0.0f);
    }
}

TEST (ParameterRanges, LimitsAndDefaults)
{
    struct Case
    {
        unsigned index;
        float minimum, maximum, defaultValue;
    };
    const Case cases[] = {
        { 0, 0, 1, 1 },       { 1, -100, 100, 0 },  { 2, 0, 200, 100 },   { 3, 0, 31, 0 },
        { 14, 0, 3, 2 },      { 15, 0, 100, 100 },  { 22, 0, 2, 0 },      { 24, -18, 18, 0 },
        { 25, 20, 20000, 125 }, { 28, 20, 20000, 4000 }, { 33, -18, 18, -6 }, { 38, 20, 20000, 4000 },
        { 45, 0, 100, 0 },    { 47, 0.1f, 10, 1 },  { 51, 0, 360, 0 },    { 55, 0, 100, 100 },
        { 56, 0, 1, 1 },      { 58, 0, 1, 0 },      { 61, -30, 30, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (parameterMinimum (c.index), c.minimum) << "index " << c.index;
        EXPECT_EQ (parameterMaximum (c.index), c.maximum) << "index " << c.index;
        EXPECT_EQ (parameterDefaultValue (c.index), c.defaultValue) << "index " << c.index;
    }
    // Rows are looked up by position, so a row inserted in the wrong place would give one
    // parameter the limits of another.
    for (unsigned i = 0; i < numParameterRanges; ++i)
        EXPECT_EQ (parameterRanges[i].index, static_cast<int32_t> (i));
}

TEST (ParameterRanges, AgreeWithTheParameterRecords)
{
    // The range table and the records are typed separately; every value they share must agree.
    for (unsigned i = 0; i < numParameterRanges; ++i)
    {
        const auto& range = parameterRanges[i];
        const auto& info = parameterInfos[i];
        EXPECT_EQ (range.minimum, info.minValue) << "index " << i;
        EXPECT_EQ (range.maximum, info.maxValue) << "index " << i;
        EXPECT_EQ (range.defaultValue, info.defaultValue) << "index " << i;
        EXPECT_EQ (range.fineStep, info.fineStep) << "index " << i;
        EXPECT_EQ (range.standardStep, info.standardStep) << "index " << i;
        EXPECT_EQ (range.coarseStep, info.coarseStep) << "index " << i;
        EXPECT_EQ (range.finerBelowTen != 0, info.finerBelowTen) << "index " << i;
        EXPECT_EQ (range.rangeDivisor, info.rangeDivisor) << "index " << i;
        // Calling front() on an empty list is undefined, so the test stops here first. Only the
        // first short id has a counterpart in the range table.
        ASSERT_FALSE (info.shortIds.empty()) << "index " << i;
        EXPECT_STREQ (range.shortId, info.shortIds.front()) << "index " << i;
    }
}

TEST (LanguageCode, ByIndex)
{
    // The position in this list is the index, so reordering it changes what an existing index
    // means. The last entry is at 12, which makes 13 the first index to give an empty string.
    const char* expected[] = { "en", "ko", "ja", "pt", "fr", "it", "es", "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none" };
    for (unsigned i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (languageCodeForIndex (i), expected[i]);
    EXPECT_EQ (languageCodeForIndex (13), "");
    EXPECT_EQ (languageCodeForIndex (0xFFFFFFFFu), "");
}
