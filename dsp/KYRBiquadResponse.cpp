/*
 * Computes magnitude curves of biquad cascades on a fixed frequency grid. The constructor
 * tabulates the cosines and sines once; the design methods fill mSections through the shared
 * designer and pass them to evaluate, which multiplies the section magnitudes. With no sections
 * the output is left untouched, so mLastSectionCount tells whether the latest design produced a
 * curve.
 */
#include "dsp/KYRBiquadResponse.h"

#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

KYRBiquadResponse::KYRBiquadResponse (const double* frequencies, unsigned count, double sampleRate,
                                      unsigned maxSections)
    : mCount (count),
      mSampleRate (sampleRate),
      mCosW (count),
      mCos2W (count),
      mSinW (count),
      mSin2W (count),
      mScratch (count),
      mMaxSections (maxSections),
      mSections (maxSections)
{
    // A 0 Hz point is evaluated at 0.1 Hz, so a high-pass gives a tiny value there instead of an
    // exact zero. mScratch is only borrowed for this.
    vKYR_vLowerBound (frequencies, 0.1, mScratch.data, count);
    for (unsigned k = 0; k < count; ++k)
    {
        const double w = 2.0 * std::numbers::pi * mScratch.data[k] / sampleRate;
        mCosW.data[k] = std::cos (w);
        mSinW.data[k] = std::sin (w);
        mCos2W.data[k] = std::cos (2.0 * w);
        mSin2W.data[k] = std::sin (2.0 * w);
    }
}

void KYRBiquadResponse::evaluate (double* out, const KYRBiquadSection* sections, unsigned numSections) const noexcept
{
    for (unsigned s = 0; s < numSections; ++s)
    {
        const double* b = sections[s].b;
        const double* a = sections[s].a;
        for (unsigned k = 0; k < mCount; ++k)
        {
            const double c1 = mCosW.data[k], c2 = mCos2W.data[k], s1 = mSinW.data[k], s2 = mSin2W.data[k];
            const double nRe = b[0] + b[1] * c1 + b[2] * c2;
            // The sines carry the opposite sign in the true response, but squaring removes it.
            // Keeping a[0] in the denominator makes normalising unnecessary.
            const double nIm = b[1] * s1 + b[2] * s2;
            const double dRe = a[0] + a[1] * c1 + a[2] * c2;
            const double dIm = a[1] * s1 + a[2] * s2;
            const double ratio = std::sqrt (nRe * nRe + nIm * nIm) / std::sqrt (dRe * dRe + dIm * dIm);
            out[k] = s == 0 ? ratio : out[k] * ratio;
        }
    }
}

void KYRBiquadResponse::designAndEvaluate (double* out, double frequency, double gain, double q, unsigned order,
                                           KYRBiquadType type)
{
    mLastSectionCount = designBiquadSections (mSections, mSampleRate, frequency, gain, q, double (order), type, false);
    evaluate (out, mSections.data(), mLastSectionCount);
}

void KYRBiquadResponse::evaluateFractional (double* out, double frequency, double gain, double q, double order,
                                            KYRBiquadType type)
{
    // no design exists for a negative order (nor for NaN); the cast below needs a non-negative value
    if (! (order >= 0.0) || order > 4294967295.0)
    {
        mLastSectionCount = 0;
        return;
    }
    designAndEvaluate (out, frequency, gain, q, unsigned (std::floor (order)), type);
    // Order 2.25 evaluates orders 2 and 3 and blends them with phi = 0.25; a whole order skips the
    // second design.
    const double phi = order - std::trunc (order);
    if (phi != 0.0)
    {
        designAndEvaluate (mScratch.data, frequency, gain, q, unsigned (std::ceil (order)), type);
        // a ceiling design that does not fit leaves the scratch curve stale: keep the floor curve then
        if (mLastSectionCount != 0)
            vKYR_vMix (mScratch.data, out, phi, out, mCount);
    }
}
