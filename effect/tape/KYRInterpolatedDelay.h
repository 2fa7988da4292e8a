#pragma once
// KYRInterpolatedDelay: multichannel delay line with fractional, per-sample modulated reads, on which
// the wow/flutter engine moves its read position. The ring keeps the newest samples; reads
// interpolate between them with the kernel of an owned KYRInterpolatorOS, whose latency L keeps every
// point a kernel needs at or before the newest sample for any delay >= 0.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRDelay.h"
#include "effect/tape/KYRInterpolatorOS.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

class KYRInterpolatedDelay : public KYRDelay<double>
{
public:
    KYRInterpolatedDelay() = default;
    ~KYRInterpolatedDelay() override = default;

    // capacity: the largest delay, beyond L, that reads will ask for. Returns true once prepared.
    bool setup (int type, unsigned numChannels, unsigned maxBlockSize, unsigned capacity, double sampleRate,
                int oversamplingFactor);

    unsigned getLatency() const noexcept { return mLatency; }
    const KYRInterpolatorOS& getInterpolator() const noexcept { return mInterpolator; }

    // Empties the ring and the pre-filter's memory: the pre-filter is not on any graph's reset list.
    void clear() noexcept override;

    // Through the pre-filter when there is one.
    void write (const KYRAudioBuffer<double>& block, unsigned numSamples) noexcept override;
    bool write (const KYRArray<double>& source, unsigned numSamples) noexcept override;

    // out[i] = the channel's signal L + delays[i] samples before sample i of the last written block
    // (delays[i] >= 0, fractional, within the capacity).
    void readModulated (unsigned channel, const double* delays, double* out, unsigned numSamples) noexcept;
    // numSamples samples from L + delay samples before the last written block's first sample.
    void readSpan (unsigned channel, unsigned delay, double* out, unsigned numSamples) noexcept;

    // The same reads on a channel's stored span: position 0 of source is the oldest stored sample and
    // offset the ring position of the last written block's first sample.
    void readModulated (const double* source, double offset, const double* delays, double* out,
                        unsigned numSamples) noexcept override;
    void readSpan (const double* base, unsigned distance, unsigned delay, double* out,
                   unsigned numSamples) noexcept override;

private:
    // Ring position of the last written block's first sample, counted from the oldest stored sample.
    unsigned blockStart() const noexcept;

    KYRArray<double> mPositions;
    uint32_t mLatency = 0;
    KYRAudioBuffer<double> mPreFilterWork;
    KYRInterpolatorOS mInterpolator;
};
