#pragma once
// One signal through one fixed FIR: a direct FIR for short calls, FFT overlap-add blocks for
// long ones, chosen by a cost threshold worked out when the taps are loaded. Each call is
// self-contained (nothing carries over), which is what the up-sampler's zero-stuffed input needs.

#include "dsp/KYRDspMath.h"
#include "vector/KYRArray.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_FFT.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

template <typename T>
class KYRFFTConvolver
{
public:
    explicit KYRFFTConvolver (unsigned maxTaps)
        : mFFTSize (unsigned (kyrPowerOfTwoAtLeast (2 * std::uint64_t (maxTaps)))),
          mBlockSize (mFFTSize / 2),
          mForward (std::make_unique<vKYR_FFT::Fwd_RtoC<T>> (mFFTSize)),
          mInverse (std::make_unique<vKYR_FFT::Inv_CtoR<T>> (*mForward)), // one engine, both directions
          mTaps (mBlockSize),
          mBlock (mFFTSize),
          mFilterRe (mBlockSize), mFilterIm (mBlockSize),
          mBlockRe (mBlockSize), mBlockIm (mBlockSize),
          mRing (2 * mFFTSize),
          mReadPos (mFFTSize + mBlockSize)
    {
    }

    KYRFFTConvolver (const KYRFFTConvolver&) = delete;
    KYRFFTConvolver& operator= (const KYRFFTConvolver&) = delete;

    // Loads n <= fftSize / 2 taps (not checked) and works out the direct/FFT threshold.
    void setImpulse (const T* taps, unsigned n)
    {
        mTapCount = n;
        std::copy_n (taps, n, mTaps.data);
        mPad = mBlockSize - n;

        vKYR_simd()->vZero (mBlock.data, mFFTSize);
        for (unsigned i = 0; i < n; ++i)
            mBlock.data[i] = taps[n - 1 - i];
        mForward->process (mBlock.data, mFilterRe.data, mFilterIm.data);
        mDCGain = mFilterRe.data[0];
        mNyquistGain = mFilterIm.data[0];
        mFilterRe.data[0] = T (1);
        mFilterIm.data[0] = T (0);
        vKYR_simd()->vZero (mBlock.data, mFFTSize);

        // cost of n multiply-adds per output against the FFT work per block of B outputs
        const T k = std::is_same_v<T, double> ? T (2) : T (1.33);
        const T logB = std::log (T (mBlockSize));
        const T num = k * T (8) * logB * (T (1) - T (2) * T (mBlockSize));
        const T den = T (8) * logB - T (n) * T (0.6931472);
        mThreshold = int32_t (std::round (num / den));
    }

    // out[t] = sum over k < n of taps[k] * src[t + k], t < count; src holds count + n - 1 values.
    void process (const T* src, T* out, unsigned count)
    {
        if (count == 0)
            return;
        if (count < uint32_t (mThreshold))
        {
            vKYR_vConv (src, mTaps.data, 1, out, count, mTapCount);
            return;
        }

        const unsigned b = (count - 1 + mBlockSize + mBlockSize - 1) / mBlockSize;   // ceil
        T* block = mBlock.data;

        // first block: pad zeros, then the first n inputs
        vKYR_simd()->vZero (block, mPad);
        std::copy_n (src, mTapCount, block + mPad);
        processBlock();
        out[0] = mRing.data[mWritePos + mBlockSize - 1];

        unsigned i = 1;
        for (; i + 1 < b; ++i)
        {
            const T* in = src + (size_t (i) * mBlockSize - mPad);
            std::copy_n (in, mBlockSize, block);
            processBlock();
            vKYR_simd()->vAdd (mRing.data + mWritePos, mRing.data + mReadPos,
                               out + size_t (i - 1) * mBlockSize + 1, mBlockSize);
        }

        if (b >= 2)
        {
            const unsigned r = count - 1 + mBlockSize - i * mBlockSize;
            if (r == 0)
                return;
            const T* in = src + (size_t (i) * mBlockSize - mPad);
            std::copy_n (in, r, block);
            vKYR_simd()->vZero (block + r, mBlockSize - r);
            processBlock();
            vKYR_simd()->vAdd (mRing.data + mWritePos, mRing.data + mReadPos,
                               out + size_t (i - 1) * mBlockSize + 1, r);
        }
    }

    unsigned fftSize() const noexcept { return mFFTSize; }
    unsigned tapCount() const noexcept { return mTapCount; }
    int32_t threshold() const noexcept { return mThreshold; }

private:
    void processBlock()
    {
        mReadPos = mWritePos + mBlockSize;
        mWritePos = (mWritePos + mFFTSize) % (2 * mFFTSize);

        mForward->process (mBlock.data, mBlockRe.data, mBlockIm.data);
        mBlockRe.data[0] *= mDCGain;
        mBlockIm.data[0] *= mNyquistGain;
        KYRSplitComplex<T> x { mBlockRe.data, mBlockIm.data };
        const KYRSplitComplex<T> h { mFilterRe.data, mFilterIm.data };
        vKYR_simd()->vComplexMulInPlace (&x, &h, mBlockSize);
        mInverse->process (mBlockRe.data, mBlockIm.data, mRing.data + mWritePos);
    }

    const unsigned mFFTSize;
    const unsigned mBlockSize;
    std::unique_ptr<vKYR_FFT::Fwd_RtoC<T>> mForward;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<T>> mInverse;
    unsigned mTapCount = 0;
    unsigned mPad = 0;
    KYRArray<T> mTaps;
    KYRArray<T> mBlock;          // only the lower half is ever written after set-up
    KYRArray<T> mFilterRe, mFilterIm;
    KYRArray<T> mBlockRe, mBlockIm;
    T mDCGain = T (0), mNyquistGain = T (0);
    int32_t mThreshold = 0;
    KYRArray<T> mRing;
    unsigned mWritePos = 0;
    unsigned mReadPos;
};
