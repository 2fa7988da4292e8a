#pragma once
// The tape-mode table: one read-only row per internal tape mode 0..9 with everything that tells one
// tape machine or format from another (gain compensation, pre-stage, response, transfer curve, record
// equaliser, noise levels, wow speed). Built once at library load; readers hold a row by reference.

#include "dsp/KYRBiquadDesigner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KYR6102AnalogTape
{
// A band that was created but never filled: the designer makes no section for it.
inline constexpr KYRBiquadType kTapeEqNoFilter = static_cast<KYRBiquadType> (13);

// One record-equaliser band, handed to the section designer as (rate, frequency, gain, Q, order,
// type, invert).
struct TapeEqBand
{
    double frequencyHz = 0.0;
    double gainDb = 0.0;
    double q = 0.0;
    double order = 0.0;
    KYRBiquadType type = kTapeEqNoFilter;
    uint8_t invert = 0;

    bool operator== (const TapeEqBand&) const = default;
};

struct TapeModeSpec
{
    TapeModeSpec();

    double compensationAtUnity = 1.0;
    double compensationAtFull = 1.0;
    double preStageDepth = 0.0;
    double preStageOffset = 0.0;
    double preStageWander = 0.0;
    const double* response; // 8192 dB entries
    double divisorExponent = 1.0;
    double modulationNoiseDb = -60.0;
    double hissDb = -20.0;
    double outputTrimDb = 0.0;
    double highPassHz = 18.0;
    double highPassOrder = 4.0;
    const double* curve; // 4097 residual entries and a trailing 0
    std::vector<TapeEqBand> bands;
    float wowSpeedFactor = 4.0f;

    bool operator== (const TapeModeSpec&) const = default;
};

inline constexpr std::size_t kNumTapeModes = 10;

// Builds the ten rows (the square roots of rows 6-9 are taken here).
std::array<TapeModeSpec, kNumTapeModes> initTapeModeSpecs();

// The row of internal mode m; a mode outside 0..9 throws std::out_of_range.
const TapeModeSpec& tapeModeSpec (std::size_t mode);
} // namespace KYR6102AnalogTape
