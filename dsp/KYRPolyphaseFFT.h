#pragma once
// KYRPolyphaseFFT<T>: the integer converter's long polyphase filters run as FFT overlap-save
// correlations at the lower rate. Up-sampling filters one input stream with every phase (one
// forward transform, one inverse per phase); down-sampling filters each phase's input stream with
// its phase and sums the spectra (one forward transform per phase, one inverse). The stuffed
// zeros and the discarded outputs of the direct form are never computed.

#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <memory>

template <typename T>
class KYRPolyphaseFFT
{
public:
    // phases[r x phaseLength + k] is phase r's tap k; y[m] = sum over k of tap k x x[m + k].
    KYRPolyphaseFFT (const T* phases, unsigned phaseCount, unsigned phaseLength);
    KYRPolyphaseFFT (const KYRPolyphaseFFT&) = delete;
    KYRPolyphaseFFT& operator= (const KYRPolyphaseFFT&) = delete;

    // True when count outputs per phase are cheaper here than by direct correlation.
    bool pays (unsigned count) const noexcept { return count >= mMinCount; }

    // Up-sampling: y[m x phaseCount + r] = sum over k of phase r's tap k x x[m + k], m < count;
    // x holds count + phaseLength - 1 samples.
    void upsample (const T* x, T* y, unsigned count) noexcept;

    // Down-sampling: y[m] = sum over r, k of phase r's tap k x x[(m + k) x phaseCount + r],
    // m < count. Only x[0 .. available - 1] is read; samples beyond count only ever meet zero
    // taps (the phases' padding), so they are taken as zero.
    void downsample (const T* x, unsigned available, T* y, unsigned count) noexcept;

private:
    // Spectrum of the block buffer times phase r's, written to (or added into) mSum; bin 0 holds
    // the real DC and Nyquist values, which the complex kernels leave alone (the filters' bin 0 is
    // zero there and multiplied separately).
    void multiply (unsigned r, bool accumulate) noexcept;

    unsigned mPhaseCount;
    unsigned mPhaseLength;
    unsigned mSize;        // transform length
    unsigned mValid;       // outputs per block
    unsigned mMinCount;
    std::unique_ptr<vKYR_FFT::Fwd_RtoC<T>> mForward;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<T>> mInverse;
    KYRArray<T> mFilterRe, mFilterIm;   // phaseCount spectra of size / 2 bins
    KYRArray<T> mFilterDC, mFilterNyquist;
    KYRArray<T> mBlock, mBlockRe, mBlockIm, mSumRe, mSumIm, mOut;
};

extern template class KYRPolyphaseFFT<float>;
extern template class KYRPolyphaseFFT<double>;
