#pragma once
// KYRPolyphaseFFT<T>: the integer converter's long polyphase filters run as FFT overlap-save
// correlations at the lower rate. Up-sampling filters one input stream with every phase (one
// forward transform, one inverse per phase); down-sampling filters each phase's input stream with
// its phase and sums the spectra (one forward transform per phase, one inverse). The stuffed
// zeros and the discarded outputs of the direct form are never computed. Transforms run on FFTW's
// interleaved spectrum (no packing) with the 1/N scale folded into the filter spectra, and there are
// transforms of several lengths (2^k and 3 x 2^k), so each call takes the one that covers its length
// most cheaply rather than a fixed power of two that a short call fills only half-way.

#include "dsp/KYRSRCKernels.h"
#include "platform/FourierTransform.h"
#include "vector/KYRArray.h"

#include <memory>
#include <vector>

template <typename T>
class KYRPolyphaseFFT
{
public:
    // phases[r x phaseLength + k] is phase r's tap k; y[m] = sum over k of tap k x x[m + k]. Calls ask
    // for at most maxCount outputs per phase (more still work, in several blocks).
    KYRPolyphaseFFT (const T* phases, unsigned phaseCount, unsigned phaseLength, unsigned maxCount,
                     const KYRSRCKernelTable<T>& kernels);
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

    // The transform lengths available, shortest first.
    std::vector<unsigned> transformLengths() const;

private:
    struct Bank
    {
        unsigned size;    // transform length
        unsigned valid;   // outputs per block
        double blockCost;
        std::unique_ptr<kyr::platform::InterleavedRealFourier<T>> fft;
        KYRArray<T> dup, alt;   // every phase's spectrum divided by size, as the kernels take it
    };
    // The bank that computes count outputs per phase most cheaply, and that cost.
    const Bank& bankFor (unsigned count, double& cost) const noexcept;
    const T* filterDup (const Bank& b, unsigned r) const noexcept { return b.dup.data + size_t (r) * (b.size + 2); }
    const T* filterAlt (const Bank& b, unsigned r) const noexcept { return b.alt.data + size_t (r) * (b.size + 2); }

    unsigned mPhaseCount;
    unsigned mPhaseLength;
    unsigned mMinCount = 0;
    const KYRSRCKernelTable<T>* mKernels;
    std::vector<Bank> mBanks;
    KYRArray<T> mBlock, mSpectrum, mSum, mOut;
};

extern template class KYRPolyphaseFFT<float>;
extern template class KYRPolyphaseFFT<double>;
