#pragma once
// Blocks shared with the sister product's saturation stages: the oversampling bundle that lets a
// nonlinearity run near 705.6 kHz, and the state of a harmonic-distortion generator.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYRDelay.h"
#include "dsp/KYROversampler.h"

#include <cstdint>

namespace KYR6125DSP
{
// Oversampling factor that brings sampleRate near 705.6 kHz: 2^round(log2(705600 / rate)),
// never below 1.
int32_t saturationOversamplingFactor (double sampleRate);

template <typename T>
class SatOversampling;

template <>
class SatOversampling<float>
{
public:
    SatOversampling (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned delayChannels);
    SatOversampling (const SatOversampling&) = delete;
    SatOversampling& operator= (const SatOversampling&) = delete;

    int32_t mFactor;
    KYROversampler mOversampler;
    // Delays the signal that bypasses the oversampler by the oversampler's latency, so the stage's
    // latency stays the same whether or not its oversampled path runs.
    KYRDelay<double> mLatencyDelay;
};

class THD
{
public:
    THD (unsigned maxBlockSize, double sampleRate, unsigned numChannels, float levelDb);
    THD (const THD&) = delete;
    THD& operator= (const THD&) = delete;

    // Channel `channel` of the work buffer := (|high-pass 20 Hz (float(signal))|)^0.70710677 x level gain:
    // a level-compressed picture of the distortion that the meters sum.
    void feed (const double* signal, unsigned channel, unsigned n) noexcept;
    // Filters back to rest, work buffer zeroed.
    void reset() noexcept;
    // The picture only feeds a meter: while nobody reads it, feed does nothing. Enabling again
    // starts from rest.
    void setEnabled (bool enabled) noexcept;
    bool isEnabled() const noexcept { return mEnabled; }

    float mGain;
    KYRAudioBuffer<float> mWork;
    KYRBiquadM<float> mFilter;

private:
    bool mEnabled = true;
};
} // namespace KYR6125DSP
