#pragma once
// KYRDelay<T>: multichannel integer-sample delay line over a sliding-window ring. A block is written,
// then read back delayed (one delay for all channels, one per channel, or per-sample positions).
// The reads are virtual so an interpolating delay can replace them.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class KYRDelay
{
public:
    KYRDelay() = default;
    KYRDelay (const KYRDelay&) = delete;
    KYRDelay& operator= (const KYRDelay&) = delete;

    // Sizes the ring for maxDelay + maxBlockSize samples per channel; replaces any previous ring.
    bool setup (unsigned numChannels, unsigned maxBlockSize, unsigned maxDelay);

    // Back to a full window of zeros.
    virtual void clear() noexcept;
    // Fills the whole window with value.
    virtual bool fill (T value) noexcept;

    virtual ~KYRDelay() = default;

    // Channel 0 of a one-channel delay.
    virtual bool write (const KYRArray<T>& source, unsigned n) noexcept;
    // The first n samples of the buffer's first getNumChannels() channels.
    virtual void write (const KYRAudioBuffer<T>& buffer, unsigned n) noexcept;

    // Reads n samples delayed by getBaseDelay() + delay. n must be the count of the preceding write.
    virtual void read (unsigned delay, T* out, unsigned n) noexcept;
    virtual void read (unsigned delay, KYRArray<T>& out, unsigned n) noexcept;
    virtual void read (const std::vector<unsigned>& delays, KYRAudioBuffer<T>& out, unsigned n) noexcept;
    virtual void read (unsigned delay, KYRAudioBuffer<T>& out, unsigned n) noexcept;

    // out[i] = source[trunc(i - delays[i] + offset - base delay)]; the caller keeps every position inside source.
    virtual void readModulated (const T* source, T offset, const T* delays, T* out, unsigned n) noexcept;

    // Copies n samples from base + distance - base delay - delay.
    virtual void readSpan (const T* base, unsigned distance, unsigned delay, T* out, unsigned n) noexcept;

    void setBaseDelay (unsigned samples) noexcept { mBaseDelay = samples; }
    unsigned getBaseDelay() const noexcept { return mBaseDelay; }
    bool isPrepared() const noexcept { return mPrepared; }
    unsigned getNumChannels() const noexcept { return mRing ? mRing->getNumChannels() : 0; }
    const KYRCircBufferM<T>* getRing() const noexcept { return mRing.get(); }

protected:
    // Reads channel c of the ring into out with the given delay.
    void readChannel (unsigned channel, unsigned delay, T* out, unsigned n) noexcept;

    uint32_t mBaseDelay = 0;
    std::unique_ptr<KYRCircBufferM<T>> mRing;
    KYRArray<T> mWork;
    bool mPrepared = false;
};

extern template class KYRDelay<float>;
extern template class KYRDelay<double>;
