/*
 * Derives two magnitude corrections from the ladder filter's cutoff, resonance and stage value.
 * update() fits the design and compares it with the one stored at the last recomputation; a part
 * that changed has its curve evaluated at the running rate and at the reference rate, and its
 * compensator receives both. slopeCurve() builds the stage network as a product of first-order
 * magnitudes, so its blend must stay in step with the filter's slope weights. process() applies
 * the two corrections in series.
 */
#include "dsp/KYRLadderFilterComp.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRFittedCurves.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
} // namespace

// The comparison is exact, so the smallest ramp movement counts as a new design. valid is left
// out, which is why update() tests it first.
bool KYRLadderFilterBase::FilterComp::Design::sameAs (const Design& o) const
{
    return frequency == o.frequency && gain == o.gain && q == o.q && order == o.order && type == o.type
           && flag == o.flag;
}

KYRLadderFilterBase::FilterComp::FilterComp (const KYRAudioSetupM& setup, int type, double referenceRate)
    : KYRAudioBaseM (setup),
      mType (uint8_t (type)),
      mPeakComp (setup, referenceRate),
      mSlopeComp (setup, referenceRate),
      mSections (1)
{
}

KYRLadderFilterBase::FilterComp::~FilterComp() = default;

void KYRLadderFilterBase::FilterComp::update (double f, double r, double sigma, unsigned n)
{
    // a new compensation filter fades in over one block
    for (auto* comp : { &mPeakComp, &mSlopeComp })
    {
        comp->mRamp.mRange = 1.0;
        // A block length of 0 or 1 counts as 2, which avoids a division by zero and caps the step
        // at 0.5.
        comp->mRamp.mStep = 1.0 / double (std::max (n, 2u));
    }

    const bool lowCut = mType == kLowCut;
    const auto fitted = fittedDesign (f, r, sigma, lowCut);

    const Design peak { f, fitted.peakGain, fitted.peakQ, 1.0, kKYRBiquadPeak, 0, true };
    // A 0 dB peak is flat at any frequency and quality, so cutoff moves without resonance need no
    // new curves.
    const bool peakKept = mPeakDesign.valid && (peak.sameAs (mPeakDesign) || (peak.gain == 0.0 && mPeakDesign.gain == 0.0));
    if (! peakKept)
    {
        mPeakComp.mResponse->evaluateFractional (mPeakComp.mActual.data, peak.frequency, peak.gain, peak.q, peak.order,
                                                 peak.type);
        mPeakComp.mReferenceResponse->evaluateFractional (mPeakComp.mReference.data, peak.frequency, peak.gain, peak.q,
                                                          peak.order, peak.type);
        mPeakComp.update (mPeakComp.mActual.data, mPeakComp.mReference.data);
        mPeakDesign = peak;
    }

    const Design slope { fitted.stageCutoff, 0.0, 0.0, sigma,
                         lowCut ? kKYRBiquadButterworthHighPass : kKYRBiquadButterworthLowPass, 0, true };
    // At sigma 0 the blend in slopeCurve() is 1 for any cutoff, so only the first such design is
    // computed.
    const bool slopeKept = mSlopeDesign.valid && (slope.sameAs (mSlopeDesign) || (sigma == 0.0 && mSlopeDesign.order == 0.0));
    if (! slopeKept)
    {
        mSlopeDesign = slope;
        slopeCurve (*mSlopeComp.mResponse, mSampleRate, slope.frequency, sigma, mSlopeComp.mActual.data,
                    mSlopeComp.mActualScratch.data);
        slopeCurve (*mSlopeComp.mReferenceResponse, mSlopeComp.getReferenceRate(), slope.frequency, sigma,
                    mSlopeComp.mReference.data, mSlopeComp.mReferenceScratch.data);
        mSlopeComp.update (mSlopeComp.mActual.data, mSlopeComp.mReference.data);
    }
}

void KYRLadderFilterBase::FilterComp::slopeCurve (KYRBiquadResponse& response, double rate, double fc, double sigma,
                                                  double* curve, double* work)
{
    const unsigned count = response.getCount();
    const KYRBiquadType type = mType == kLowCut ? kKYRBiquadButterworthHighPass : kKYRBiquadButterworthLowPass;
    designBiquadSections (mSections, rate, fc, 0.0, 0.0, 1.0, type, false);
    const FirstOrderCoefs h (mSections[0]);

    KYRBiquadSection section;
    if (sigma >= 0.0)
    {
        // whole stages, then the same quadratic blend between stages k and k + 1 as the slope weights
        const double k = std::floor (sigma), phi = sigma - k;
        // Sigma 2.5 gives k = 2, phi = 0.5, F = 0.75 and G = 0.25, hence |H|^2 times |0.25 + 0.75
        // H|. F reaches 1 as phi does, so the curve meets the next whole stage without a jump.
        const double F = 1.0 - (1.0 - phi) * (1.0 - phi), G = 1.0 - F;
        if (k >= 1.0)
        {
            section = { { h.b0, h.b1, 0.0 }, { 1.0, h.a1, 0.0 } };
            response.evaluate (curve, &section, 1);
            vKYR_vPow (curve, k, curve, count);
        }
        else
        {
            vKYR_vFill (curve, 1.0, count);
        }
        // G + F * H written over the denominator of H, which keeps the blend a single first-order
        // section.
        section = { { G + F * h.b0, F * h.b1 + G * h.a1, 0.0 }, { 1.0, h.a1, 0.0 } };
        response.evaluate (work, &section, 1);
        vKYR_simd()->vMulInPlace (work, curve, count);
        return;
    }

    // shelving stages |1 + c (1 - H)|, each up to +6 dB
    vKYR_vFill (curve, 1.0, count);
    const double X = -6.0 * sigma;
    for (int i = 0; i < 4; ++i)
    {
        // Sigma -1.5 gives X = 9: the first stage takes 6 dB (c about 0.995), the second 3 dB (c
        // about 0.413), and the rest clamp to 0 and are skipped.
        const double c = std::max (std::exp (std::min (X - 6.0 * i, 6.0) * kKYRDbToNeper) - 1.0, 0.0);
        if (c == 0.0)
            continue;
        // This is c * H - (1 + c), the shelf with its sign flipped, which the magnitude ignores.
        section = { { c * h.b0 - 1.0 - c, c * h.b1 - (1.0 + c) * h.a1, 0.0 }, { 1.0, h.a1, 0.0 } };
        response.evaluate (work, &section, 1);
        vKYR_simd()->vMulInPlace (work, curve, count);
    }
}

void KYRLadderFilterBase::FilterComp::process (KYRAudioBuffer<double>& buffer, unsigned n) noexcept
{
    mPeakComp.process (buffer, n);
    mSlopeComp.process (buffer, n);
}
