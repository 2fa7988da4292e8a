#include "dsp/KYRPolyphaseFFT.h"

#include "dsp/KYRSRCKernels.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
unsigned powerOfTwoAtLeast (unsigned v)
{
    unsigned p = 16;
    while (p < v)
        p *= 2;
    return p;
}
} // namespace

template <typename T>
KYRPolyphaseFFT<T>::KYRPolyphaseFFT (const T* phases, unsigned phaseCount, unsigned phaseLength)
    : mPhaseCount (phaseCount),
      mPhaseLength (phaseLength),
      // a block four times the filter keeps the overlap (phaseLength - 1 samples) a small share
      mSize (powerOfTwoAtLeast (4 * (phaseLength - 1))),
      mValid (mSize - phaseLength + 1),
      mForward (std::make_unique<vKYR_FFT::Fwd_RtoC<T>> (mSize)),
      mInverse (std::make_unique<vKYR_FFT::Inv_CtoR<T>> (mSize)),
      mFilterRe (phaseCount * mSize / 2), mFilterIm (phaseCount * mSize / 2),
      mFilterDC (phaseCount), mFilterNyquist (phaseCount),
      // two phases (the common factor 2) get a buffer each, so they are split or merged in one pass
      mBlock (std::min (phaseCount, 2u) * mSize), mBlockRe (mSize / 2), mBlockIm (mSize / 2), mSumRe (mSize / 2),
      mSumIm (mSize / 2), mOut (std::min (phaseCount, 2u) * mSize)
{
    // Correlating with a phase is convolving with it reversed: block output k + phaseLength - 1
    // then depends on block inputs k .. k + phaseLength - 1 only (overlap-save).
    const unsigned bins = mSize / 2;
    for (unsigned r = 0; r < phaseCount; ++r)
    {
        std::fill (mBlock.data, mBlock.data + mSize, T (0));
        for (unsigned k = 0; k < phaseLength; ++k)
            mBlock.data[k] = phases[size_t (r) * phaseLength + phaseLength - 1 - k];
        T* re = mFilterRe.data + size_t (r) * bins;
        T* im = mFilterIm.data + size_t (r) * bins;
        mForward->process (mBlock.data, re, im);
        mFilterDC.data[r] = re[0];
        mFilterNyquist.data[r] = im[0];
        re[0] = im[0] = T (0);
    }

    // direct correlation costs count x phaseCount x phaseLength multiply-adds; a block costs
    // phaseCount + 1 transforms of about size x log2 (size) each
    const double perBlock = double (phaseCount + 1) * double (mSize) * std::log2 (double (mSize));
    mMinCount = unsigned (std::ceil (perBlock / (double (phaseCount) * double (phaseLength))));
}

template <typename T>
void KYRPolyphaseFFT<T>::multiply (unsigned r, bool accumulate) noexcept
{
    const unsigned bins = mSize / 2;
    const T* hr = mFilterRe.data + size_t (r) * bins;
    const T* hi = mFilterIm.data + size_t (r) * bins;
    const T dc = mBlockRe.data[0] * mFilterDC.data[r];
    const T nyquist = mBlockIm.data[0] * mFilterNyquist.data[r];
    if (accumulate)
    {
        vKYR_simd()->vComplexMulAcc (mBlockRe.data, mBlockIm.data, hr, hi, mSumRe.data, mSumIm.data, bins);
        mSumRe.data[0] += dc;
        mSumIm.data[0] += nyquist;
    }
    else
    {
        const KYRSplitComplex<T> x { mBlockRe.data, mBlockIm.data };
        const KYRSplitComplex<T> h { const_cast<T*> (hr), const_cast<T*> (hi) };
        KYRSplitComplex<T> out { mSumRe.data, mSumIm.data };
        vKYR_simd()->vComplexMul (&x, &h, &out, bins);
        mSumRe.data[0] = dc;
        mSumIm.data[0] = nyquist;
    }
}

template <typename T>
void KYRPolyphaseFFT<T>::upsample (const T* x, T* y, unsigned count) noexcept
{
    const unsigned f = mPhaseCount;
    for (unsigned m0 = 0; m0 < count; m0 += mValid)
    {
        const unsigned n = std::min (mValid, count - m0);
        const unsigned used = n + mPhaseLength - 1;
        std::copy_n (x + m0, used, mBlock.data);
        std::fill (mBlock.data + used, mBlock.data + mSize, T (0));
        mForward->process (mBlock.data, mBlockRe.data, mBlockIm.data);
        if (f == 2)
        {
            for (unsigned r = 0; r < 2; ++r)
            {
                multiply (r, false);
                mInverse->process (mSumRe.data, mSumIm.data, mOut.data + r * mSize);
            }
            KYRSRCKernels::interleave2 (mOut.data + mPhaseLength - 1, mOut.data + mSize + mPhaseLength - 1,
                                        y + size_t (m0) * 2, n);
            continue;
        }
        for (unsigned r = 0; r < f; ++r)
        {
            multiply (r, false);
            mInverse->process (mSumRe.data, mSumIm.data, mOut.data);
            vKYR_vCopyStrided (mOut.data + mPhaseLength - 1, 1, y + size_t (m0) * f + r, f, n);
        }
    }
}

template <typename T>
void KYRPolyphaseFFT<T>::downsample (const T* x, unsigned available, T* y, unsigned count) noexcept
{
    const unsigned f = mPhaseCount;
    for (unsigned m0 = 0; m0 < count; m0 += mValid)
    {
        const unsigned n = std::min (mValid, count - m0);
        const unsigned used = n + mPhaseLength - 1;
        // phase r's block holds samples (m0 + t) x f + r below available
        const auto take = [&] (unsigned r) {
            const size_t first = size_t (m0) * f + r;
            return first < available ? std::min (used, unsigned ((available - first + f - 1) / f)) : 0u;
        };
        if (f == 2)
        {
            const unsigned take0 = take (0), take1 = take (1);   // take1 <= take0 <= take1 + 1
            T* even = mBlock.data;
            T* odd = mBlock.data + mSize;
            KYRSRCKernels::deinterleave2 (x + size_t (m0) * 2, even, odd, take1);
            if (take0 > take1)
                even[take1] = x[(size_t (m0) + take1) * 2];
            std::fill (even + take0, even + mSize, T (0));
            std::fill (odd + take1, odd + mSize, T (0));
        }
        for (unsigned r = 0; r < f; ++r)
        {
            T* block = mBlock.data;
            if (f == 2)
                block += r * mSize;
            else
            {
                const unsigned n = take (r);
                vKYR_vCopyStrided (x + size_t (m0) * f + r, f, block, 1, n);
                std::fill (block + n, block + mSize, T (0));
            }
            mForward->process (block, mBlockRe.data, mBlockIm.data);
            multiply (r, r > 0);
        }
        mInverse->process (mSumRe.data, mSumIm.data, mOut.data);
        std::copy_n (mOut.data + mPhaseLength - 1, n, y + m0);
    }
}

template class KYRPolyphaseFFT<float>;
template class KYRPolyphaseFFT<double>;
