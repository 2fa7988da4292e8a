/*
 * Sizes the float buffers around the rate converters and holds the delay and reset steps that stay
 * outside the templated process.
 */
#include "effect/tube/KYR6102TubeOversampledShaper.h"

// mUp and mDown take their capacities from the converters inside mSat, so mSat must stay declared
// before them.
KYR6102TubeOversampledShaper::KYR6102TubeOversampledShaper (unsigned maxBlockSize, double sampleRate,
                                                            unsigned numChannels, unsigned delayChannels)
    : mSat (maxBlockSize, sampleRate, numChannels, delayChannels),
      mIn (numChannels, maxBlockSize),
      mUp (numChannels, mSat.mOversampler.up.getDestCapacity()),
      mDown (numChannels, mSat.mOversampler.down.getDestCapacity())
{
}

void KYR6102TubeOversampledShaper::delay (KYRAudioBuffer<double>& x, unsigned n) noexcept
{
    mSat.mLatencyDelay.write (x, n);
    mSat.mLatencyDelay.read (0u, x, n);
}

void KYR6102TubeOversampledShaper::reset() noexcept
{
    mSat.mOversampler.up.reset (0.0f);
    mSat.mOversampler.down.reset (0.0f);
}
