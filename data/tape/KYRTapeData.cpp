#include "data/tape/KYRTapeData.h"

#include "data/tape/KYRMonotoneCurve.h"
#include "data/tape/KYRTableLookup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace KYRTapeData
{
namespace
{
using Points = std::vector<KYRMonotoneCurve::Point>;

constexpr double kTopHz = (kResponseLength - 1) * kResponseHzPerEntry;

// Measured points (Hz, dB): 0 Hz, the low-frequency peak, 50 Hz, 100 Hz, 1 kHz, 5 kHz, 10 kHz,
// the -3 dB and -10 dB points (relative to 1 kHz), 15 kHz, 20 kHz and the top entry, in frequency order.
const Points& responsePoints (Response which)
{
    static const std::array<Points, kNumResponses> points = { {
        { { 0, -2.20 }, { 41, 1.45 }, { 50, 1.41 }, { 100, 0.92 }, { 1000, -0.10 }, { 5000, -0.52 },
          { 10000, -1.94 }, { 13800, -3.10 }, { 15000, -3.56 }, { 20000, -5.27 }, { 24400, -10.10 },
          { kTopHz, -62.07 } },
        { { 0, -1.56 }, { 50, 1.65 }, { 100, 2.30 }, { 141, 2.34 }, { 1000, 1.36 }, { 5000, -0.94 },
          { 7600, -1.64 }, { 10000, -2.45 }, { 15000, -5.13 }, { 18400, -8.64 }, { 20000, -11.73 },
          { kTopHz, -67.79 } },
        { { 0, -4.42 }, { 50, -0.39 }, { 100, 0.33 }, { 281, 1.36 }, { 1000, 0.93 }, { 5000, -0.27 },
          { 10000, -1.28 }, { 15000, -2.03 }, { 16000, -2.07 }, { 20000, -7.92 }, { 20500, -9.07 },
          { kTopHz, -78.05 } },
        { { 0, -6.51 }, { 50, -1.63 }, { 100, 0.68 }, { 270, 1.27 }, { 1000, 0.71 }, { 5000, -0.28 },
          { 9100, -2.29 }, { 10000, -3.64 }, { 12000, -9.29 }, { 15000, -20.51 }, { 20000, -41.99 },
          { kTopHz, -91.30 } },
        { { 0, -8.37 }, { 50, -1.51 }, { 100, 1.45 }, { 287, 3.93 }, { 1000, 2.40 }, { 4900, -0.60 },
          { 5000, -0.62 }, { 10000, -2.65 }, { 15000, -4.90 }, { 17900, -7.60 }, { 20000, -12.74 },
          { kTopHz, -106.75 } },
        { { 0, -10.07 }, { 50, -0.57 }, { 100, 3.29 }, { 217, 4.20 }, { 1000, 1.73 }, { 5000, -0.99 },
          { 5300, -1.27 }, { 10000, -6.82 }, { 10500, -8.27 }, { 15000, -26.59 }, { 20000, -51.10 },
          { kTopHz, -118.29 } },
        { { 0, -6.46 }, { 50, -6.38 }, { 100, -5.08 }, { 270, -1.32 }, { 1000, -4.90 }, { 3200, -7.90 },
          { 4000, -14.90 }, { 5000, -23.67 }, { 10000, -82.50 }, { 15000, -140.31 }, { 20000, -185.20 },
          { kTopHz, -324.41 } },
        // the eight-track responses end where their last roll-off, carried on, takes them
        { { 0, -1.77 }, { 35, 3.51 }, { 50, 3.08 }, { 100, 2.40 }, { 1000, 0.76 }, { 5000, -0.63 },
          { 10000, -0.48 }, { 14800, -2.24 }, { 15000, -2.65 }, { 16900, -9.24 }, { 20000, -32.42 } },
        { { 0, -2.14 }, { 47, 2.14 }, { 50, 2.09 }, { 100, 1.40 }, { 1000, 0.66 }, { 5000, -0.24 },
          { 10000, 0.46 }, { 15000, -0.36 }, { 15900, -2.34 }, { 17700, -9.34 }, { 20000, -23.69 } },
        { { 0, -2.77 }, { 50, 1.09 }, { 70, 1.35 }, { 100, 0.81 }, { 1000, -0.11 }, { 5000, -0.06 },
          { 10000, 0.73 }, { 15000, 2.08 }, { 20000, 3.18 }, { 38800, -3.11 }, { 42200, -10.11 } },
    } };
    return points[which];
}

// The top entry continues the straight line (in dB over the log axis) through the last two points.
Points withContinuedRollOff (Points points)
{
    const auto u = [] (double hz) { return std::log (hz + KYRResponseCurve::kResponseAxisShiftHz); };
    const auto& a = points[points.size() - 2];
    const auto& b = points.back();
    const double slope = (b.y - a.y) / (u (b.x) - u (a.x));
    points.push_back ({ kTopHz, b.y + slope * (u (kTopHz) - u (b.x)) });
    return points;
}

// r(-2), r(-1), r(1), r(2) of each residual curve; r(0) = 0.
constexpr double kResidualValues[kNumCurves][4] = {
    { 0.7919, 0.1146, -0.1185, -0.7825 },
    { 0.8020, 0.1076, -0.1152, -0.8340 },
    { 0.8744, 0.1596, -0.1521, -0.8655 },
    { 0.9629, 0.1848, -0.1500, -0.9082 },
};

// Slope at the inner point (-1 or +1) that keeps r' >= -1 on the outer segment, whose end slope is
// -1: the cubic's slope must not still be falling when it reaches the end. endRatio = -1 / secant.
double innerSlopeBound (double secant, double endRatio)
{
    return (3.0 - 2.0 * endRatio) * secant;
}

// r with slope -1 at both ends (f flattens there), r(0) = 0 with r'(0) = 0, and r' >= -1
// everywhere, so f = x + r never falls.
void buildResidual (const double (&v)[4], double* out)
{
    Points points = { { -2.0, v[0], -1.0 }, { -1.0, v[1] }, { 0.0, 0.0, 0.0 }, { 1.0, v[2] }, { 2.0, v[3], -1.0 } };
    const KYRMonotoneCurve free (points);
    const double leftSecant = v[1] - v[0];
    const double rightSecant = v[3] - v[2];
    points[1].slope = std::min (free.getPoints()[1].slope, innerSlopeBound (leftSecant, -1.0 / leftSecant));
    points[3].slope = std::min (free.getPoints()[3].slope, innerSlopeBound (rightSecant, -1.0 / rightSecant));
    const KYRMonotoneCurve curve (points);
    curve.sample (kResidualLow, 1.0 / 1024.0, out, kCurveLookupLength);
    out[kCurveLookupLength] = 0.0;
}

// Close to x|x| near 0, stated values elsewhere, flat at its ceiling from the ceiling entry on.
void buildEightTrack (double* out)
{
    const double ceilingX = kEightTrackLow + kEightTrackCeilingEntry / 2048.0;
    const KYRMonotoneCurve curve ({ { -1.0, -0.5228865456443431 },
                                    { -0.5, -0.2394 },
                                    { -0.25, -0.0625 },
                                    { -0.125, -0.015625, 0.25 }, // x|x| and its slope
                                    { 0.0, 0.0, 0.0 },
                                    { 0.125, 0.015624775, 0.25 },
                                    { 0.25, 0.0622 },
                                    { 0.5, 0.2428 },
                                    { 0.75, 0.4152 },
                                    { ceilingX, kEightTrackCeiling, 0.0 } });
    curve.sample (kEightTrackLow, 1.0 / 2048.0, out, kEightTrackCeilingEntry);
    std::fill (out + kEightTrackCeilingEntry, out + kCurveLookupLength, kEightTrackCeiling);
    out[kCurveLookupLength] = 0.0;
}

struct Tables
{
    std::array<std::array<double, kResponseLength>, kNumResponses> responses;
    std::array<std::array<double, kCurveLength>, kNumCurves> residuals;
    std::array<double, kCurveLength> eightTrack;

    Tables()
    {
        for (int r = 0; r < kNumResponses; ++r)
        {
            const Points& points = responsePoints (Response (r));
            const KYRResponseCurve curve (points.back().x == kTopHz ? points : withContinuedRollOff (points));
            curve.sample (kResponseHzPerEntry, responses[size_t (r)].data(), kResponseLength);
        }
        for (int c = 0; c < kNumCurves; ++c)
            buildResidual (kResidualValues[c], residuals[size_t (c)].data());
        buildEightTrack (eightTrack.data());
    }
};

// Built by the first caller (thread-safe static).
const Tables& tables()
{
    static const Tables built;
    return built;
}
} // namespace

const double* response (Response which)
{
    return tables().responses.at (size_t (which)).data();
}

const double* residualCurve (Curve which)
{
    return tables().residuals.at (size_t (which)).data();
}

const double* eightTrackCurve()
{
    return tables().eightTrack.data();
}

double responseDb (Response which, double hz, double speedFactor)
{
    return KYRTableLookup::response (response (which), kResponseLength, hz, speedFactor, true, kResponseFullScaleHz);
}

double residual (Curve which, double x)
{
    return KYRTableLookup::curve (residualCurve (which), kCurveLookupLength, kResidualLow, kResidualHigh, x, true);
}

double eightTrack (double x)
{
    return KYRTableLookup::curve (eightTrackCurve(), kCurveLookupLength, kEightTrackLow, kEightTrackHigh, x, false);
}
} // namespace KYRTapeData
