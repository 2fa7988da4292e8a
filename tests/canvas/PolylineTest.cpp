// QMXPath::toPolyline: the straight segments stay within the tolerance of the path, and runs that one
// segment covers collapse into it.

#include "platform/canvas/QMXPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace kyr::canvas;

namespace
{
using Contour = std::vector<QMXPoint>;

float distanceToSegment (QMXPoint p, QMXPoint a, QMXPoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    const float t = lengthSquared > 0.0f ? std::clamp (((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return std::hypot (p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

float distanceToContour (QMXPoint p, const Contour& c)
{
    if (c.size() == 1)
        return std::hypot (p.x - c[0].x, p.y - c[0].y);
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
        best = std::min (best, distanceToSegment (p, c[i], c[i + 1]));
    return best;
}

// The path's contours, curves sampled finely enough to stand for the exact curve here (256 pieces
// each); a close adds the start again.
std::vector<Contour> sampled (const QMXPath& path)
{
    std::vector<Contour> out;
    auto add = [&] (QMXPoint p) { out.back().push_back (p); };
    path.forEachSegment ([&] (QMXPathVerb verb, const QMXPoint* p, float w) {
        if (verb != QMXPathVerb::move && out.empty())
            out.push_back ({ p[0] });
        for (int i = 1; i <= 256; ++i)
        {
            const float t = static_cast<float> (i) / 256.0f, u = 1.0f - t;
            switch (verb)
            {
                case QMXPathVerb::move:
                    if (i == 1)
                        out.push_back ({ p[0] });
                    break;
                case QMXPathVerb::line:
                case QMXPathVerb::close:
                    if (i == 256)
                        add (p[1]);
                    break;
                case QMXPathVerb::quad:
                    add ({ u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x, u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y });
                    break;
                case QMXPathVerb::conic:
                {
                    const float d = u * u + 2 * w * u * t + t * t;
                    add ({ (u * u * p[0].x + 2 * w * u * t * p[1].x + t * t * p[2].x) / d, (u * u * p[0].y + 2 * w * u * t * p[1].y + t * t * p[2].y) / d });
                    break;
                }
                case QMXPathVerb::cubic:
                {
                    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
                    add ({ a * p[0].x + b * p[1].x + c * p[2].x + e * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + e * p[3].y });
                    break;
                }
            }
        }
    });
    return out;
}

// the contours of a path of moves, lines and closes
std::vector<Contour> contoursOf (const QMXPath& polyline)
{
    EXPECT_FALSE (polyline.hasCurves());
    return sampled (polyline);
}

struct PolylineCase
{
    std::string name;
    QMXPath path;
    float tolerance;
    // the result has at most this many points (0: no limit)
    std::size_t maxPoints;
};

QMXPath polylineThrough (int count, float (*y) (float))
{
    QMXPath p;
    p.moveTo (0.0f, y (0.0f));
    for (int i = 1; i < count; ++i)
        p.lineTo (static_cast<float> (i), y (static_cast<float> (i)));
    return p;
}

std::vector<PolylineCase> cases()
{
    std::vector<PolylineCase> c;
    c.push_back ({ "straightRunOfPoints", polylineThrough (319, [] (float x) { return 0.25f * x + 3.0f; }), 0.1f, 2 });
    c.push_back ({ "zigzagBelowTolerance", polylineThrough (200, [] (float x) { return std::fmod (x, 2.0f) * 0.02f; }), 0.1f, 2 });
    c.push_back ({ "bumpyResponse", polylineThrough (319, [] (float x) { return 100.0f * std::sin (x * 0.05f); }), 0.1f, 250 });
    c.push_back ({ "zigzagAboveTolerance", polylineThrough (40, [] (float x) { return std::fmod (x, 2.0f) * 3.0f; }), 0.1f, 40 });
    {
        // one cubic per pixel column, as the smooth traces are built
        QMXPath p;
        p.moveTo (0.0f, 50.0f);
        for (int i = 0; i < 180; ++i)
        {
            const float x = static_cast<float> (i);
            auto y = [] (float v) { return 50.0f + 40.0f * std::sin (v * 0.04f); };
            p.cubicTo (x + 1.0f / 3.0f, y (x + 1.0f / 3.0f), x + 2.0f / 3.0f, y (x + 2.0f / 3.0f), x + 1.0f, y (x + 1.0f));
        }
        c.push_back ({ "cubicPerColumn", p, 0.1f, 120 });
    }
    {
        // the same trace with one sharp bend in the middle (where a new sweep meets the old one): that
        // piece's flattening must not use up the tolerance of the whole trace (38 points without the
        // bend, 70 when the whole trace merges as tightly as the bend needs)
        QMXPath p;
        auto y = [] (float v) { return 50.0f + 40.0f * std::sin (v * 0.04f); };
        p.moveTo (0.0f, y (0.0f));
        for (int i = 0; i < 180; ++i)
        {
            const float x = static_cast<float> (i);
            if (i == 90)
                p.cubicTo (x, y (x) - 30.0f, x + 1.0f, y (x + 1.0f) + 30.0f, x + 1.0f, y (x + 1.0f));
            else
                p.cubicTo (x + 1.0f / 3.0f, y (x + 1.0f / 3.0f), x + 2.0f / 3.0f, y (x + 2.0f / 3.0f), x + 1.0f, y (x + 1.0f));
        }
        c.push_back ({ "cubicPerColumnWithOneSharpBend", p, 0.1f, 55 });
    }
    {
        // points along a shallow arc, each piece bulging outwards by nearly its flattening share: a
        // segment that skips points by the whole tolerance would leave the bulges beyond it
        QMXPath p;
        auto y = [] (float i) { return 0.38f * (i / 40.0f) * (1.0f - i / 40.0f); };
        p.moveTo (0.0f, y (0.0f));
        for (int i = 0; i < 40; ++i)
        {
            const float x = static_cast<float> (i), h = 0.064f;
            const float a = y (x), b = y (x + 1.0f);
            p.cubicTo (x + 1.0f / 3.0f, a + (b - a) / 3.0f + h, x + 2.0f / 3.0f, a + 2.0f * (b - a) / 3.0f + h, x + 1.0f, b);
        }
        c.push_back ({ "bulgingPiecesAlongAnArc", p, 0.1f, 0 });
    }
    {
        // a point a little past the next one, within tolerance of the line but not of the segment that
        // would skip it
        QMXPath p;
        p.moveTo (0, 0).lineTo (10, 0).lineTo (20.09f, 0).lineTo (20, 0.09f);
        c.push_back ({ "overshootThenBack", p, 0.1f, 0 });
    }
    {
        // a spike out along a line and back: the tip is far from any chord of its neighbours
        QMXPath p;
        p.moveTo (0, 0).lineTo (10, 0).lineTo (20, 0).lineTo (30, 0).lineTo (15, 0).lineTo (5, 0);
        c.push_back ({ "outAndBack", p, 0.1f, 0 });
    }
    {
        QMXPath p;
        p.addCircle (50, 50, 40);
        p.moveTo (0, 0).quadTo (30, 60, 60, 0).close();
        p.lineTo (10, 10);
        c.push_back ({ "closedCurvesAndLineAfterClose", p, 0.05f, 0 });
    }
    c.push_back ({ "largeScaleCubic", QMXPath().moveTo (0, 0).cubicTo (0, 4000, 4000, 4000, 4000, 0), 0.5f, 0 });
    return c;
}

class PathToPolyline : public ::testing::TestWithParam<PolylineCase>
{
};
} // namespace

TEST_P (PathToPolyline, StaysWithinToleranceBothWays)
{
    const auto& c = GetParam();
    const auto polyline = c.path.toPolyline (c.tolerance);
    const auto exact = sampled (c.path);
    const auto lines = contoursOf (polyline);
    ASSERT_EQ (lines.size(), exact.size());
    std::size_t points = 0;
    // a little for float rounding at these coordinates
    const float allowed = c.tolerance * 1.001f + 1e-4f * std::max (1.0f, c.path.getBounds().width());
    for (std::size_t k = 0; k < exact.size(); ++k)
    {
        points += lines[k].size();
        EXPECT_EQ (lines[k].front(), exact[k].front());
        EXPECT_EQ (lines[k].back(), exact[k].back());
        for (const auto& p : exact[k])
        {
            ASSERT_LE (distanceToContour (p, lines[k]), allowed) << "path point " << p.x << ", " << p.y;
        }
        for (const auto& p : lines[k])
        {
            ASSERT_LE (distanceToContour (p, exact[k]), allowed) << "polyline point " << p.x << ", " << p.y;
        }
    }
    if (c.maxPoints > 0)
    {
        EXPECT_LE (points, c.maxPoints);
    }
    EXPECT_EQ (polyline.getFillType(), c.path.getFillType());
    EXPECT_EQ (std::count (polyline.verbs().begin(), polyline.verbs().end(), QMXPathVerb::close),
               std::count (c.path.verbs().begin(), c.path.verbs().end(), QMXPathVerb::close));
}

INSTANTIATE_TEST_SUITE_P (Cases, PathToPolyline, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<PolylineCase>& info) { return info.param.name; });

TEST (PathToPolyline, UnusableToleranceLeavesThePathAsItIs)
{
    QMXPath path;
    path.moveTo (0, 0).cubicTo (10, 20, 30, 20, 40, 0);
    for (const float tolerance : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto same = path.toPolyline (tolerance);
        EXPECT_TRUE (std::equal (same.verbs().begin(), same.verbs().end(), path.verbs().begin(), path.verbs().end()));
        EXPECT_TRUE (std::equal (same.points().begin(), same.points().end(), path.points().begin(), path.points().end()));
    }
    EXPECT_TRUE (QMXPath().toPolyline (0.1f).isEmpty());
}
