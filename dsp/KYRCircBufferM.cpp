/*
 * Writes each sample to two places one capacity apart, which lets a reader take a wrapped run as
 * one span. Both write functions go through writeWith, which checks the space, lets discard drop
 * the oldest samples in sliding-window mode, and then moves the indices shared by all channels.
 * The fill never exceeds the capacity.
 */
#include "dsp/KYRCircBufferM.h"

#include <algorithm>
#include <cstring>

template <typename T>
KYRCircBufferM<T>::KYRCircBufferM (unsigned numChannels, unsigned capacity, bool slidingWindow)
    : mNumChannels (numChannels), mCapacity (capacity), mSlidingWindow (slidingWindow)
{
    mStorage.reserve (numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        mStorage.emplace_back (2 * capacity);
    // A sliding window counts as full from the start, so its fill stays at the capacity after
    // every write.
    if (mSlidingWindow)
        mFill = mCapacity;
}

template <typename T>
template <typename CopyFn>
bool KYRCircBufferM<T>::writeWith (unsigned count, CopyFn&& copy) noexcept
{
    // A failed write must leave the window as it was, so test before the sliding window drops anything.
    const unsigned freeSpace = mSlidingWindow ? mCapacity : mCapacity - mFill;
    if (count > freeSpace)
        return false;

    if (mSlidingWindow)
        discard (count);

    const unsigned w = mWriteIndex;
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        T* ring = mStorage[c].data;
        if (w + count < mCapacity)
        {
            copy (c, 0, ring + w, count);
            copy (c, 0, ring + w + mCapacity, count);
        }
        else
        {
            // runs into the upper half, whose lower-half twin is written separately
            const unsigned m = mCapacity - w;
            // With capacity 8, w = 6 and count = 4, m is 2: slots 6 to 9 are written here, then 14
            // and 15, then 0 and 1.
            copy (c, 0, ring + w, count);
            if (m > 0)
                copy (c, 0, ring + w + mCapacity, m);
            if (count > m)
                copy (c, m, ring, count - m);
        }
    }

    // w is below the capacity and count at most equal to it, so one subtraction is enough to wrap.
    mWriteIndex = (w + count < mCapacity) ? w + count : w + count - mCapacity;
    mLastWriteIndex = w;
    mFill += count;
    return true;
}

template <typename T>
bool KYRCircBufferM<T>::write (const T* const* channels, unsigned offset, unsigned count) noexcept
{
    return writeWith (count, [channels, offset] (unsigned c, unsigned from, T* to, unsigned n) {
        if (n != 0)
            std::memcpy (to, channels[c] + offset + from, n * sizeof (T));
    });
}

template <typename T>
bool KYRCircBufferM<T>::writeConstant (T value, unsigned count) noexcept
{
    return writeWith (count, [value] (unsigned, unsigned, T* to, unsigned n) { std::fill_n (to, n, value); });
}

template <typename T>
void KYRCircBufferM<T>::clear() noexcept
{
    mReadIndex = mLastWriteIndex = mWriteIndex = mFill = 0;
    if (mSlidingWindow)
    {
        // The whole window stays readable, so old samples must become silence. Without a sliding
        // window the zero fill already hides them.
        for (auto& channel : mStorage)
            if (channel.count != 0)
                std::memset (static_cast<void*> (channel.data), 0, channel.count * sizeof (T));
        mFill = mCapacity;
    }
}

template <typename T>
void KYRCircBufferM<T>::discard (unsigned count) noexcept
{
    const unsigned k = std::min (count, mFill);
    // This also keeps a ring of capacity 0 away from the modulo below.
    if (k == 0)
        return;
    mReadIndex = (mReadIndex + k) % mCapacity;
    mFill -= k;
}

// The member bodies are visible only here, so other sample types need their own instantiation.
template class KYRCircBufferM<float>;
template class KYRCircBufferM<double>;
