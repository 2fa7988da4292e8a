#include "dsp/KYRMinPhaseConverter.h"

#include "dsp/KYRDspMath.h"
#include "platform/VectorMath.h"
#include "vector/vKYR_Functions.h"

#include <cmath>

namespace
{
constexpr double kMagnitudeLimitLn = 34.538776394910684; // ln(1e15)

} // namespace

KYRMinPhaseConverter::KYRMinPhaseConverter (const double*, unsigned size, bool linearPhase)
    : mLinearPhase (linearPhase),
      mSize (unsigned (kyrPowerOfTwoAtLeast (size))),
      mHalfSize (mSize / 2),
      mInput (mSize),
      mImag (mSize)
{
    if (! mLinearPhase)
    {
        mSpecRe = KYRArray<double> (mSize);
        mSpecIm = KYRArray<double> (mSize);
        mForward = std::make_unique<vKYR_FFT::Fwd_CtoC> (mSize);
        mRealInverse = std::make_unique<vKYR_FFT::Inv_CtoR<double>> (mSize);
    }
    mInverse = std::make_unique<vKYR_FFT::Inv_CtoC> (mSize);
}

void KYRMinPhaseConverter::convert (double* out, bool inputIsDb)
{
    if (mLinearPhase)
        convertLinearPhase (out, inputIsDb);
    else
        convertMinimumPhase (out, inputIsDb);
}

void KYRMinPhaseConverter::convertFromMagnitude (const double* magnitude, double* out)
{
    vKYR_vClip (magnitude, std::exp (-kMagnitudeLimitLn), std::exp (kMagnitudeLimitLn), mInput.data, mHalfSize);
    convert (out, false);
}

// x[M] repeats the last bin; x[N - k] = x[k] makes the spectrum real and even.
void KYRMinPhaseConverter::extendEven() noexcept
{
    double* x = mInput.data;
    const unsigned m = mHalfSize;
    x[m] = x[m - 1];
    for (unsigned k = 1; k < m; ++k)
        x[mSize - k] = x[k];
}

void KYRMinPhaseConverter::convertMinimumPhase (double* out, bool inputIsDb)
{
    double* x = mInput.data;
    const unsigned n = mSize;
    const unsigned m = mHalfSize;
    auto* simd = vKYR_simd();

    // log magnitude in nepers
    if (inputIsDb)
        vKYR_vMulScalar (x, kKYRDbToNeper, x, m);
    else
        kyr::platform::naturalLog (x, x, m);

    extendEven();

    // real cepstrum
    mInverse->process (x, mImag.data, x, mImag.data);

    // fold the anticausal half onto the causal one
    simd->vMulScalar (x + 1, 2.0, x + 1, m - 1);
    simd->vZero (x + m, n - m);

    // exp of the folded cepstrum's spectrum: the minimum-phase spectrum, e^re (cos im + j sin im)
    double* re = mSpecRe.data;
    double* im = mSpecIm.data;
    mForward->process (x, mImag.data, re, im);
    kyr::platform::exponential (re, re, n);
    kyr::platform::sineCosine (im, im, x, n); // x is free now: it takes the cosine
    simd->vMulInPlace (re, im, n);
    simd->vMulInPlace (x, re, n);

    // packed spectrum: im[0] carries the real Nyquist bin
    im[0] = re[m];
    mRealInverse->process (re, im, out);
}

void KYRMinPhaseConverter::convertLinearPhase (double* out, bool inputIsDb)
{
    double* x = mInput.data;
    const unsigned m = mHalfSize;

    if (inputIsDb)
        vKYR_vDbToAmp (x, x, m);

    extendEven();
    mInverse->process (x, mImag.data, x, mImag.data);

    // circular shift by M: the zero-phase peak moves to tap M
    for (unsigned k = 0; k < m; ++k)
    {
        out[k] = x[m + k];
        out[m + k] = x[k];
    }
}
