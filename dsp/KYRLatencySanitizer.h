#pragma once
// KYRLatencySanitizer<float>: delays a graph's output by a few samples so that the graph's total
// latency becomes a multiple of its oversampling factor.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRDelay.h"

#include <cstdint>
#include <memory>

template <typename T>
class KYRLatencySanitizer : public KYRAudioBaseM
{
public:
    // The delay holds up to factor - 1 samples for setup's channel count and block size.
    KYRLatencySanitizer (const KYRAudioSetupM& setup, unsigned factor);
    ~KYRLatencySanitizer() override = default;

    // Delays the first n samples of every channel by getExtraLatency() samples, in place.
    void process (KYRAudioBuffer<T>& buffer, unsigned n) noexcept;

    void reset() override;

    // extraLatency must be below the factor.
    void setExtraLatency (unsigned extraLatency) noexcept { mExtraLatency = extraLatency; }
    unsigned getExtraLatency() const noexcept { return mExtraLatency; }
    unsigned getFactor() const noexcept { return mFactor; }

protected:
    uint32_t mFactor;
    uint32_t mExtraLatency = 0;
    std::unique_ptr<KYRDelay<T>> mDelay;
};

extern template class KYRLatencySanitizer<float>;
