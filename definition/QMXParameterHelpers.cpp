/*
 * Converts parameter values between plain and normalised form and snaps them to a step that can
 * depend on the value itself. A normalised value is first denormalised by its mapping group, then
 * a step is chosen as a fraction, the value is rounded to a multiple of it, and the result is
 * clamped to the range. The functions keep no state; they read constant tables by parameter index,
 * and an index past the table gets a fixed fallback.
 */
#include "definition/QMXParameterHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
bool isValidIndex (unsigned index) noexcept { return index < numParameterRanges; }

double ratioValue (QMXStepRatio r) noexcept
{
    return static_cast<double> (r.numerator) / static_cast<double> (r.denominator);
}

// The numerator times the decade factor of x: 1 up to 999, 10 from 1000, 100 from 10000, ...
// The exponent is capped so that the factor and the product stay inside 32-bit integers.
int32_t scaleByDecade (int32_t numerator, float x) noexcept
{
    // 2500 has a floored logarithm of 3, giving exponent 1 and factor 10. Zero gives minus
    // infinity and a negative x gives NaN, so both end with factor 1.
    float exponent = std::floor (std::log10 (x)) - 2.0f;
    if (! (exponent > 0.0f)) // NaN counts as 0
        exponent = 0.0f;
    exponent = std::min (exponent, 9.0f);
    const auto factor = static_cast<int64_t> (std::round (std::pow (10.0f, exponent)));
    const int64_t scaled = static_cast<int64_t> (numerator) * factor;
    return static_cast<int32_t> (std::clamp<int64_t> (scaled, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

float roundToStep (QMXStepRatio step, float x) noexcept
{
    constexpr float twoPow31 = 2147483648.0f;
    const float steps = static_cast<float> (step.denominator) * x / static_cast<float> (step.numerator);
    if (! (std::fabs (steps) < twoPow31)) // NaN, infinite, or a count beyond 32 bits
        return x;
    const auto k = static_cast<int32_t> (std::round (steps));
    const int64_t product = static_cast<int64_t> (k) * step.numerator;
    if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max())
        return x;
    return static_cast<float> (static_cast<int32_t> (product)) / static_cast<float> (step.denominator);
}
} // namespace

float parameterMinimum (unsigned index) noexcept
{
    return isValidIndex (index) ? parameterRanges[index].minimum : 0.0f;
}

float parameterMaximum (unsigned index) noexcept
{
    return isValidIndex (index) ? parameterRanges[index].maximum : 0.0f;
}

float parameterDefaultValue (unsigned index) noexcept
{
    return isValidIndex (index) ? parameterRanges[index].defaultValue : 0.0f;
}

// The constants are the single-precision values the stored presets and host automation were
// written with; the formulas must stay exactly as they are to round-trip bit for bit.
float normaliseParameterValue (unsigned index, float x) noexcept
{
    if (! isValidIndex (index))
        return 0.0f;

    switch (parameterMappingGroups[index])
    {
        case QMXMappingGroup::unit:           return x;
        case QMXMappingGroup::bipolarPercent: return (x + 100.0f) / 200.0f;
        case QMXMappingGroup::doubleAmount:   return x / 200.0f;
        case QMXMappingGroup::modeList:       return x / 31.0f;
        case QMXMappingGroup::percent:        return x / 100.0f;
        case QMXMappingGroup::gain24:         return (x + 24.0f) / 48.0f;
        case QMXMappingGroup::fourPositions:  return x / 3.0f;
        case QMXMappingGroup::threePositions: return x * 0.5f;
        case QMXMappingGroup::trim18:         return (x + 18.0f) / 36.0f;
        // 2.9957323 is ln 20 and 0.14476483 is 1 / ln 1000, so 20 maps to 0 and 20000 to 1.
        case QMXMappingGroup::frequency:      return (std::log (x) - 2.9957323f) * 0.14476483f;
        // A curve through 0 and 1 that gives low values more travel: 12.5 maps to 0.5625 and 100
        // to 1.
        case QMXMappingGroup::skewedPercent:  return (x * -1.125f) / (-12.5f - x);
        case QMXMappingGroup::speedFactor:    return (std::log2 (x) + 3.321928f) * 0.15051499f;
        case QMXMappingGroup::degrees:        return x / 360.0f;
        case QMXMappingGroup::gain30:         return (x + 30.0f) / 60.0f;
    }
    return 0.0f;
}

// Inverse of normaliseParameterValue, group by group; a change to one formula needs the matching
// change in the other. n is not clamped, so an n outside 0..1 can give a value outside the range.
float denormaliseParameterValue (unsigned index, float n) noexcept
{
    if (! isValidIndex (index))
        return 0.0f;

    switch (parameterMappingGroups[index])
    {
        case QMXMappingGroup::unit:           return n;
        case QMXMappingGroup::bipolarPercent: return n * 200.0f - 100.0f;
        case QMXMappingGroup::doubleAmount:   return n * 200.0f;
        case QMXMappingGroup::modeList:       return n * 31.0f;
        case QMXMappingGroup::percent:        return n * 100.0f;
        case QMXMappingGroup::gain24:         return n * 48.0f - 24.0f;
        case QMXMappingGroup::fourPositions:  return n * 3.0f;
        case QMXMappingGroup::threePositions: return n + n;
        case QMXMappingGroup::trim18:         return n * 36.0f - 18.0f;
        case QMXMappingGroup::frequency:      return std::exp (n * 6.9077554f + 2.9957323f);
        case QMXMappingGroup::skewedPercent:  return (0.0f - n * 12.5f) / (n - 1.125f);
        case QMXMappingGroup::speedFactor:    return std::exp2 (n * 6.643856f - 3.321928f);
        case QMXMappingGroup::degrees:        return n * 360.0f;
        case QMXMappingGroup::gain30:         return n * 60.0f - 30.0f;
    }
    return 0.0f;
}

// Granularity 0 selects the fine step, 2 the coarse one and any other value the standard one; the
// range's flags then adapt it to the size of x.
QMXStepRatio parameterStepForRange (const QMXParameterRange& range, float x, int granularity) noexcept
{
    QMXStepRatio r = granularity == 0   ? range.fineStep
                     : granularity == 2 ? range.coarseStep
                                        : range.standardStep;

    // A ten times finer step, but never finer than the fine step.
    const auto takeTenthIfNotFinerThanFine = [&]
    {
        // With fine step 1/100, a step of 1/1 becomes 1/10; with fine step 1/1 it stays 1/1.
        const QMXStepRatio candidate { r.numerator, r.denominator * 10 };
        if (ratioValue (candidate) >= ratioValue (range.fineStep))
            r = candidate;
    };

    if (range.decadeSteps || range.decadeStepsForEditing)
    {
        // A coarse step larger than x itself would round small values to 0 or a whole step, so it
        // is refined instead of scaled. Fine steps in a decadeStepsForEditing range stay unscaled.
        if (granularity == 2 && std::fabs (static_cast<double> (x)) < ratioValue (range.coarseStep))
            takeTenthIfNotFinerThanFine();
        else if (! (range.decadeStepsForEditing && granularity == 0))
            r.numerator = scaleByDecade (r.numerator, x);

        // Applied on top of the choice above and without comparing with the fine step: 1/10
        // becomes 1/100 at x = 5.
        if (range.finerBelowTen && range.decadeStepsForEditing && granularity != 2 && std::fabs (x) < 10.0f)
            r.denominator *= 10;
        return r;
    }

    if (granularity == 0)
    {
        if (range.finerBelowTen && std::fabs (x) < 10.0f)
            r.denominator *= 10;
        return r;
    }

    // Either tenth flag rules out the octave steps, even when x is 1 or more and the step stays as
    // it is.
    if (range.tenthStepsBelowOne || range.tenthStepsBelowOneExtra)
    {
        if (std::fabs (x) < 1.0f)
            takeTenthIfNotFinerThanFine();
    }
    else if (range.octaveSteps && ratioValue (r) == 1.0)
    {
        // The step becomes the power of two nearest to x on a logarithmic scale: 1000 gives e = 10
        // and step 1024/1, 0.3 gives e = -2 and step 1/4. Rounding x to that step then yields the
        // power of two itself. The cap of 30 keeps the octave inside 32 bits.
        const float e = std::round (std::log2 (x));
        if (std::isfinite (e)) // x <= 0 or NaN has no octave; keep the plain step
        {
            const auto octave = static_cast<int32_t> (std::exp2 (std::min (std::fabs (e), 30.0f)));
            r = e < 0.0f ? QMXStepRatio { 1, octave } : QMXStepRatio { octave, 1 };
        }
    }
    return r;
}

QMXStepRatio parameterStep (unsigned index, float x, int granularity) noexcept
{
    // The fallback step is 1, so roundToParameterStep rounds to whole numbers for such an index,
    // while snapParameterValue returns 0.
    if (! isValidIndex (index))
        return { 1, 1 };
    return parameterStepForRange (parameterRanges[index], x, granularity);
}

// Rounds without clamping, so the result can lie beyond the parameter's limits.
float roundToParameterStep (unsigned index, float x, int granularity) noexcept
{
    return roundToStep (parameterStep (index, x, granularity), x);
}

float snapParameterValueForRange (const QMXParameterRange& range, float x, int granularity) noexcept
{
    float lo = range.minimum;
    float hi = range.maximum;
    if (range.rangeDivisor > 0.0f)
    {
        // The divisor can only narrow the range: -24..24 with divisor 2 becomes -12..12, while a
        // minimum of 20 stays 20 because 10 would be lower.
        lo = std::max (lo, lo / range.rangeDivisor);
        hi = std::min (hi, hi / range.rangeDivisor);
    }
    // std::clamp needs its limits in order, which narrowing or a reversed range could upset.
    const float low = std::min (lo, hi);
    const float high = std::max (lo, hi);

    // Outside the range the rounded value would be clamped to the limit anyway; answering early
    // keeps NaN, infinities and huge values away from the integer step count.
    if (std::isnan (x) || x < low)
        return low;
    if (x > high)
        return high;

    // Rounding can pass a limit that is no multiple of the step: with range 0..10 and step 4, x =
    // 10 rounds to 12 and is clamped back to 10.
    return std::clamp (roundToStep (parameterStepForRange (range, x, granularity), x), low, high);
}

float snapParameterValue (unsigned index, float x, int granularity) noexcept
{
    if (! isValidIndex (index))
        return 0.0f;
    return snapParameterValueForRange (parameterRanges[index], x, granularity);
}

float denormaliseAndSnapParameterValue (unsigned index, float normalised) noexcept
{
    if (! isValidIndex (index))
        return 0.0f;
    // Snapping also brings an out-of-range result back to the nearer limit and turns NaN into the
    // lower one.
    return snapParameterValue (index, denormaliseParameterValue (index, normalised));
}

// The index is the position in the table, so reordering the codes changes the meaning of existing
// indices. 2 gives "ja", 12 gives "none", and 13 or more an empty string.
std::string languageCodeForIndex (unsigned languageIndex)
{
    static constexpr const char* codes[] = { "en", "ko", "ja", "pt",      "fr",      "it",  "es",
                                             "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none" };
    if (languageIndex >= std::size (codes))
        return {};
    return codes[languageIndex];
}
