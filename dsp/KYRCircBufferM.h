#pragma once
// KYRCircBufferM<T>: multichannel ring buffer that stores every channel twice in a row, so any run of
// up to capacity samples from any index is one contiguous span. In sliding-window mode it always holds
// the newest capacity samples (it starts full of silence and every write pushes the oldest out).

#include "vector/KYRArray.h"

#include <cstdint>
#include <vector>

template <typename T>
class KYRCircBufferM
{
public:
    KYRCircBufferM (unsigned numChannels, unsigned capacity, bool slidingWindow);

    // Appends count samples of every channel, reading channel c at channels[c] + offset.
    // Returns false and leaves the ring untouched when count exceeds the free space
    // (in sliding-window mode: when count exceeds the capacity).
    bool write (const T* const* channels, unsigned offset, unsigned count) noexcept;
    bool write (const T* const* channels, unsigned count) noexcept { return write (channels, 0, count); }

    bool writeConstant (T value, unsigned count) noexcept;

    void clear() noexcept;

    // Drops up to count of the oldest samples.
    void discard (unsigned count) noexcept;

    unsigned getNumChannels() const noexcept { return mNumChannels; }
    unsigned getCapacity() const noexcept { return mCapacity; }
    bool isSlidingWindow() const noexcept { return mSlidingWindow; }
    unsigned getReadIndex() const noexcept { return mReadIndex; }
    unsigned getLastWriteIndex() const noexcept { return mLastWriteIndex; }
    unsigned getWriteIndex() const noexcept { return mWriteIndex; }
    unsigned getFill() const noexcept { return mFill; }

    // Start of channel c's 2 x capacity samples; the stored samples are [getReadIndex(), + getFill()).
    const T* getChannel (unsigned channel) const noexcept { return mStorage[channel].data; }
    // Writable storage of channel c, for users that keep a slot outside the stored span in a
    // known state (both mirror copies must be written alike).
    T* getWriteChannel (unsigned channel) noexcept { return mStorage[channel].data; }

private:
    template <typename CopyFn>
    bool writeWith (unsigned count, CopyFn&& copy) noexcept;

    uint32_t mNumChannels;
    uint32_t mCapacity;
    bool mSlidingWindow;
    uint32_t mReadIndex = 0;
    uint32_t mLastWriteIndex = 0;
    uint32_t mWriteIndex = 0;
    uint32_t mFill = 0;
    std::vector<KYRArray<T>> mStorage;
};

extern template class KYRCircBufferM<float>;
extern template class KYRCircBufferM<double>;
