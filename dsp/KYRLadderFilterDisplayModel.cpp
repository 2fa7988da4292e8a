/*
 * Computes a display curve as the product of a slope curve and an optional resonance peak.
 * computeResponse() first maps the controls to a stage count and a corrected cutoff, then fills
 * the one-pole response that the slope curve is built from, and finally multiplies in the peak.
 * The work arrays are reused, so each call overwrites the previous curve.
 */
#include "dsp/KYRLadderFilterDisplayModel.h"

#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYRFittedCurves.h"

#include <algorithm>
#include <cmath>
#include <vector>

KYRLadderFilterDisplayModel::KYRLadderFilterDisplayModel (const float* frequencies, unsigned count, float sampleRate)
    : mFrequencies (frequencies),
      mCount (count),
      mMagnitude (count),
      mSlopeMagnitude (count),
      mPeakMagnitude (count),
      mResponseReal (count),
      mResponseImaginary (count)
{
    const std::vector<double> asDouble (frequencies, frequencies + count);
    mResponse = std::make_unique<KYRBiquadResponse> (asDouble.data(), count, double (sampleRate), 1u);
}

void KYRLadderFilterDisplayModel::computeResponse()
{
    const float b = -slope;
    const bool shelf = b < 0.0f || shelfMode;
    // Slope -1 gives (25 - 1) / 3 = 8 stages and slope -0.5 gives (5 - 1) / 3, about 1.33; a shelf
    // at slope 1 gives -4.
    const float c = shelf ? 4.0f * b : (std::pow (25.0f, b) - 1.0f) * 2.0f / 6.0f;

    const float t = std::fabs (resonance);
    const float u = float (fittedResonanceCurve (t));
    const float v = float (fittedCutoffFactor (u));
    const float fc = lowCut ? cutoff / v : cutoff * v;

    // One-pole response at fc: the high-pass for a low cut drawn as cascade and for a high cut drawn as
    // shelf, the low-pass otherwise. Re = |H| sin (theta); only the magnitude of Im enters below.
    const bool highPass = shelf ? ! lowCut : lowCut;
    float* re = mResponseReal.data;
    float* im = mResponseImaginary.data;
    for (unsigned k = 0; k < mCount; ++k)
    {
        const float f = mFrequencies[k];
        const float r = highPass ? fc / f : f / fc;
        const float magnitude = 1.0f / std::sqrt (1.0f + r * r);
        const float theta = highPass ? std::atan2 (f, fc) : std::atan2 (fc, f);
        re[k] = magnitude * std::sin (theta);
        im[k] = magnitude * std::cos (theta);
    }

    float* slopeMagnitude = mSlopeMagnitude.data;
    for (unsigned k = 0; k < mCount; ++k)
    {
        if (shelf)
        {
            const float onePlusH = std::sqrt ((1.0f + re[k]) * (1.0f + re[k]) + im[k] * im[k]);
            // Where H is 1 a slope of 1 gives 2^4, about +24 dB, and where H is 0 the gain stays
            // 1. A negative slope drawn in shelf mode attenuates instead.
            slopeMagnitude[k] = std::pow (onePlusH, 4.0f * slope);
        }
        else if (c >= 1.0f)
        {
            slopeMagnitude[k] = std::pow (std::sqrt (re[k] * re[k] + im[k] * im[k]), c);
        }
        else
        {
            // Below one stage the response is blended with the dry signal: c = 0 is flat, and at c
            // = 1 this equals the power formula above, so the two branches join.
            const float x = (1.0f - c) + c * re[k], y = c * im[k];
            slopeMagnitude[k] = std::sqrt (x * x + y * y);
        }
    }

    const float q = float (fittedQCurve (u, resonance));
    const float sign = resonance > 0.0f ? 1.0f : (resonance < 0.0f ? -1.0f : 0.0f);
    // The fit works on the absolute resonance and the sign is restored here; zero resonance
    // therefore gives zero gain and skips the peak.
    const float peakGain = float (fittedGainCurve (t, cutoff, fc, c, lowCut)) * sign;
    if (peakGain != 0.0f)
    {
        // The peak sits at the uncorrected cutoff, while the slope curve uses fc.
        mResponse->evaluateFractional (mPeakMagnitude.data, cutoff, peakGain, q, 2.0, kKYRBiquadPeak);
        for (unsigned k = 0; k < mCount; ++k)
            mMagnitude.data[k] = float (mPeakMagnitude.data[k]) * slopeMagnitude[k];
    }
    else
    {
        // mPeakMagnitude keeps its older contents in this case.
        std::copy_n (slopeMagnitude, mCount, mMagnitude.data);
    }
}
