/*
 * Evaluates short polynomials through neighbouring samples to find the signal's value between two
 * of them. configure binds one kernel in two forms, a plain pointer for single values and a block
 * loop with the kernel compiled in, and sets the number of points before the read position to
 * match both. The delay line reads these fields directly, so configure must run before any read,
 * and latency and extraRingSpace must be asked for the same type.
 */
#include "effect/tape/KYRInterpolatorOS.h"

#include "dsp/KYRBiquadDesigner.h"

#include <cmath>
#include <stdexcept>

namespace
{
// One loop per kernel so the kernel inlines into it.
template <KYRInterpolatorOS::Kernel kernel, unsigned pointsBefore>
void blockLoop (const double* source, const double* positions, double* out, unsigned n)
{
    for (unsigned j = n; j-- > 0;)
    {
        // positions are never negative (delays stay within the capacity), so truncation is the floor
        const double p = positions[j];
        // Position 438.75 at j = 10 with two points before gives fraction 0.75 and a first point
        // at source + 446.
        const auto k = static_cast<std::ptrdiff_t> (p);
        out[j] = kernel (p - double (k), source + k + static_cast<std::ptrdiff_t> (j) - std::ptrdiff_t (pointsBefore));
    }
}

// The optimal-2x kernel is flat only over the lower half-band; the pre-filter lifts the written
// signal's top octave so that the pair stays flat there.
constexpr double kPreFilterGainsDb[2] = { 2.34791100035342, 4.060574776062683 };
constexpr double kPreFilterQs[2] = { 1.664017406337155, 0.637700187985685 };
} // namespace

double KYRInterpolatorOS::linear (double x, const double* y) noexcept
{
    return y[0] + (y[1] - y[0]) * x;
}

double KYRInterpolatorOS::sixPoint (double x, const double* y) noexcept
{
    // The points sit at -2 to 3 around the read position. At x = 0 the result is y[2], and at x =
    // 1 the coefficients sum to 24 (y[3] - y[2]), so it arrives at y[3] and neighbouring intervals
    // join without a step.
    const double b = y[0], d = y[1], f = y[2], e = y[3], a = y[4], c = y[5];
    const double c5 = (e - f) * 50 + (d - a) * 25 + (c - b) * 5;
    const double c4 = f * 126 - e * 124 + a * 61 - d * 64 - c * 12 + b * 13;
    const double c3 = e * 66 - f * 70 - a * 33 + d * 39 + c * 7 - b * 9;
    const double c2 = (e + d) * 16 - b - f * 30 - a;
    const double c1 = (e - d) * 16 + (b - a) * 2;
    return ((((c4 + c5 * x) * x + c3) * x + c2) * x + c1) * x / 24 + f;
}

double KYRInterpolatorOS::optimal2x (double x, const double* y) noexcept
{
    // Centred on the midpoint between y[2] and y[3]: even powers take sums of mirrored points and
    // odd powers take differences. It smooths instead of passing through the samples; at x = 0,
    // y[2] weighs only about 0.48.
    const double z = x - 0.5;
    const double p0 = y[0] + y[5], p1 = y[1] + y[4], p2 = y[2] + y[3];
    const double q2 = y[3] - y[2], q1 = y[4] - y[1], q0 = y[5] - y[0];
    const double c5 = q2 * 0.04317950185225609 - q1 * 0.01802814255926417 + q0 * 0.00152170021558204;
    const double c4 = p2 * 0.03845798729588149 - p1 * 0.05712936104242644 + p0 * 0.0186675092992107;
    const double c3 = q2 * -0.16471626190554542 - q1 * 0.00154547203542499 + q0 * 0.03399271444851909;
    const double c2 = p0 * 0.02946017143111912 + (p1 * 0.16187844487943592 - p2 * 0.19133768254035194);
    const double c1 = q2 * 0.2834280633890669 + q1 * 0.217032770240549 + q0 * 0.01309294748731515;
    const double c0 = p1 * 0.09251794438424393 + p2 * 0.40513396007145713 + p0 * 0.0023480660357067;
    return ((c2 + ((c5 * z + c4) * z + c3) * z) * z + c1) * z + c0;
}

