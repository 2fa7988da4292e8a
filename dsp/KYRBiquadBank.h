#pragma once
// KYRBiquadBank: one set of filter states of the smoothed biquad, one cascade pair per channel: a
// block cascade for settled stretches and a per-sample cascade for stretches where the design moves,
// with the latest design, the one before it and the rows interpolated between them.

#include "dsp/KYRBiquadDesigner.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_biquad.h"

#include <cstdint>
#include <vector>

class KYRBiquadBank
{
public:
    KYRBiquadBank (unsigned maxSections, unsigned numChannels);

    // The latest design becomes one identity row.
    void clearSections();
    // Clears the filter memory of every channel's two cascades.
    void reset();
    // Clears the filter memory of the per-sample cascades only.
    void resetScalarCascades();

    std::vector<vKYR_biquad::Vectorized<double>> mCascades;
    std::vector<vKYR_biquad::Scalar<double>> mScalarCascades;

    // Rows {b0/a0, b1/a0, b2/a0, a1/a0, a2/a0}, maxSections of them; each count says how many are in use.
    KYRArray<double> mCoefficients;
    uint32_t mCoefficientCount;
    KYRArray<double> mPreviousCoefficients;
    uint32_t mPreviousCoefficientCount;
    KYRArray<double> mInterpolatedCoefficients;
    uint32_t mInterpolatedCoefficientCount;

    // Parameters of the bank's last design.
    double mLastFrequency = 0.0;
    double mLastGain = 0.0;
    double mLastQ = 0.0;
    double mLastOrder = 0.0;
    KYRBiquadType mLastType = kKYRBiquadNone;

    uint32_t mNumChannels;
    uint32_t mMaxSections;
};
