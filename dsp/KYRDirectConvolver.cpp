/*
 * Filters each channel by summing taps against a linear history that holds the past input followed
 * by the current block. process and pushInput share one sequence: appendInput places the block
 * after the past samples, process alone computes output, and shiftHistory moves the newest samples
 * to the front. A call that appends must also shift, or the next block would overwrite this one.
 */
#include "dsp/KYRDirectConvolver.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

template <typename T>
KYRDirectConvolver<T>::KYRDirectConvolver (unsigned numChannels, unsigned maxBlockSize, unsigned length)
    : mImpulse (length), mHistory (numChannels, maxBlockSize + length), mNumChannels (numChannels),
      mMaxBlockSize (maxBlockSize)
{
}

template <typename T>
void KYRDirectConvolver<T>::process (const KYRAudioBuffer<T>& in, KYRAudioBuffer<T>& out, unsigned n) noexcept
{
    process (in.getArrayOfReadPointers(), in.getNumChannels(), out.getArrayOfWritePointers(), out.getNumChannels(),
             n);
}

template <typename T>
void KYRDirectConvolver<T>::process (const T* const* in, unsigned numIn, T* const* out, unsigned numOut,
                                     unsigned n) noexcept
{
    if (n == 0 || numIn == 0)
        return;
    // The input is copied before any output is written, which is what lets in and out share
    // memory.
    appendInput (in, numIn, n);

    const unsigned length = mImpulse.mLength;
    const unsigned numOutput = std::min ({ numIn, numOut, mNumChannels });
    if (std::is_same_v<T, double> && mImpulse.mIdentity)
    {
        // This path still appends and shifts, so the past is complete when another response is
        // loaded later.
        for (unsigned c = 0; c < numOutput; ++c)
            if (out[c] != in[c])
                std::memmove (out[c], in[c], sizeof (T) * n);
    }
    else
    {
        const unsigned effective = mImpulse.mEffectiveLength;
        // With L = 4 and an effective length of 3, out[0] starts at history index 4 + 1 - 3 = 2
        // and walks the taps backwards: h[2] * taps[2] + h[3] * taps[1] + h[4] * taps[0].
        const T* lastTap = mImpulse.mTaps.data + effective - 1;
        const auto history = [&] (unsigned c) { return mHistory.getReadPointer (c) + length + 1 - effective; };
        // channels in pairs: a small block is too short to keep the multiply-adds busy one channel at a time
        unsigned c = 0;
        for (; c + 1 < numOutput; c += 2)
            vKYR_simd()->vConvPair (history (c), history (c + 1), lastTap, -1, out[c], out[c + 1], n, effective);
        if (c < numOutput)
            vKYR_vConv (history (c), lastTap, -1, out[c], n, effective);
    }
    shiftHistory (n);
}

template <typename T>
void KYRDirectConvolver<T>::pushInput (const T* const* in, unsigned numIn, unsigned n) noexcept
{
    if (n == 0 || numIn == 0)
        return;
    appendInput (in, numIn, n);
    shiftHistory (n);
}

template <typename T>
void KYRDirectConvolver<T>::appendInput (const T* const* in, unsigned numIn, unsigned n) noexcept
{
    const unsigned length = mImpulse.mLength;
    const unsigned count = numIn == 1 ? mNumChannels : std::min (numIn, mNumChannels);
    for (unsigned c = 0; c < count; ++c)
        std::memcpy (mHistory.getWritePointer (c) + length, in[numIn == 1 ? 0 : c], sizeof (T) * n);
}

template <typename T>
void KYRDirectConvolver<T>::clearHistory() noexcept
{
    for (unsigned c = 0; c < mHistory.getNumChannels(); ++c)
        vKYR_simd()->vZero (mHistory.getWritePointer (c), mHistory.getNumSamples());
}

template <typename T>
void KYRDirectConvolver<T>::shiftHistory (unsigned n) noexcept
{
    const unsigned length = mImpulse.mLength;
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        T* h = mHistory.getWritePointer (c);
        // With L = 4 and n = 2, samples 2 to 5 move to 0 to 3. The ranges overlap whenever n < L,
        // hence memmove.
        std::memmove (h, h + n, sizeof (T) * length);
    }
}

template class KYRDirectConvolver<float>;
template class KYRDirectConvolver<double>;
