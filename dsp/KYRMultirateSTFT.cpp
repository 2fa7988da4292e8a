#include "dsp/KYRMultirateSTFT.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRKaiserWindow.h"
#include "platform/VectorMath.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
uint32_t roundUpToPowerOfTwo (unsigned size)
{
    if (size == 0)
        return 0;
    // computed in 64 bits: a size above 2^31 gives 2^32, which wraps to 0 (and is then refused by
    // the transforms) instead of running into undefined behaviour
    return uint32_t (kyrPowerOfTwoAtLeast (size));
}

// Kaiser window of N values in single precision, beta 2.6 pi rounded to float. k (N - 1) - k^2 is
// formed as k (N - 1 - k), the same value without the cancellation near the ends.
void kaiserWindowFloat (float* w, unsigned N)
{
    const float beta = 8.168141f;
    const float scale = beta * (2.0f / float (N - 1));
    const float denominator = besselI0 (beta);
    for (unsigned k = 0; k < N; ++k)
    {
        const float product = float (k) * float (N - 1 - k);
        w[k] = besselI0 (scale * std::sqrt (product)) / denominator;
    }
}
} // namespace

KYRMultirateSTFTSettings::KYRMultirateSTFTSettings (unsigned size, unsigned hop)
    : fftSize (roundUpToPowerOfTwo (size)), hopSize (hop), bandSizes { fftSize }
{
}

template <typename T>
KYRMultirateSTFT<T>::KYRMultirateSTFT (unsigned maxBlockSize, const Settings& settings)
    : mNumBands (settings.numBands),
      mFftSize (settings.fftSize),
      mHopSize (settings.hopSize),
      mBandSizes (settings.bandSizes),
      mMode (settings.mode),
      mWindowKind (settings.windowKind),
      mNormalisation (settings.numBands),
      mFrameOffsets (settings.numBands),
      mWork (settings.fftSize),
      mWork2 (settings.fftSize),
      mFrame (1, settings.fftSize),
      mHopBuffer (1, settings.hopSize)
{
    for (unsigned i = 0; i < mNumBands; ++i)
    {
        const unsigned N = mBandSizes.at (i);
        // the transforms first: they refuse a length that is not a power of two before anything
        // is computed for it
        mForwardFFTs.push_back (std::make_shared<vKYR_FFT::Fwd_RtoC<T>> (N));
        mInverseFFTs.push_back (std::make_shared<vKYR_FFT::Inv_CtoR<T>> (N));

        auto window = std::make_shared<KYRArray<T>> (N);
        if (mWindowKind == 0)
            vKYR_vHannWindow (window->data, N);
        else
            kaiserWindowFloat (window->data, N);

        const T d = T (1) / kyr::platform::sum (window->data, N);
        vKYR_simd()->vMulScalar (window->data, d, window->data, N);
        mWindows.push_back (window);

        const T hop = T (mHopSize);
        switch (mMode)
        {
            case 0: mNormalisation.data[i] = hop / (T (1.5) * d * d); break;
            case 1:
            case 2: mNormalisation.data[i] = hop / d; break;
            case 3: mNormalisation.data[i] = hop; break;
            default: mNormalisation.data[i] = T (0); break;
        }

        mFrameOffsets.data[i] = int (mFftSize - N) / 2;
        mSpectra.push_back (std::make_shared<KYRSpectrum::Cartesian<T>> (1u, N / 2 + 1));
        mBandFrames.emplace_back (1u, mFftSize);
    }

    const unsigned capacity = mFftSize + std::max (maxBlockSize, mFftSize) - mHopSize;
    mInputRing = std::make_unique<KYRCircBufferM<T>> (1u, capacity, false);
    mOutputRing = std::make_unique<KYRCircBufferM<T>> (1u, capacity, false);
    if (mFftSize > mHopSize)
        mInputRing->writeConstant (T (0), mFftSize - mHopSize);
}

template <typename T>
void KYRMultirateSTFT<T>::analyse (const T* frame) noexcept
{
    T* windowed = mFrame.getWritePointer (0);
    for (unsigned i = 0; i < mNumBands; ++i)
    {
        const unsigned N = mBandSizes[i];
        const unsigned half = N / 2;
        const T* source = frame + mFrameOffsets.data[i];

        if (mMode == 0 || mMode == 1)
            vKYR_simd()->vMul (source, mWindows[i]->data, windowed, N);
        else
            std::memcpy (windowed, source, N * sizeof (T));

        T* re = mSpectra[i]->mFirst.getWritePointer (0);
        T* im = mSpectra[i]->mSecond.getWritePointer (0);
        mForwardFFTs[i]->process (windowed, re, im);

        // unpack: the Nyquist value travels from im[0] to its own bin
        re[half] = im[0];
        im[half] = T (0);
        im[0] = T (0);

        vKYR_vDivScalar (re, T (half), re, half + 1);
        vKYR_vDivScalar (im, T (half), im, half + 1);
    }
}

template class KYRMultirateSTFT<float>;
