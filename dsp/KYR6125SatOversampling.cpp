/*
 * Picks the power-of-two factor for a saturation stage and matches its bypass path to it, and
 * prepares a distortion signal for metering. The factor is settled first and sizes the
 * oversampler, whose latency then sets the length of the bypass delay. The metering part converts
 * each channel to float in its own work buffer and filters, rectifies and compresses it there, so
 * the caller's signal is never altered.
 */
#include "dsp/KYR6125SatOversampling.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRBiquadDesigner.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <cmath>

namespace KYR6125DSP
{
int32_t saturationOversamplingFactor (double sampleRate)
{
    const double l = std::log2 (705600.0 / sampleRate);
    // Rates of 705600 and above give a logarithm of 0 or less; the negated test sends NaN here
    // too.
    if (! (l > 0.0))
        return 1;
    // 48000 gives log2 (14.7) = 3.88, rounded to 4, so the factor is 16; 96000 gives 2.88, so 8.
    const double e = std::round (l);   // halves away from zero
    // The cap of 30 keeps the shift within int32_t, even at a rate of 0, where the logarithm is
    // infinite.
    return std::max<int32_t> (1, int32_t (1) << int (std::min (e, 30.0)));
}

SatOversampling<float>::SatOversampling (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                         unsigned delayChannels)
    : mFactor (saturationOversamplingFactor (sampleRate)),
      mOversampler (maxBlockSize, sampleRate, numChannels, unsigned (mFactor))
{
    const unsigned latency = unsigned (mOversampler.latency);
    mLatencyDelay.setup (delayChannels, maxBlockSize, latency);
    mLatencyDelay.setBaseDelay (latency);
}

THD::THD (unsigned maxBlockSize, double sampleRate, unsigned numChannels, float levelDb)
    : mGain (std::exp (levelDb * float (kKYRDbToNeper))),
      mWork (numChannels, maxBlockSize),
      mFilter (numChannels, 1, maxBlockSize, sampleRate, false)
{
    mFilter.setFilter (20.0, 0.0, 0.7071067811865476, 2.0, kKYRBiquadButterworthHighPass);
}

void THD::feed (const double* signal, unsigned channel, unsigned n) noexcept
{
    if (! mEnabled)
        return;
    float* t = mWork.getWritePointer (channel);
    for (unsigned i = 0; i < n; ++i)
        t[i] = static_cast<float> (signal[i]);
    mFilter.getChannel (channel).process (t, n);
    vKYR_simd()->vAbs (t, t, n);
    vKYR_vPow (t, 0.70710677f, t, n);
    vKYR_vMulScalar (t, mGain, t, n);
}

void THD::setEnabled (bool enabled) noexcept
{
    if (enabled && ! mEnabled)
        reset();
    mEnabled = enabled;
}

void THD::reset() noexcept
{
    mFilter.reset();
    for (unsigned c = 0; c < mWork.getNumChannels(); ++c)
        vKYR_vFill (mWork.getWritePointer (c), 0.0f, mWork.getNumSamples());
}
} // namespace KYR6125DSP
