#pragma once
// KYRMultirateSTFT<float>: turns one frame of audio into spectra at one or more FFT sizes at once.
// Every band has its own power-of-two transform length, normalised window and Cartesian spectrum
// of N / 2 + 1 bins; all bands look at the same span of signal, centred in the longest frame.
// KYRSingleSTFT is the one-band form the spectrum display reads.
//
// Everything is allocated in the constructor; analyse() allocates nothing and keeps no history.
// The rings, hop buffer, band frames, inverse transforms, overlap-add factors and the callback slot
// are the resynthesis side of the class; analyse() does not use them.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "dsp/KYRSpectrum.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Construction record of the analyser (the same for every sample type).
struct KYRMultirateSTFTSettings
{
    // One band of fftSize = size rounded up to a power of two (1 stays 1, 0 gives 0), hop as given,
    // mode 1 (windowed analysis, hop / window-sum overlap-add factor), Hann window.
    KYRMultirateSTFTSettings (unsigned size, unsigned hop);

    uint32_t numBands = 1;
    uint32_t fftSize = 0;
    uint32_t hopSize = 0;
    std::vector<uint32_t> bandSizes; // transform length of each band; each a power of two <= fftSize
    // 0, 1: the frame is windowed before the transform; 2, 3: it is analysed unwindowed.
    // The mode also picks the overlap-add factor: 0 hop / (1.5 d^2), 1 and 2 hop / d, 3 hop, else 0,
    // with d the reciprocal of the raw window's sum.
    uint32_t mode = 1;
    uint32_t windowKind = 0; // 0: periodic Hann; anything else: Kaiser, beta 2.6 pi
};

template <typename T>
class KYRMultirateSTFT
{
public:
    using Settings = KYRMultirateSTFTSettings;

    // Throws std::runtime_error "vKYR_FFT: FFT length is not a power of two" for a band size that
    // is not a power of two of at least 2. Band sizes must not exceed settings.fftSize.
    KYRMultirateSTFT (unsigned maxBlockSize, const Settings& settings);
    virtual ~KYRMultirateSTFT() = default;

    KYRMultirateSTFT (const KYRMultirateSTFT&) = delete;
    KYRMultirateSTFT& operator= (const KYRMultirateSTFT&) = delete;

    // frame holds mFftSize samples. Afterwards mSpectra[i] holds band i: real[0] = DC,
    // real[N/2] = Nyquist (both with zero imaginary part), every bin divided by N / 2.
    void analyse (const T* frame) noexcept;

    std::function<void()> mCallback; // frame-processing slot of the resynthesis side
    uint32_t mNumBands;
    uint32_t mFftSize;
    uint32_t mHopSize;
    std::vector<uint32_t> mBandSizes;
    uint32_t mMode;
    uint32_t mWindowKind;
    uint32_t mNumChannels = 1;
    KYRArray<T> mNormalisation; // per-band overlap-add factor
    KYRArray<int> mFrameOffsets; // per band (mFftSize - band size) / 2
    std::vector<std::shared_ptr<KYRSpectrum::Cartesian<T>>> mSpectra;
    KYRArray<T> mWork;
    KYRArray<T> mWork2;
    KYRAudioBuffer<T> mFrame; // the windowed frame handed to the transform
    KYRAudioBuffer<T> mHopBuffer;
    std::vector<KYRAudioBuffer<T>> mBandFrames;
    std::vector<std::shared_ptr<KYRArray<T>>> mWindows; // analysis windows, each summing to 1
    std::unique_ptr<KYRCircBufferM<T>> mInputRing;
    std::unique_ptr<KYRCircBufferM<T>> mOutputRing;
    std::vector<std::shared_ptr<vKYR_FFT::Fwd_RtoC<T>>> mForwardFFTs;
    std::vector<std::shared_ptr<vKYR_FFT::Inv_CtoR<T>>> mInverseFFTs;
};

// The single-band analyser of the spectrum display; the analysis is the base class's.
class KYRSingleSTFT : public KYRMultirateSTFT<float>
{
public:
    using KYRMultirateSTFT<float>::KYRMultirateSTFT;
};

extern template class KYRMultirateSTFT<float>;
