#pragma once
// KYRMinPhaseConverter: turns a magnitude response on the bins of an N-point FFT (dB or linear) into N
// FIR taps: a minimum-phase response by the real-cepstrum method, or, in linear-phase mode, the
// zero-phase response shifted so that its peak sits at tap N / 2. The compensation filter and the
// magnitude-response equaliser build their FIRs with it. Everything is allocated in the constructor;
// convert() allocates nothing.

#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <cstdint>
#include <memory>

class KYRMinPhaseConverter
{
public:
    // size is rounded up to a power of two. The sample rate (may be null) does not change the results.
    KYRMinPhaseConverter (const double* sampleRate, unsigned size, bool linearPhase);

    KYRMinPhaseConverter (const KYRMinPhaseConverter&) = delete;
    KYRMinPhaseConverter& operator= (const KYRMinPhaseConverter&) = delete;

    // Reads the N / 2 magnitudes of bins 0 .. N/2 - 1 from mInput and writes N taps to out.
    // Linear magnitudes must be positive. Overwrites every work array, mInput included.
    void convert (double* out, bool inputIsDb);

    // Copies N / 2 linear magnitudes into mInput, clipped to [1e-15, 1e15], then converts them.
    void convertFromMagnitude (const double* magnitude, double* out);

    unsigned getSize() const noexcept { return mSize; }
    unsigned getHalfSize() const noexcept { return mHalfSize; }
    bool isLinearPhase() const noexcept { return mLinearPhase; }

    // The owner writes the magnitudes of bins 0 .. N/2 - 1 here (callers in dB clip them to
    // [-300, 300] first); the rest is work space.
    double* getInput() noexcept { return mInput.data; }

private:
    void convertMinimumPhase (double* out, bool inputIsDb);
    void convertLinearPhase (double* out, bool inputIsDb);
    void extendEven() noexcept;

    bool mLinearPhase;
    uint32_t mSize;
    uint32_t mHalfSize;
    KYRArray<double> mInput;
    KYRArray<double> mImag;
    KYRArray<double> mSpecRe;
    KYRArray<double> mSpecIm;
    std::unique_ptr<vKYR_FFT::Fwd_CtoC> mForward;
    std::unique_ptr<vKYR_FFT::Inv_CtoC> mInverse;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<double>> mRealInverse;
};
