#include "dsp/KYRMinPhaseConverter.h"

#include "dsp/KYRDspMath.h"
#include "platform/VectorMath.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kMagnitudeLimitLn = 34.538776394910684; // ln(1e15)

} // namespace

KYRMinPhaseConverter::KYRMinPhaseConverter (const double*, unsigned size, bool linearPhase)
    : mLinearPhase (linearPhase),
      mSize (unsigned (kyrPowerOfTwoAtLeast (size))),
      mHalfSize (mSize / 2),
      mInput (mSize),
      mImag (mHalfSize)
{
    if (mLinearPhase)
    {
        mRealInverse = std::make_unique<vKYR_FFT::Inv_CtoR<double>> (mSize);
        return;
    }
    mSpecRe = KYRArray<double> (mHalfSize);
    mSpecIm = KYRArray<double> (mHalfSize);
    // the transforms run one after the other: one engine serves both directions
    mRealForward = std::make_unique<vKYR_FFT::Fwd_RtoC<double>> (mSize);
    mRealInverse = std::make_unique<vKYR_FFT::Inv_CtoR<double>> (*mRealForward);
}

void KYRMinPhaseConverter::convert (double* out, bool inputIsDb)
{
    begin (out, inputIsDb);
    double unlimited = std::numeric_limits<double>::infinity();
    step (unlimited);
}

void KYRMinPhaseConverter::convertFromMagnitude (const double* magnitude, double* out)
{
    vKYR_vClip (magnitude, std::exp (-kMagnitudeLimitLn), std::exp (kMagnitudeLimitLn), mInput.data, mHalfSize);
    convert (out, false);
}

void KYRMinPhaseConverter::begin (double* out, bool inputIsDb) noexcept
{
    mOut = out;
    mInputIsDb = inputIsDb;
    mPosition = 0;
    mStage = Stage::Scale;
}

double KYRMinPhaseConverter::realFftCost() const noexcept
{
    return kCostPerFftUnit * double (mSize) * std::log2 (double (mSize));
}

unsigned KYRMinPhaseConverter::runLength (double budgetLeft, double perElement, unsigned remaining) const noexcept
{
    constexpr unsigned shortest = 256;
    const double fits = budgetLeft / perElement;
    if (fits >= double (remaining))
        return remaining;
    const unsigned whole = fits > 0.0 ? unsigned (fits) / 8 * 8 : 0u;
    return std::min (remaining, std::max (shortest, whole));
}

bool KYRMinPhaseConverter::step (double& left) noexcept
{
    if (mStage != Stage::Done && left <= 0.0)
        return false;
    double* x = mInput.data;
    double* re = mSpecRe.data;
    double* im = mSpecIm.data;
    const unsigned n = mSize;
    const unsigned m = mHalfSize;
    auto* simd = vKYR_simd();
    bool first = true;

    // A piece runs when it fits what is left, or when nothing has run yet in this step.
    auto affords = [&] (double cost) {
        if (! first && cost > left)
            return false;
        first = false;
        left -= cost;
        return true;
    };
    // Runs an element-wise pass over `total` elements in runs; true once it is complete.
    auto inRuns = [&] (unsigned total, double perElement, auto&& pass) {
        while (mPosition < total)
        {
            const unsigned count = runLength (left, perElement, total - mPosition);
            if (! affords (count * perElement))
                return false;
            pass (mPosition, count);
            mPosition += count;
        }
        mPosition = 0;
        return true;
    };

    // Every spectrum here is real and even (the magnitudes) or belongs to a real signal (the folded
    // cepstrum), so real transforms of N points on the packed half spectrum do the work; bin N/2
    // repeats the last given bin.
    while (mStage != Stage::Done)
    {
        switch (mStage)
        {
            case Stage::Scale:
            {
                const bool transcendental = mLinearPhase || ! mInputIsDb;
                const bool complete = inRuns (m, transcendental ? kCostPerTranscendental : kCostPerElement,
                                              [&] (unsigned at, unsigned count) {
                                                  if (mLinearPhase)
                                                  {
                                                      if (mInputIsDb)
                                                          vKYR_vDbToAmp (x + at, x + at, count);
                                                  }
                                                  else if (mInputIsDb) // log magnitude in nepers
                                                      vKYR_vMulScalar (x + at, kKYRDbToNeper, x + at, count);
                                                  else
                                                      kyr::platform::naturalLog (x + at, x + at, count);
                                              });
                if (! complete)
                    return false;
                mStage = Stage::Prepare;
                break;
            }
            case Stage::Prepare:
                if (! affords (kCostPerElement * m))
                    return false;
                simd->vZero (mImag.data, m);
                mImag.data[0] = x[m - 1]; // the Nyquist bin of the packed layout
                mStage = Stage::InverseFft;
                break;
            case Stage::InverseFft:
                if (! affords (realFftCost()))
                    return false;
                // the real cepstrum (minimum phase) or the zero-phase response (linear phase)
                mRealInverse->process (x, mImag.data, x);
                mStage = Stage::Fold;
                break;
            case Stage::Fold:
                if (! affords (kCostPerElement * n))
                    return false;
                if (mLinearPhase)
                {
                    // circular shift by M: the zero-phase peak moves to tap M
                    for (unsigned k = 0; k < m; ++k)
                    {
                        mOut[k] = x[m + k];
                        mOut[m + k] = x[k];
                    }
                    mStage = Stage::Done;
                    break;
                }
                // fold the anticausal half of the cepstrum onto the causal one
                simd->vMulScalar (x + 1, 2.0, x + 1, m - 1);
                simd->vZero (x + m, n - m);
                mStage = Stage::ForwardFft;
                break;
            case Stage::ForwardFft:
                if (! affords (realFftCost()))
                    return false;
                mRealForward->process (x, re, im);
                // the Nyquist bin is real: its exponential is all it needs
                mNyquist = im[0];
                im[0] = 0.0;
                mStage = Stage::Exponential;
                break;
            case Stage::Exponential:
                if (! inRuns (m, kCostPerTranscendental,
                              [&] (unsigned at, unsigned count) { kyr::platform::exponential (re + at, re + at, count); }))
                    return false;
                mStage = Stage::SineCosine;
                break;
            case Stage::SineCosine:
                // the minimum-phase spectrum e^re (cos im + j sin im); x is free now and takes the cosine
                if (! inRuns (m, 2.0 * kCostPerTranscendental, [&] (unsigned at, unsigned count) {
                        kyr::platform::sineCosine (im + at, im + at, x + at, count);
                        simd->vMulInPlace (re + at, im + at, count);
                        simd->vMulInPlace (x + at, re + at, count);
                    }))
                    return false;
                mStage = Stage::RealInverseFft;
                break;
            case Stage::RealInverseFft:
                if (! affords (realFftCost()))
                    return false;
                kyr::platform::exponential (&mNyquist, &im[0], 1);
                mRealInverse->process (re, im, mOut);
                mStage = Stage::Done;
                break;
            case Stage::Done:
                break;
        }
    }
    return true;
}
