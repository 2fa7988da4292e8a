#pragma once
// KYR6102TubeOversampledShaper: runs the tube's table lookups near 705.6 kHz. The shaper inputs (a
// double buffer whose channels pair up with lookup tables) are converted to float, up-sampled, looked
// up channel by channel, down-sampled and converted back, so the tables' harmonics do not alias.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioBuffer.h"

#include <utility>

class KYR6102TubeOversampledShaper
{
public:
    // numChannels: channels of the shaper buffer (two per audio channel); delayChannels: audio channels
    // that bypass the lookups through the latency delay.
    KYR6102TubeOversampledShaper (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                  unsigned delayChannels);

    // lookup (channel, float* data, count) shapes one channel at the high rate in place.
    template <typename Lookup>
    void process (KYRAudioBuffer<double>& io, unsigned n, Lookup&& lookup) noexcept
    {
        mIn.copyFrom (io, n);
        unsigned upCount = 0, downCount = 0;
        mSat.mOversampler.up.processSrc (mIn, n, mUp, &upCount);
        for (unsigned c = 0; c < mUp.getNumChannels(); ++c)
            lookup (c, mUp.getWritePointer (c), upCount);
        mSat.mOversampler.down.processSrc (mUp, upCount, mDown, &downCount);
        io.copyFrom (mDown, n);
    }

    // The bypassing signal through the latency delay, in place.
    void delay (KYRAudioBuffer<double>& x, unsigned n) noexcept;

    // Converters primed with silence again; the latency delay keeps its contents.
    void reset() noexcept;
    // The latency delay back to silence.
    void clearDelay() noexcept { mSat.mLatencyDelay.clear(); }

    int getLatency() const noexcept { return mSat.mOversampler.latency; }
    int getFactor() const noexcept { return mSat.mFactor; }

private:
    KYR6125DSP::SatOversampling<float> mSat;
    KYRAudioBuffer<float> mIn;
    KYRAudioBuffer<float> mUp;
    KYRAudioBuffer<float> mDown;
};
