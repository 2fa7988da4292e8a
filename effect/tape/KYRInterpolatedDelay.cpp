/*
 * Feeds blocks into a ring, through a pre-filter when the interpolator has one, and reads them
 * back at fractional delays that may differ from sample to sample. setup has to come first, since
 * it picks the kernel, the latency and the buffers. A read turns delays into ring positions
 * counted from the oldest stored sample, and the interpolator's loop or kernel turns positions
 * into output. Reads refer to the last written block, so write comes before read.
 */
#include "effect/tape/KYRInterpolatedDelay.h"

#include "vector/vKYR_Functions.h"

#include <cstring>

bool KYRInterpolatedDelay::setup (int type, unsigned numChannels, unsigned maxBlockSize, unsigned capacity,
                                  double sampleRate, int oversamplingFactor)
{
    // Runs first because the pre-filter flag it sets decides below whether a work buffer is
    // needed, and because it throws on an unknown type before the ring is set up.
    mInterpolator.configure (type, numChannels, maxBlockSize, sampleRate, oversamplingFactor);
    mLatency = KYRInterpolatorOS::latency (type);
    mPositions = KYRArray<double> (maxBlockSize);
    KYRDelay<double>::setup (numChannels, maxBlockSize, KYRInterpolatorOS::extraRingSpace (type) + capacity);
    mPreFilterWork = mInterpolator.mHasPreFilter != 0 ? KYRAudioBuffer<double> (numChannels, maxBlockSize)
                                                      : KYRAudioBuffer<double>();
    return mPrepared;
}

void KYRInterpolatedDelay::clear() noexcept
{
    KYRDelay<double>::clear();
    // The arrow resets the filter's memory; a dot would destroy the filter.
    if (mInterpolator.mPreFilter)
        mInterpolator.mPreFilter->reset();
}

void KYRInterpolatedDelay::write (const KYRAudioBuffer<double>& block, unsigned numSamples) noexcept
{
    if (mInterpolator.mHasPreFilter == 0)
    {
        KYRDelay<double>::write (block, numSamples);
        return;
    }
    // The block is const and the filter works in place, so it gets a copy.
    mPreFilterWork.copyFrom (block, numSamples);
    mInterpolator.mPreFilter->process (mPreFilterWork, numSamples);
    KYRDelay<double>::write (mPreFilterWork, numSamples);
}

bool KYRInterpolatedDelay::write (const KYRArray<double>& source, unsigned numSamples) noexcept
{
    if (mInterpolator.mHasPreFilter == 0)
        return KYRDelay<double>::write (source, numSamples);
    double* work = mPreFilterWork.getWritePointer (0);
    std::memcpy (work, source.data, numSamples * sizeof (double));
    mInterpolator.mPreFilter->getChannel (0).process (work, numSamples);
    const double* channel = work;
    return mRing->write (&channel, 0, numSamples);
}

unsigned KYRInterpolatedDelay::blockStart() const noexcept
{
    // the ring is always full, so the newest numSamples samples end at capacity
    const unsigned r = mRing->getReadIndex();
    const unsigned l = mRing->getLastWriteIndex();
    // With r = 100, l = 40 and capacity 512 the start is 40 - 100 + 512 = 452.
    return l > r ? l - r : l - r + mRing->getCapacity();
}

void KYRInterpolatedDelay::readModulated (unsigned channel, const double* delays, double* out,
                                          unsigned numSamples) noexcept
{
    readModulated (mRing->getChannel (channel) + mRing->getReadIndex(), double (blockStart()), delays, out,
                   numSamples);
}

void KYRInterpolatedDelay::readModulated (const double* source, double offset, const double* delays, double* out,
                                          unsigned numSamples) noexcept
{
    double* positions = mPositions.data;
    // The loop adds the sample index later, so it is left out here: offset 452, latency 3, no base
    // delay and a delay of 10.25 give 438.75.
    vKYR_vScaleOffset (delays, -1.0, offset - double (mLatency) - double (mBaseDelay), positions, numSamples);
    mInterpolator.mBlockLoop (source, positions, out, numSamples);
}

void KYRInterpolatedDelay::readSpan (unsigned channel, unsigned delay, double* out, unsigned numSamples) noexcept
{
    readSpan (mRing->getChannel (channel) + mRing->getReadIndex(), blockStart(), delay, out, numSamples);
}

void KYRInterpolatedDelay::readSpan (const double* base, unsigned distance, unsigned delay, double* out,
                                     unsigned numSamples) noexcept
{
    const std::ptrdiff_t start = std::ptrdiff_t (distance) - std::ptrdiff_t (mBaseDelay) - std::ptrdiff_t (mLatency)
                                 - std::ptrdiff_t (delay);
    // Without a pre-filter the kernel in use returns a stored sample unchanged at fraction 0, so
    // whole delays can be copied. The optimal-2x kernel does not, so it has to run even here.
    if (mInterpolator.mHasPreFilter == 0)
    {
        if (numSamples != 0)
            std::memcpy (out, base + start, numSamples * sizeof (double));
        return;
    }
    const auto kernel = mInterpolator.mKernel;
    const std::ptrdiff_t before = mInterpolator.mPointsBefore;
    for (unsigned i = 0; i < numSamples; ++i)
        out[i] = kernel (0.0, base + start + std::ptrdiff_t (i) - before);
}
