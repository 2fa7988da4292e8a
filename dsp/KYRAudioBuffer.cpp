/*
 * Manages the memory and channel pointers of multichannel sample buffers, and copies samples
 * between them. Sample access goes through the pointer table, so owning buffers, views and holders
 * are used alike; what differs is whether mStorage has elements. Whenever the storage is replaced,
 * the table has to be rebuilt from it, and assignment and resizing are ordered so that a failed
 * allocation leaves no pointer into released memory.
 */
#include "dsp/KYRAudioBuffer.h"

#include "platform/VectorMath.h"
#include "vector/KYRSIMD.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

template <typename T>
KYRAudioBuffer<T>::KYRAudioBuffer (unsigned numChannels, unsigned numSamples)
    : mNumChannels (numChannels), mChannels (numChannels, nullptr)
{
    setSize (numSamples);
}

// The view copies channel pointers, not samples, and its own storage stays empty. It reports 0
// samples until setNumSamples is called, so callers pass the length themselves. The range is not
// checked: first must not exceed second, and second must not exceed the source's channel count.
template <typename T>
KYRAudioBuffer<T>::KYRAudioBuffer (const KYRAudioBuffer& source, std::pair<unsigned, unsigned> channelRange)
    : mNumSamples (0),
      mStride (source.mStride),
      mNumChannels (channelRange.second - channelRange.first),
      mChannels (source.mChannels.begin() + channelRange.first, source.mChannels.begin() + channelRange.second)
{
}

template <typename T>
KYRAudioBuffer<T>::KYRAudioBuffer (const KYRAudioBuffer& other)
{
    *this = other;
}

template <typename T>
KYRAudioBuffer<T>& KYRAudioBuffer<T>::operator= (const KYRAudioBuffer& other)
{
    if (this == &other)
        return *this;

    try
    {
        // The storage is copied first because the sizes and pointers below must describe it; until
        // it has succeeded they still describe the old contents.
        mStorage = other.mStorage;
    }
    catch (...)
    {
        // the storage is gone: leave an empty buffer rather than pointers into freed memory
        mNumSamples = mStride = mNumChannels = 0;
        mChannels.clear();
        throw;
    }

    mNumSamples = other.mNumSamples;
    mStride = other.mStride;
    mNumChannels = other.mNumChannels;

    // Pointers copied from an owning source would address the source's memory, so they are rebuilt
    // on the new storage. A view has no storage, and sharing its pointers is what makes this
    // buffer a view too.
    if (mStorage.count != 0)
    {
        mChannels.resize (mNumChannels);
        updateChannelPointers();
    }
    else
    {
        mChannels = other.mChannels;
    }
    return *this;
}

template <typename T>
KYRAudioBuffer<T>::KYRAudioBuffer (KYRAudioBuffer&& other) noexcept
    : mNumSamples (std::exchange (other.mNumSamples, 0u)),
      mStride (std::exchange (other.mStride, 0u)),
      mNumChannels (std::exchange (other.mNumChannels, 0u)),
      mChannels (std::move (other.mChannels))
{
    mStorage.swap (other.mStorage);
    other.mChannels.clear();
}

template <typename T>
KYRAudioBuffer<T>& KYRAudioBuffer<T>::operator= (KYRAudioBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    // The old storage is parked here and freed on return. Swapping it straight into the source
    // would leave the source owning memory that its cleared channel table no longer shows.
    KYRArray<T> released;
    released.swap (mStorage);
    mStorage.swap (other.mStorage);
    mChannels = std::move (other.mChannels);
    other.mChannels.clear();
    mNumSamples = std::exchange (other.mNumSamples, 0u);
    mStride = std::exchange (other.mStride, 0u);
    mNumChannels = std::exchange (other.mNumChannels, 0u);
    return *this;
}

template <typename T>
unsigned KYRAudioBuffer<T>::strideFor (unsigned numSamples, unsigned alignmentBytes) noexcept
{
    // For float and 32-byte alignment the step is lcm (32, 4) / 4 = 8 elements, so 100 samples
    // round up to a stride of 104. The least common multiple keeps the step a whole number of
    // elements, and 0 samples give a stride of 0.
    const unsigned step = std::lcm (alignmentBytes, static_cast<unsigned> (sizeof (T))) / sizeof (T);
    return (numSamples + step - 1) / step * step;
}

