/*
 * Evaluates closed-form fits that turn a resonance of t dB into filter settings: the position u
 * comes from t first, u then gives the cutoff factor and the quality, and the peak gain follows
 * from t and the corrected cutoff.
 */
#include "dsp/KYRFittedCurves.h"

#include "dsp/KYRDspMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

double fittedResonanceCurve (double t)
{
    return (((t * 9.65911272516193e-7 - 8.426848863881149e-05) * t + 0.001821032051426) * t
            + 0.025097676404604)
           * t;
}

double fittedCutoffFactor (double u)
{
    return std::exp (u * -1.777998524720204) * 0.132717427465072 + 1.475876089098149;
}

double fittedQCurve (double u, double gain)
{
    const double c = std::exp (u * 1.502143669255157) * 0.570809831826749
                     + std::exp (u * 14.598913161294163) * 1.699608885133215e-6;
    const double d = std::sin (u * 1.5707963267948966);
    // At u = 0 the sine is 0, so Q is exactly this floor; at u = 0.807 (t = 24) the boost branch
    // reaches about 1.88.
    const double floorQ = gain >= 0.0 ? 0.172743461570277 : 0.345486923140554;
    return d * d * d * (c - floorQ) + floorQ;
}

double fittedGainCurve (double t, double f, double fc, double slope, bool lowCut)
{
    const double r = lowCut ? fc / f : f / fc;
    // 20 log10 of the first-order magnitude at r, through ln
    const double a = std::log (1.0 / std::sqrt (r * r + 1.0)) * kKYRNeperToDb;
    // Example: t = 12, slope = 4 and f = fc give a = -3.01, so half of 12.04 dB is added to t,
    // about 18.02 dB.
    double k = t / 24.0;
    k = std::isnan (k) ? 0.0 : std::clamp (k, 0.0, 1.0);
    return std::max (-slope * a, 0.0) * k + t;
}

FirstOrderCoefs::FirstOrderCoefs (const KYRBiquadSection& s)
{
    if (s.b[2] != 0.0 && s.a[2] != 0.0)
        throw std::runtime_error ("FirstOrderCoefs: cannot be constructed from biquad");
    double row[5];
    normaliseBiquadSection (s, row);
    b0 = row[0];
    b1 = row[1];
    a1 = row[3];
}
