#include "dsp/KYR6125SatOversampling.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRBiquadDesigner.h"

#include <cmath>

namespace KYR6125DSP
{
int32_t saturationOversamplingFactor (double sampleRate)
{
    const double l = std::log2 (705600.0 / sampleRate);
    if (! (l > 0.0))
        return 1;
    const double e = std::round (l);   // halves away from zero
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
} // namespace KYR6125DSP
