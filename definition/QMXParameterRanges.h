#pragma once
// The compact per-parameter range table: limits, default and step rules of every host parameter,
// constant-initialised and read by the step and snap helpers and by every DSP graph.

#include "definition/QMXParameterInfo.h"

#include <array>
#include <cstdint>

struct QMXParameterRange
{
    int32_t index;
    float minimum;
    float maximum;
    float defaultValue;
    QMXStepRatio fineStep;
    QMXStepRatio coarseStep;
    QMXStepRatio standardStep;
    uint8_t decadeSteps;            // numerator scaled by the value's decade (three significant digits)
    uint8_t decadeStepsForEditing;  // as decadeSteps, but not at fine granularity
    uint8_t finerBelowTen;          // ten times finer fine step below magnitude 10
    float rangeDivisor;             // > 0 narrows the snapping range; -1 leaves it alone
    const char* shortId;
    uint8_t tenthStepsBelowOne;     // ten times finer standard/coarse step below magnitude 1
    uint8_t octaveSteps;            // a standard/coarse step of exactly 1 becomes a power of two
    uint8_t tenthStepsBelowOneExtra;
};

// Which plain <-> normalised mapping a parameter uses; each index belongs to exactly one group.
enum class QMXMappingGroup : uint8_t
{
    unit,            // 0..1, identity
    bipolarPercent,  // -100..100
    doubleAmount,    // 0..200
    modeList,        // 0..31
    percent,         // 0..100
    gain24,          // -24..24 dB
    fourPositions,   // 0..3
    threePositions,  // 0..2
    trim18,          // -18..18 dB
    frequency,       // 20..20000 Hz, 20 * 1000^n
    skewedPercent,   // 0..100, 12.5 n / (1.125 - n)
    speedFactor,     // 0.1..10, 10^(2n - 1)
    degrees,         // 0..360
    gain30           // -30..30 dB
};

inline constexpr unsigned numParameterRanges = 62;

extern const std::array<QMXParameterRange, numParameterRanges> parameterRanges;
extern const std::array<QMXMappingGroup, numParameterRanges> parameterMappingGroups;
