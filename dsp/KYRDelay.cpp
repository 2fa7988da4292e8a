/*
 * Delays audio by whole samples: write appends a block to the ring, and the read overloads copy it
 * back from further behind. They all pass through readChannel, which finds where the last written
 * block starts, and readSpan, which steps back from there by the base delay plus the requested
 * one. setup must come first, because the ring pointer is null until then.
 */
#include "dsp/KYRDelay.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <cstring>

template <typename T>
bool KYRDelay<T>::setup (unsigned numChannels, unsigned maxBlockSize, unsigned maxDelay)
{
    mWork = KYRArray<T> (maxBlockSize);
    mRing = std::make_unique<KYRCircBufferM<T>> (numChannels, maxDelay + maxBlockSize, true);
    mPrepared = true;
    return true;
}

template <typename T>
void KYRDelay<T>::clear() noexcept
{
    mRing->clear();
}

template <typename T>
bool KYRDelay<T>::fill (T value) noexcept
{
    return mRing->writeConstant (value, mRing->getCapacity());
}

template <typename T>
bool KYRDelay<T>::write (const KYRArray<T>& source, unsigned n) noexcept
{
    const T* channel = source.data;
    return mRing->write (&channel, 0, n);
}

template <typename T>
void KYRDelay<T>::write (const KYRAudioBuffer<T>& buffer, unsigned n) noexcept
{
    mRing->write (buffer.getArrayOfReadPointers(), 0, n);
}

template <typename T>
void KYRDelay<T>::readChannel (unsigned channel, unsigned delay, T* out, unsigned n) noexcept
{
    const unsigned r = mRing->getReadIndex();
    // With a capacity of 8, R = 6 and L = 2, the unsigned 2 - 6 wraps and adding 8 brings it back
    // to 4, so the block is read at R + 4 = 10, the mirror of index 2.
    const unsigned l = mRing->getLastWriteIndex();
    // R + distance is the start of the block last written, in the upper copy when it lies below R
    const unsigned distance = l > r ? l - r : l - r + mRing->getCapacity();
    readSpan (mRing->getChannel (channel) + r, distance, delay, out, n);
}

template <typename T>
void KYRDelay<T>::read (unsigned delay, T* out, unsigned n) noexcept
{
    readChannel (0, delay, out, n);
}

template <typename T>
void KYRDelay<T>::read (unsigned delay, KYRArray<T>& out, unsigned n) noexcept
{
    readChannel (0, delay, out.data, n);
}

template <typename T>
void KYRDelay<T>::read (const std::vector<unsigned>& delays, KYRAudioBuffer<T>& out, unsigned n) noexcept
{
    for (unsigned c = 0; c < out.getNumChannels(); ++c)
        readChannel (c, delays[c], out.getWritePointer (c), n);
}

template <typename T>
void KYRDelay<T>::read (unsigned delay, KYRAudioBuffer<T>& out, unsigned n) noexcept
{
    for (unsigned c = 0; c < out.getNumChannels(); ++c)
        readChannel (c, delay, out.getWritePointer (c), n);
}

template <typename T>
void KYRDelay<T>::readModulated (const T* source, T offset, const T* delays, T* out, unsigned n) noexcept
{
    // The positions are built in mWork, so n must not exceed the maxBlockSize given to setup. With
    // offset 100, base delay 2 and delays[10] = 3.5, sample 10 gets 10 - 3.5 + 98 = 104.5 and
    // reads source[104].
    T* positions = mWork.data;
    vKYR_vRamp (T (0), T (1), positions, n);
    vKYR_simd()->vSub (positions, delays, positions, n);
    vKYR_vAddScalar (positions, offset - static_cast<T> (mBaseDelay), positions, n);
    vKYR_vGather (source, positions, out, n);
}

template <typename T>
void KYRDelay<T>::readSpan (const T* base, unsigned distance, unsigned delay, T* out, unsigned n) noexcept
{
    // The terms are made signed before subtracting, so a total delay above distance gives a
    // negative offset instead of wrapping to a huge one.
    const T* from = base + (static_cast<std::ptrdiff_t> (distance) - static_cast<std::ptrdiff_t> (mBaseDelay)
                            - static_cast<std::ptrdiff_t> (delay));
    if (n != 0)
        std::memcpy (out, from, n * sizeof (T));
}

template class KYRDelay<float>;
template class KYRDelay<double>;
