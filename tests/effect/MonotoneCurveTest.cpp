/*
 * Checks a curve drawn through given points: it must hit them, stay within each segment's end
 * values, follow monotone data, keep slopes given with a point and continue as a straight line
 * beyond the ends. The response variant does the same on a logarithmic axis. Invalid points must
 * be refused by the constructor, so a curve that exists can be evaluated directly.
 */
#include "data/tape/KYRMonotoneCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using Points = std::vector<KYRMonotoneCurve::Point>;

TEST (MonotoneCurveTest, PassesThroughEveryPointAndNeverOvershoots)
{
    // a bump, a plateau and a dip: every segment must stay between its end values
    const Points points = { { -1.0, 0.0 }, { 0.0, 3.0 }, { 0.1, 3.0 }, { 0.5, -2.0 }, { 3.0, -1.9 }, { 4.0, 5.0 } };
    const KYRMonotoneCurve curve (points);
    for (const auto& p : points)
        EXPECT_EQ (curve (p.x), p.y) << p.x;
    for (size_t k = 0; k + 1 < points.size(); ++k)
    {
        const double lo = std::min (points[k].y, points[k + 1].y);
        const double hi = std::max (points[k].y, points[k + 1].y);
        for (int j = 0; j <= 200; ++j)
        {
            const double x = points[k].x + (points[k + 1].x - points[k].x) * j / 200.0;
            ASSERT_GE (curve (x), lo - 1e-12) << x;
            ASSERT_LE (curve (x), hi + 1e-12) << x;
        }
    }
    // extremes of the data are flat
    EXPECT_EQ (curve.slope (0.5), 0.0);
    // The point at 0.5 is a minimum, 3 to -2 to -1.9, and 0.05 lies on the plateau between two
    // values of 3.
    EXPECT_EQ (curve.slope (0.05), 0.0);
}

TEST (MonotoneCurveTest, RandomMonotoneDataGivesMonotoneCurve)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> step (0.001, 2.0);
    for (int trial = 0; trial < 50; ++trial)
    {
        Points points;
        double x = 0.0, y = 0.0;
        for (int k = 0; k < 8; ++k)
        {
            points.push_back ({ x, y });
            x += step (rng);
            // Three factors spread the rises from about 1e-9 to 8, which puts almost flat segments
            // next to steep ones, where overshoot is most likely.
            y += step (rng) * step (rng) * step (rng);
        }
        const KYRMonotoneCurve curve (points);
        double previous = curve (-1.0);
        // The scan starts left of the first point at 0 and ends beyond the last one, so both
        // extensions are covered. No tolerance is given: even a rounding-sized drop fails.
        for (double t = -1.0; t <= x + 1.0; t += 0.0005)
        {
            const double v = curve (t);
            ASSERT_GE (v, previous) << "trial " << trial << " at " << t;
            previous = v;
        }
    }
}

TEST (MonotoneCurveTest, PinnedSlopesHoldAndEndsExtendLinearly)
{
    const Points points = { { -2.0, 0.8, -1.0 }, { -1.0, 0.1 }, { 0.0, 0.0, 0.0 }, { 1.0, -0.1 }, { 2.0, -0.8, -1.0 } };
    const KYRMonotoneCurve curve (points);
    EXPECT_EQ (curve.slope (-2.0), -1.0);
    EXPECT_EQ (curve.slope (2.0), -1.0);
    EXPECT_NEAR (curve.slope (1e-9), 0.0, 1e-8);
    EXPECT_NEAR (curve.slope (-1e-9), 0.0, 1e-8);
    EXPECT_NEAR ((curve (1.999999) - curve (2.0)) / -1e-6, -1.0, 1e-5); // the slope is the curve's own
    EXPECT_DOUBLE_EQ (curve (3.0), -1.8);
    // Both values follow the pinned end slope of -1: -0.8 - 1 = -1.8 above, and 0.8 + 0.5 = 1.3
    // here.
    EXPECT_DOUBLE_EQ (curve (-2.5), 1.3);
}

TEST (MonotoneCurveTest, ResponseCurveLiesOnAShiftedLogAxis)
{
    // a straight line in ln(f + shift) between its points stays one
    const double s = KYRResponseCurve::kResponseAxisShiftHz;
    // The figures presume a shift of 10: 90 + 10 = 100, and likewise 40 becomes 50 below.
    const KYRResponseCurve response ({ { 0.0, 0.0 }, { 90.0, std::log (100.0 / s) }, { 990.0, std::log (1000.0 / s) } });
    EXPECT_EQ (response (0.0), 0.0);
    EXPECT_NEAR (response (40.0), std::log (50.0 / s), 1e-12);
    EXPECT_NEAR (response (490.0), std::log (500.0 / s), 1e-12);
    std::vector<double> table (4);
    response.sample (30.0, table.data(), 4);
    // Entries are 30 Hz apart from 0, so entry 3 is the point at 90 Hz.
    EXPECT_NEAR (table[3], std::log (100.0 / s), 1e-12);
}

TEST (MonotoneCurveTest, RejectsUnorderedPoints)
{
    EXPECT_THROW (KYRMonotoneCurve (Points { { 0.0, 0.0 } }), std::invalid_argument);
    EXPECT_THROW (KYRMonotoneCurve (Points { { 0.0, 0.0 }, { 0.0, 1.0 } }), std::invalid_argument);
    EXPECT_THROW (KYRMonotoneCurve (Points { { 1.0, 0.0 }, { 0.0, 1.0 } }), std::invalid_argument);
}
} // namespace
