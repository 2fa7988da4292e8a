#pragma once
// KYR6102MeterCapture: per-channel record of the gain change a stage applies in one block, for the
// stage meters. The graph starts every block at 1.0; a stage multiplies in its output/input ratio or
// its gain curve, so a stage that does not run leaves 1.0 (no gain change).

#include "dsp/KYRAudioBuffer.h"
#include "vector/KYRArray.h"

#include <cstdint>

class KYR6102MeterCapture
{
public:
    KYR6102MeterCapture (unsigned maxBlockSize, unsigned numChannels);
    KYR6102MeterCapture (const KYR6102MeterCapture&) = delete;
    KYR6102MeterCapture& operator= (const KYR6102MeterCapture&) = delete;

    // When enabled, every channel := 1.0 for n samples.
    void prepare (unsigned n) noexcept;
    // buffer[channel] *= |out| / |in|, both in single precision and raised to at least 1.0000002e-6.
    void captureRatio (const double* out, const double* in, unsigned n, unsigned channel) noexcept;
    // buffer[c] *= gain[c] in single precision; a one-channel gain feeds every channel.
    void multiplyChannels (const KYRAudioBuffer<double>& gain, unsigned n) noexcept;

    bool isEnabled() const noexcept { return mEnabled != 0; }
    void setEnabled (bool enabled) noexcept { mEnabled = enabled ? 1 : 0; }

    KYRArray<float> mA;
    KYRArray<float> mB;
    KYRAudioBuffer<float> mBuffer;
    uint8_t mEnabled = 0;
};