template <typename T>
void KYRAudioBuffer<T>::setSize (unsigned numSamples)
{
    const unsigned stride = strideFor (numSamples, vKYR_simd()->alignment());
    const unsigned total = mNumChannels * stride;

    // on a failed allocation the storage is already released: keep no pointers into it
    mNumSamples = mStride = 0;
    std::fill (mChannels.begin(), mChannels.end(), nullptr);

    // The channel count stays as it is and only the length changes. Pointers and views taken from
    // this buffer earlier may dangle after this and must be fetched again.
    mStorage = KYRArray<T> (total);
    mStride = stride;
    mNumSamples = numSamples;
    updateChannelPointers();
}

template <typename T>
void KYRAudioBuffer<T>::updateChannelPointers()
{
    mChannels.resize (mNumChannels);
    // A buffer of 0 samples has no storage: its channels are empty rather than an error.
    if (mStride == 0)
    {
        std::fill (mChannels.begin(), mChannels.end(), nullptr);
        return;
    }
    // Channels lie one after another: with a stride of 104, channel 2 starts at element 208.
    for (unsigned c = 0; c < mNumChannels; ++c)
        mChannels[c] = &mStorage.at (c * mStride);
}

template <typename T>
template <typename U>
void KYRAudioBuffer<T>::copyChannels (const KYRAudioBuffer<U>& source, unsigned n, unsigned destOffset) noexcept
{
    const unsigned numSource = source.getNumChannels();
    // A single source channel is repeated into every destination channel. Otherwise the smaller
    // count wins: 2 channels into 6 fill the first two, and 6 into 2 drop the last four.
    const bool broadcast = numSource == 1 && mNumChannels > 1;
    const unsigned numDest = broadcast ? mNumChannels : std::min (numSource, mNumChannels);

    for (unsigned c = 0; c < numDest; ++c)
    {
        const U* in = source.getReadPointer (broadcast ? 0 : c);
        T* out = mChannels[c] + destOffset;
        if constexpr (std::is_same_v<T, U>)
        {
            // Source and destination may be views on the same memory, so identical pointers are
            // skipped and partial overlap is left to memmove. The test on n also keeps the null
            // pointers of empty channels away from memmove.
            if (in != out && n != 0)
                std::memmove (out, in, n * sizeof (T));
        }
        else
        {
            kyr::platform::convert (in, out, n);
        }
    }
}

template <typename T>
template <typename U>
void KYRAudioBuffer<T>::copyFrom (const KYRAudioBuffer<U>& source, unsigned n) noexcept
{
    copyChannels (source, n, 0);
}

template <typename T>
void KYRAudioBuffer<T>::copyFrom (const KYRAudioBuffer<double>& source, unsigned n, unsigned destOffset) noexcept
    requires std::is_same_v<T, double>
{
    copyChannels (source, n, destOffset);
}

// With offset 64 and count 100 the source and destination ranges overlap, hence memmove. Samples
// from count onwards keep their old contents.
template <typename T>
void KYRAudioBuffer<T>::moveToFront (unsigned offset, unsigned count) noexcept
    requires std::is_same_v<T, double>
{
    if (count == 0 || offset == 0)
        return;
    for (unsigned c = 0; c < mNumChannels; ++c)
        std::memmove (mChannels[c], mChannels[c] + offset, count * sizeof (T));
}

template class KYRAudioBuffer<float>;
template class KYRAudioBuffer<double>;

// Instantiating the class does not instantiate its member templates, so each pair of sample types
// needs its own line here.
template void KYRAudioBuffer<float>::copyFrom (const KYRAudioBuffer<float>&, unsigned) noexcept;
template void KYRAudioBuffer<float>::copyFrom (const KYRAudioBuffer<double>&, unsigned) noexcept;
template void KYRAudioBuffer<double>::copyFrom (const KYRAudioBuffer<float>&, unsigned) noexcept;
template void KYRAudioBuffer<double>::copyFrom (const KYRAudioBuffer<double>&, unsigned) noexcept;
