/*
 * Sizes the filter states and coefficient rows, five values per section, for a fixed number of
 * channels and sections, and clears them. The resets touch filter memory only and leave the
 * designs alone.
 */
#include "dsp/KYRBiquadBank.h"

KYRBiquadBank::KYRBiquadBank (unsigned maxSections, unsigned numChannels)
    : mCascades (numChannels, vKYR_biquad::Vectorized<double> (maxSections)),
      mScalarCascades (numChannels, vKYR_biquad::Scalar<double> (maxSections)),
      mCoefficients (5 * maxSections),
      mCoefficientCount (maxSections),
      mPreviousCoefficients (5 * maxSections),
      mPreviousCoefficientCount (maxSections),
      mInterpolatedCoefficients (5 * maxSections),
      mInterpolatedCoefficientCount (maxSections),
      mNumChannels (numChannels),
      mMaxSections (maxSections)
{
}

void KYRBiquadBank::clearSections()
{
    // Every row becomes identity although only one is counted, so no coefficients of the old
    // design stay behind it.
    for (unsigned k = 0; k < mMaxSections; ++k)
    {
        double* row = mCoefficients.data + 5 * k;
        row[0] = 1.0;
        row[1] = row[2] = row[3] = row[4] = 0.0;
    }
    mCoefficientCount = 1;
}

void KYRBiquadBank::reset()
{
    for (auto& c : mCascades)
        c.reset();
    resetScalarCascades();
}

void KYRBiquadBank::resetScalarCascades()
{
    for (auto& c : mScalarCascades)
        c.reset();
}
