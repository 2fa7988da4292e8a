#include "data/tube/KYRTubeModelData.h"

#include "data/tape/KYRMonotoneCurve.h"

#include <cmath>

namespace
{
using Point = KYRMonotoneCurve::Point;

// Tangents below this are pinned to it, so that a difference curve's transfer curve v + d(v) keeps rising.
constexpr double kLowestDifferenceSlope = -0.9;

// d(-4), d(-1), d(-0.5), d(0.5), d(1), d(4) of one difference curve; d(0) = 0 with a flat tangent.
std::vector<double> differenceCurve (const std::array<double, 6>& d)
{
    std::vector<Point> points { { -4.0, d[0] }, { -1.0, d[1] }, { -0.5, d[2] }, { 0.0, 0.0, 0.0 },
                                { 0.5, d[3] }, { 1.0, d[4] }, { 4.0, d[5] } };
    const auto chosen = KYRMonotoneCurve (points).getPoints();
    for (size_t i = 0; i < points.size(); ++i)
        if (chosen[i].slope < kLowestDifferenceSlope)
            points[i].slope = kLowestDifferenceSlope;
    std::vector<double> table (KYRTubeModelData::kShaperSize);
    KYRMonotoneCurve (points).sample (KYRTubeModelData::kShaperMin, 8.0 / double (table.size() - 1), table.data(),
                                      unsigned (table.size()));
    table[(table.size() - 1) / 2] = 0.0;
    return table;
}

// Group E's second curve: an even parabola near 0 continued by its tangents.
std::vector<double> groupESecondCurve()
{
    std::vector<double> table (KYRTubeModelData::kShaperSize);
    for (unsigned i = 0; i < table.size(); ++i)
    {
        const double v = KYRTubeModelData::kShaperMin + 8.0 * double (i) / double (table.size() - 1);
        const double a = std::fabs (v);
        table[i] = a <= 1.0 ? -0.15 * v * v : -(0.3 * a - 0.15);
    }
    return table;
}

// dB at 0, 100, 1k, 10k, 20k, 24k, 40k and 48 kHz. The stage reads the table clamped at its last
// entry, so the 48 kHz value is placed there (47994 Hz) to be what a 48 kHz lookup returns.
std::vector<double> responseCurve (const std::array<double, 8>& db)
{
    const double lastHz = double (KYRTubeModelData::kResponseSize - 1) * KYRTubeModelData::kResponseSpacingHz;
    const double hz[8] = { 0.0, 100.0, 1000.0, 10000.0, 20000.0, 24000.0, 40000.0, lastHz };
    std::vector<Point> points;
    for (int i = 0; i < 8; ++i)
        points.push_back ({ hz[i], db[size_t (i)] });
    std::vector<double> table (KYRTubeModelData::kResponseSize);
    KYRResponseCurve (points).sample (KYRTubeModelData::kResponseSpacingHz, table.data(), unsigned (table.size()));
    return table;
}

// dB at entries 0, 12, 24, 36, 42, 48 and 54.
std::vector<double> analyserCurve (const std::array<double, 7>& db)
{
    const double entries[7] = { 0, 12, 24, 36, 42, 48, 54 };
    std::vector<Point> points;
    for (int i = 0; i < 7; ++i)
        points.push_back ({ entries[i], db[size_t (i)] });
    std::vector<double> curve (KYRTubeModelData::kAnalyserSize);
    KYRMonotoneCurve (std::move (points)).sample (0.0, 1.0, curve.data(), unsigned (curve.size()));
    return curve;
}

std::vector<double> tube12AX7Curve()
{
    // The minimum between -4 and -1 is a shape fact of its own: a point of its own at v = -2.5.
    const KYRMonotoneCurve curve ({ { -4.0, -0.3747 }, { -3.0, -0.5634 }, { -2.5, -0.5877 }, { -1.0, -0.4382 },
                                    { -0.5, -0.3874 }, { 0.0, -0.0005 }, { 0.25, 0.1977 }, { 0.5, 0.2998 },
                                    { 0.64, 0.3150 } });
    std::vector<double> table (KYRTubeModelData::k12AX7Size);
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = curve (KYRTubeModelData::tube12AX7Input (double (i)));
    return table;
}
} // namespace

KYRTubeModelData::KYRTubeModelData()
{
    shaper[kGroupA] = { differenceCurve ({ 0.0175, 0.0037, 0.0015, -0.0013, -0.0081, -0.1127 }),
                        differenceCurve ({ -0.0974, -0.0225, -0.0081, -0.0131, -0.0625, -0.4976 }) };
    shaper[kGroupB] = { differenceCurve ({ -0.0893, -0.0208, -0.0094, 0.0010, 0.0023, 0.0098 }),
                        differenceCurve ({ 0.4392, 0.0565, 0.0123, 0.0086, 0.0271, 0.1459 }) };
    shaper[kGroupC] = { differenceCurve ({ 1.9106, 0.3727, 0.1242, -0.2208, -0.5459, -2.8574 }),
                        differenceCurve ({ 0.1715, 0.0232, 0.0054, 0.0046, 0.0169, 0.1085 }) };
    shaper[kGroupD] = { differenceCurve ({ 2.1308, 0.4355, 0.1597, -0.1953, -0.4324, -1.8562 }), {} };
    shaper[kGroupE] = { differenceCurve ({ 2.7584, 0.3661, 0.1109, -0.1372, -0.3086, -1.3374 }), groupESecondCurve() };

    response[kResponseMode2] = responseCurve ({ -0.702, -0.433, -0.173, 1.185, 3.467, 3.670, -9.122, -22.855 });
    response[kResponseModes3to5] = responseCurve ({ -1.900, 1.133, -0.265, 0.796, -0.528, -2.668, -28.012, -39.055 });
    response[kResponseModes6to7] = responseCurve ({ 0.000, 0.836, -0.266, 0.796, -0.528, -2.668, -28.012, -39.055 });
    response[kResponseOthers] = responseCurve ({ -0.733, -0.253, -0.008, -0.157, -0.274, -0.410, -6.736, -23.465 });

    analyser[kSetA] = { analyserCurve ({ 26.0, 17.2, 10.4, 2.2, -2.4, -3.1, -3.1 }),
                        analyserCurve ({ -10.3, 0.1, 4.9, 9.2, 8.9, 7.4, 7.4 }),
                        analyserCurve ({ 14.2, 5.5, -25.0, 1.3, 0.4, 0.1, 0.1 }) };
    analyser[kSetB] = { analyserCurve ({ 24.3, 15.8, 4.7, 2.2, 2.8, 0.9, 0.9 }),
                        analyserCurve ({ -31.3, -20.1, -1.9, -3.5, -2.9, -0.6, -0.6 }),
                        analyserCurve ({ 18.9, 6.5, 1.0, 0.7, -0.1, -0.5, -0.5 }) };
    analyser[kSetC] = { analyserCurve ({ 7.1, 2.0, -4.2, -9.1, -3.7, 3.5, 3.3 }),
                        analyserCurve ({ -5.1, -1.2, 0.6, -0.8, -6.8, -4.8, -3.6 }),
                        analyserCurve ({ 22.5, 18.5, 1.3, 12.0, -12.9, -1.6, 2.0 }) };

    tube12AX7 = tube12AX7Curve();
}

const KYRTubeModelData& KYRTubeModelData::get()
{
    static const KYRTubeModelData data;
    return data;
}
