#pragma once
// KYRMinPhaseConverter: turns a magnitude response on the bins of an N-point FFT (dB or linear) into N
// FIR taps: a minimum-phase response by the real-cepstrum method, or, in linear-phase mode, the
// zero-phase response shifted so that its peak sits at tap N / 2. The compensation filter and the
// magnitude-response equaliser build their FIRs with it. Everything is allocated in the constructor;
// convert() allocates nothing. A conversion can also run in bounded pieces (begin, then step until it
// reports done), so that an owner on the audio thread can spread it over several blocks; the pieces do
// exactly the arithmetic of convert(), so the taps are the same.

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

    // Starts a conversion of mInput into out (which must stay valid until it is done).
    void begin (double* out, bool inputIsDb) noexcept;
    // Does the next pieces of a begun conversion worth about `budget` cost units, and takes their cost
    // off budget (an infinite budget finishes it). At least one piece runs when budget is positive. An
    // FFT is one piece; element-wise passes are cut into runs. Returns true once out holds the taps
    // (also when nothing was begun).
    bool step (double& budget) noexcept;
    bool isConverting() const noexcept { return mStage != Stage::Done; }

    // Rough cost of one piece in the units of step's budget (about a nanosecond each on a current
    // desktop core): per element of an arithmetic pass, of a transcendental pass, and per N log2 N of
    // a real FFT.
    static constexpr double kCostPerElement = 0.5;
    static constexpr double kCostPerTranscendental = 12.0;
    static constexpr double kCostPerFftUnit = 0.4;

    // Copies N / 2 linear magnitudes into mInput, clipped to [1e-15, 1e15], then converts them.
    void convertFromMagnitude (const double* magnitude, double* out);

    unsigned getSize() const noexcept { return mSize; }
    unsigned getHalfSize() const noexcept { return mHalfSize; }
    bool isLinearPhase() const noexcept { return mLinearPhase; }

    // The owner writes the magnitudes of bins 0 .. N/2 - 1 here (callers in dB clip them to
    // [-300, 300] first); the rest is work space.
    double* getInput() noexcept { return mInput.data; }

private:
    enum class Stage : uint8_t
    {
        Scale,          // dB to nepers (minimum phase) or to amplitude (linear phase), or ln, in runs
        Prepare,        // the imaginary half of the packed magnitude spectrum
        InverseFft,     // the real cepstrum (minimum phase) or the zero-phase response (linear phase)
        Fold,           // minimum phase: fold the cepstrum; linear phase: shift into out
        ForwardFft,
        Exponential,    // in runs
        SineCosine,     // in runs, with the products that form the spectrum
        RealInverseFft,
        Done
    };

    double realFftCost() const noexcept;
    // Elements of an element-wise pass of cost `perElement` that fit the budget left (at least 256).
    unsigned runLength (double budgetLeft, double perElement, unsigned remaining) const noexcept;

    bool mLinearPhase;
    uint32_t mSize;
    uint32_t mHalfSize;
    KYRArray<double> mInput;
    KYRArray<double> mImag; // imaginary half of the packed magnitude spectrum
    KYRArray<double> mSpecRe;
    KYRArray<double> mSpecIm;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<double>> mRealInverse;
    std::unique_ptr<vKYR_FFT::Fwd_RtoC<double>> mRealForward;
    double mNyquist = 0.0;

    Stage mStage = Stage::Done;
    bool mInputIsDb = true;
    uint32_t mPosition = 0; // progress of a pass done in runs
    double* mOut = nullptr;
};
