#pragma once
// KYRAudioBuffer<T>: the multichannel sample buffer every block processes (T = float or double).
// An owning buffer keeps all channels in one aligned array, each channel starting on the kernel
// alignment; a view borrows a range of another buffer's channels and owns nothing.

#include "vector/KYRArray.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class KYRAudioBuffer
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    KYRAudioBuffer() = default;

    // Owning buffer of numChannels channels, numSamples zeroed samples each.
    KYRAudioBuffer (unsigned numChannels, unsigned numSamples);

    // View on channels [channelRange.first, channelRange.second) of source. The source must outlive the view;
    // writes through the view land in the source.
    KYRAudioBuffer (const KYRAudioBuffer& source, std::pair<unsigned, unsigned> channelRange);

    KYRAudioBuffer (const KYRAudioBuffer& other);

    // An owning source is copied deeply; a view source makes this buffer another view on the same channels.
    KYRAudioBuffer& operator= (const KYRAudioBuffer& other);

    // Moves take the storage (or the view's channels) over without copying or allocating: the channel
    // pointers stay the same, and the source is left empty (no channels, no samples).
    KYRAudioBuffer (KYRAudioBuffer&& other) noexcept;
    KYRAudioBuffer& operator= (KYRAudioBuffer&& other) noexcept;

    // Reallocates (when the size changes) and zeroes every channel. 0 samples leaves empty channels.
    void setSize (unsigned numSamples);

    // Copies the first n samples of each source channel (one source channel feeds all destination channels;
    // otherwise channels pair by index and extra destination channels are left alone).
    template <typename U>
    void copyFrom (const KYRAudioBuffer<U>& source, unsigned n) noexcept;

    // As copyFrom, writing each destination channel from sample destOffset on.
    void copyFrom (const KYRAudioBuffer<double>& source, unsigned n, unsigned destOffset) noexcept
        requires std::is_same_v<T, double>;

    // Moves samples [offset, offset + count) of every channel to [0, count).
    void moveToFront (unsigned offset, unsigned count) noexcept
        requires std::is_same_v<T, double>;

    void updateChannelPointers();

    // A holder (a buffer built with 0 samples, owning nothing) lends its channels from elsewhere: the
    // owner points each channel at memory it owns and sets the sample count before every use.
    void setChannelPointer (unsigned channel, T* data) noexcept { mChannels[channel] = data; }
    void setNumSamples (unsigned numSamples) noexcept { mNumSamples = numSamples; }

    // Stride in elements for numSamples samples when channel starts need alignmentBytes alignment.
    static unsigned strideFor (unsigned numSamples, unsigned alignmentBytes) noexcept;

    unsigned getNumChannels() const noexcept { return mNumChannels; }
    unsigned getNumSamples() const noexcept { return mNumSamples; }
    unsigned getStride() const noexcept { return mStride; }
    // False for a view and for a buffer sized to 0 samples.
    bool ownsStorage() const noexcept { return mStorage.count != 0; }

    T* getWritePointer (unsigned channel) const noexcept { return mChannels[channel]; }
    const T* getReadPointer (unsigned channel) const noexcept { return mChannels[channel]; }
    T* const* getArrayOfWritePointers() const noexcept { return mChannels.data(); }
    const T* const* getArrayOfReadPointers() const noexcept { return mChannels.data(); }

private:
    template <typename U>
    void copyChannels (const KYRAudioBuffer<U>& source, unsigned n, unsigned destOffset) noexcept;

    uint32_t mNumSamples = 0;
    uint32_t mStride = 0;
    uint32_t mNumChannels = 0;
    std::vector<T*> mChannels;
    KYRArray<T> mStorage;
};

extern template class KYRAudioBuffer<float>;
extern template class KYRAudioBuffer<double>;
