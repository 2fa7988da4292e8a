/*
 * Evaluates a smooth two-corner curve at each frequency, first as linear gain and at the end in
 * dB. The shape is solved once from the corners and the depth; the normalising gain is worked out
 * while out is still linear, and is returned without being added to out.
 */
#include "dsp/KYRTiltResponse.h"

#include "dsp/KYRDspMath.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{

// The tilt shape: a low-pass and a high-pass term of slope p, summed, before the exponent.
struct TiltShape
{
    double lowCorner, highCorner, p, h, e;

    double base (double f) const
    {
        // Frequencies below 1 Hz count as 1 Hz, so highCorner / f can't divide by zero.
        f = std::max (f, 1.0);
        const double low = 1.0 / (std::pow (f / lowCorner, p) + 1.0);
        const double high = 1.0 / (std::pow (highCorner / f, p) + 1.0);
        return std::sqrt (low + h * std::sqrt (high));
    }

    double at (double f) const { return std::pow (base (f), e); }
};
} // namespace

double buildTiltResponse (const double* freqs, double tiltDb, double lowCorner, double highCorner, int normaliseMode,
                          const double* reference, double* work, double* out, unsigned n)
{
    const double a = 2.0 * tiltDb;
    const double d = std::isnan (a) ? 12.0 : std::max (std::abs (a), 12.0);
    // With a positive lowCorner this keeps r at 2 or more, so log (r) below is never zero.
    highCorner = std::max (highCorner, 2.0 * lowCorner);

    // the depth d fixes the slope p at which the two terms meet -d dB at the far corner
    const double g = std::exp (-d * kKYRDbToNeper);
    const double r = highCorner / lowCorner;
    TiltShape shape;
    shape.lowCorner = lowCorner;
    shape.highCorner = highCorner;
    shape.p = std::log (1.0 / (g * g) - 1.0) / std::log (r);
    shape.h = 1.0 / (std::pow (r, shape.p) + 1.0);
    // Far above highCorner, base tends to sqrt (h) = g, or -d dB, and this exponent scales that to
    // a: tiltDb = 3 gives a = 6, d = 12, e = -0.5 and so +6 dB.
    shape.e = a / -d;

    for (unsigned i = 0; i < n; ++i)
        out[i] = shape.at (freqs[i]);

    double gain = 0.0;
    switch (normaliseMode)
    {
        case 0:
        {
            vKYR_simd()->vMul (reference, out, work, n);
            double referenceRms = 0.0, weightedRms = 0.0;
            gain = 20.0 * std::log10 (vKYR_vRms (reference, &referenceRms, n) / vKYR_vRms (work, &weightedRms, n));
            break;
        }
        case 1:
            // Centres the tilt: for tiltDb = 3 the 0 to 6 dB curve spans -3 to +3 dB once the
            // caller adds this.
            gain = -tiltDb;
            break;
        case 3:
            gain = -(20.0 * std::log10 (shape.base (20000.0)) * shape.e);
            break;
        default:
            break;
    }

    for (unsigned i = 0; i < n; ++i)
        out[i] = std::log (out[i]) * kKYRNeperToDb;
    return gain;
}