double KYRInterpolatorOS::eightPoint (double x, const double* y) noexcept
{
    // The points sit at -3 to 4. As in sixPoint the ends meet the samples: y[3] at x = 0 and y[4]
    // at x = 1.
    const double c = y[0], g = y[1], e = y[2], h = y[3], f = y[4], d = y[5], a = y[6], b = y[7];
    const double k5 = (f - h) * 6489 + (e - d) * 4831 + (a - g) * 3089 + (c - b) * 1063;
    const double k4 = (g + d) * 9062 + h * 17352 + b * 3204 - c * 2111 - a * 6383 - (f + e) * 15093;
    const double k3 = (d - g) * 5403 + (e - f) * 6659 + (h - b) * 2141 + (a - c) * 45;
    const double k2 = (c + a) * 2171 + (f + e) * 17169 - (g + d) * 5102 - h * 28476;
    const double k1 = (g - d) * 4532 + (f - e) * 13566 + (a - c) * 1078;
    return ((((k5 * x + k4) * x + k3) * x + k2) * x + k1) * x / 15472 + h;
}

double KYRInterpolatorOS::lagrange8 (double x, const double* y) noexcept
{
    // The seventh-degree polynomial through all eight points, with 7! = 5040 as common
    // denominator; the constant term is y[3].
    const double h = y[0], g = y[1], b = y[2], a = y[3], c = y[4], d = y[5], e = y[6], f = y[7];
    const double g7 = 7 * g - 21 * b + 35 * a - 35 * c + 21 * d - 7 * e + f - h;
    const double g6 = 7 * (h - 6 * g + 15 * b - 20 * a + 15 * c - 6 * d + e);
    const double g5 = 7 * (27 * b - 2 * g - 70 * a + 85 * c - 54 * d + 17 * e - 2 * f - h);
    const double g4 = 35 * (12 * g - 39 * b + 56 * a - 39 * c + 12 * d - e - h);
    const double g3 = 7 * (8 * h - 71 * g + 48 * b + 245 * a - 440 * c + 267 * d - 64 * e + 7 * f);
    const double g2 = 14 * (2 * h - 27 * g + 270 * b - 490 * a + 270 * c - 27 * d + 2 * e);
    const double g1 = 12 * (42 * g - 252 * b - 105 * a + 420 * c - 126 * d + 28 * e - 3 * f - 4 * h);
    return ((((((g7 * x + g6) * x + g5) * x + g4) * x + g3) * x + g2) * x + g1) * x / 5040 + a;
}

unsigned KYRInterpolatorOS::extraRingSpace (int type) noexcept
{
    // The extra space equals the number of points the kernel reads.
    switch (type)
    {
        case 1: return 2;
        case 2: return 6;
        default: return 8;
    }
}

unsigned KYRInterpolatorOS::latency (int type) noexcept
{
    // For the longer kernels this is the number of points after the read position: six points with
    // two before leave three after it, eight points with three before leave four. Holding reads
    // back that far keeps those points within what has been written.
    switch (type)
    {
        case 1: return 0;
        case 2: return 3;
        default: return 4;
    }
}

void KYRInterpolatorOS::configure (int type, unsigned numChannels, unsigned maxBlockSize, double sampleRate,
                                   int oversamplingFactor)
{
    mType = type;
    mOversamplingFactor = oversamplingFactor;
    mHasPreFilter = 0;
    // Drops the filter of an earlier configuration, which another type or factor must not keep
    // using.
    mPreFilter.reset();
    switch (type)
    {
        case 1:
            mPointsBefore = 0;
            mKernel = &linear;
            mBlockLoop = &blockLoop<&linear, 0>;
            break;
        case 2:
            mPointsBefore = 2;
            if (oversamplingFactor == 2)
            {
                mKernel = &optimal2x;
                mBlockLoop = &blockLoop<&optimal2x, 2>;
                mHasPreFilter = 1;
                mPreFilter = std::make_unique<KYRBiquadM<double>> (numChannels, 2, maxBlockSize, sampleRate, false);
                // A quarter of the given rate, so 48 kHz when sampleRate is 192 kHz; both peaks
                // sit there.
                const double hz = sampleRate * 0.5 / oversamplingFactor;
                mPreFilter->setFilter (hz, kPreFilterGainsDb[0], kPreFilterQs[0], 0.0, kKYRBiquadPeak);
                mPreFilter->addFilter (hz, kPreFilterGainsDb[1], kPreFilterQs[1], 0.0, kKYRBiquadPeak);
            }
            else
            {
                mKernel = &sixPoint;
                mBlockLoop = &blockLoop<&sixPoint, 2>;
            }
            break;
        case 3:
            mPointsBefore = 3;
            mKernel = &eightPoint;
            mBlockLoop = &blockLoop<&eightPoint, 3>;
            break;
        case 4:
            mPointsBefore = 3;
            mKernel = &lagrange8;
            mBlockLoop = &blockLoop<&lagrange8, 3>;
            break;
        default:
            // Unknown types stop here, whereas latency and extraRingSpace answer them with the
            // eight-point values.
            throw std::invalid_argument ("KYRInterpolatorOS: unknown interpolation type");
    }
}
