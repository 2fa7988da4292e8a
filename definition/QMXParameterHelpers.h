#pragma once
// Per-index parameter arithmetic: limits, defaults, the plain <-> normalised mappings, steps,
// rounding and snapping. Pure functions over constant tables, safe on the audio thread.

#include "definition/QMXParameterRanges.h"

#include <string>

// Limits and default of a parameter; 0 for an index above 61.
float parameterMinimum (unsigned index) noexcept;
float parameterMaximum (unsigned index) noexcept;
float parameterDefaultValue (unsigned index) noexcept;

// The mapping of the parameter's group, unclamped (plain values outside the range map outside
// 0..1, and the logarithmic groups give -inf or NaN at or below 0); 0 for an index above 61.
float normaliseParameterValue (unsigned index, float plain) noexcept;
float denormaliseParameterValue (unsigned index, float normalised) noexcept;

// Granularity 0 is fine (host and stored values), 2 coarse, anything else standard.
QMXStepRatio parameterStepForRange (const QMXParameterRange& range, float plain, int granularity = 0) noexcept;
QMXStepRatio parameterStep (unsigned index, float plain, int granularity = 0) noexcept;

// plain rounded to the nearest multiple of the step (half away from zero). A value whose step
// count does not fit a 32-bit integer (NaN, infinities, far out of range) comes back unchanged.
float roundToParameterStep (unsigned index, float plain, int granularity = 0) noexcept;

// Rounded to the step, then clamped to the range. NaN gives the lower limit; values outside the
// range, infinities included, give the nearest limit. Never a negative zero.
float snapParameterValue (unsigned index, float plain, int granularity = 0) noexcept;
// The same rules for a record of any table (the wow engine keeps a table of its own).
float snapParameterValueForRange (const QMXParameterRange& range, float plain, int granularity = 0) noexcept;

float denormaliseAndSnapParameterValue (unsigned index, float normalised) noexcept;

// "en", "ko", ... "none" for language indexes 0..12; the empty string for any other index.
std::string languageCodeForIndex (unsigned languageIndex);
