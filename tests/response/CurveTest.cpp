/*
 * Feeds known levels into the response curve and known points into the spline builder, then checks
 * the resulting numbers and pixels against values worked out by hand. Curve tests call setResponse
 * first, since that call fills the y values and the path, and then either read those members or
 * paint through the fixture's draw. Spline tests break the returned path into its control points
 * with cubicsOf and check those against the equations of a natural cubic spline. Y grows downwards
 * throughout, so a louder level has a smaller y.
 */
#include "ResponseFixture.h"

#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRSmoothCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace response::test;
using kyr::canvas::QMXPathVerb;
using kyr::canvas::QMXPoint;

namespace
{
// Needs at < n, because the index is not checked. Callers pass data() of the temporary, which is
// valid only until the end of that statement.
std::vector<float> spike (unsigned n, unsigned at, float level)
{
    std::vector<float> r (n, 0.0f);
    r[at] = level;
    return r;
}
} // namespace

TEST (KYRFreqResp, SpikePeaksTwoPointsRightWithTriangularWeights)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    // An assert, because the reads below index up to 105 and would run past a shorter array.
    ASSERT_EQ (curve.mNumPoints, 319u);
    const float mid = 137.0f;
    curve.setResponse (spike (curve.mNumPoints, 100, 12.0f).data());

    // +12 dB on the default +-12 range is the top edge: the spike pulls 137 units up, spread as 1 2 3 2 1 / 9
    const float weights[] { 1, 2, 3, 2, 1 };
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_NEAR (mid - curve.mYValues.data[100 + k], 137.0f * weights[k] / 9.0f, 1e-3f) << k;
    // The points just outside the five taps must stay exactly on the middle row. With k = 2 the
    // peak rises 137 * 3 / 9 = 45.67 units, to y 91.33.
    EXPECT_FLOAT_EQ (curve.mYValues.data[99], mid);
    EXPECT_FLOAT_EQ (curve.mYValues.data[105], mid);
    const auto* top = std::min_element (curve.mYValues.data, curve.mYValues.data + curve.mNumPoints);
    // The pointer difference is the index of the highest point: the input index 100 plus the
    // two-point delay of a five-tap window.
    EXPECT_EQ (top - curve.mYValues.data, 102);
}

TEST (KYRFreqResp, PointsPerPixelSetsCountAndSmoothing)
{
    // 0.2 points per pixel: 64 points, no smoothing; 0 or below: one point, no smoothing
    KYRFreqResp coarse (6, productRange(), 0.2f);
    // 318 * 0.2 = 63.6 gives 64 points, just as 318 * 1 gives 319 and 318 * 0 gives 1: the whole
    // part plus one.
    EXPECT_EQ (coarse.mNumPoints, 64u);
    EXPECT_EQ (coarse.mTaps, 1u);
    coarse.setResponse (spike (64, 10, 12.0f).data());
    // With a single tap the spike keeps its full height and its index, so point 10 reaches the top
    // edge and point 11 is untouched.
    EXPECT_FLOAT_EQ (coarse.mYValues.data[10], 0.0f);
    EXPECT_FLOAT_EQ (coarse.mYValues.data[11], 137.0f);

    KYRFreqResp none (6, productRange(), 0.0f);
    EXPECT_EQ (none.mNumPoints, 1u);
    const float level = 6.0f;
    none.setResponse (&level);
    // 6 dB is half of the 12 dB range, so the only point lies halfway between the middle row and
    // the top. One float is enough input because mNumPoints is 1.
    EXPECT_FLOAT_EQ (none.mYValues.data[0], 137.0f * 0.5f);

    KYRFreqResp fine (6, productRange(), 1.0f);
    EXPECT_EQ (fine.mTaps, 5u);
    EXPECT_NEAR (fine.mFrequencies.data[0], productRange().start, 1e-3f);
    // The last frequency is about 61 kHz, where float rounding is much coarser than at the 6.5 Hz
    // start, hence the wider tolerance.
    EXPECT_NEAR (fine.mFrequencies.data[318], productRange().end, 1.0f);
    // 20 Hz sits at x 39
    EXPECT_NEAR (fine.mFrequencies.data[39], 20.0f, 0.01f);
}

TEST (KYRFreqResp, FlatResponseDrawsOnlyTheMiddleRow)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    auto before = draw (curve);
    EXPECT_EQ (maxAlpha (*before, 0, 0, 317, 273), 0) << "no curve before the first response";

    curve.setResponse (std::vector<float> (curve.mNumPoints, 0.0f).data());
    auto s = draw (curve);
    // a 2-unit stroke centred on y 137 covers rows 136 and 137 only
    for (int x = 2; x < 316; x += 7)
    {
        EXPECT_GT (alphaAt (*s, x, 136), 200) << x;
        EXPECT_GT (alphaAt (*s, x, 137), 200) << x;
    }
    // Rows 135 and 138 are left out of both checks, so slight antialiasing at the stroke's edges
    // does not fail the test.
    EXPECT_EQ (maxAlpha (*s, 0, 0, 317, 134), 0);
    EXPECT_EQ (maxAlpha (*s, 0, 139, 317, 273), 0);
    EXPECT_FALSE (curve.needsRender (true)) << "the empty layers keep nothing marked";
    curve.setResponse (std::vector<float> (curve.mNumPoints, 0.0f).data());
    // Setting the same levels again still marks the curve for painting; there is no comparison
    // with the previous response.
    EXPECT_TRUE (curve.needsRender (false));
}

TEST (KYRFreqResp, DarkModeStrokesInTheDarkColour)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    curve.mNormalColour = { 0.0f, 0.0f, 1.0f, 1.0f };
    curve.mDarkColour = { 1.0f, 0.0f, 0.0f, 1.0f };
    curve.setResponse (std::vector<float> (curve.mNumPoints, 0.0f).data());
    // Pixels read as alpha, red, green, blue from the top byte down, so opaque blue is 0xff0000ff.
    // Row 136 is fully covered by the stroke, which allows an exact comparison.
    EXPECT_EQ (draw (curve)->getPixel (100, 136), 0xff0000ffu);
    // No new response is needed after the switch: the colour is chosen while painting, and draw
    // forces a repaint.
    curve.mDarkMode = 1;
    EXPECT_EQ (draw (curve)->getPixel (100, 136), 0xffff0000u);
}

TEST (KYRFreqResp, RangeMapsLevelsOntoTheAxis)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    // The range has to be set before setResponse, which is where levels become y values. Here 6 dB
    // gives 137 - 49.82 = 87.18. Checking from index 0 also shows that the smoothing does not
    // start from silence.
    curve.mDecibelRange = { -16.5f, 16.5f };
    curve.setResponse (std::vector<float> (curve.mNumPoints, 6.0f).data());
    // constant input stays constant through the smoothing
    for (unsigned i = 0; i < curve.mNumPoints; i += 37)
        EXPECT_NEAR (curve.mYValues.data[i], 137.0f - 137.0f * 6.0f / 16.5f, 1e-3f);
    ASSERT_TRUE (curve.mCurve.isValid());
    // One path point per sample means straight segments; cubics would add two control points each.
    EXPECT_EQ (curve.mCurve.get().points().size(), curve.mNumPoints);
}

// ---------------------------------------------------------------------------------------------------

namespace
{
struct Segments
{
    // Entry i of each list belongs to segment i: its first control point, second control point and
    // end. The segment begins at end[i - 1], or at start for the first.
    std::vector<QMXPoint> c, d, end;
    QMXPoint start {};
};

// Verbs other than move and cubic are dropped, so a path with straight pieces shows up as too few
// entries in the lists.
Segments cubicsOf (const kyr::canvas::QMXPath& path)
{
    Segments s;
    path.forEachSegment ([&] (QMXPathVerb verb, const QMXPoint* pts, float) {
        if (verb == QMXPathVerb::move)
            s.start = pts[0];
        else if (verb == QMXPathVerb::cubic)
        {
            s.c.push_back (pts[1]);
            s.d.push_back (pts[2]);
            s.end.push_back (pts[3]);
        }
    });
    return s;
}
} // namespace

TEST (buildSmoothCurve, PassesThroughEveryPointAndSolvesTheSpline)
{
    // The fixed seed repeats the same points on every run. Steps of at least 1 keep x strictly
    // increasing.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> step (1.0f, 9.0f), level (-50.0f, 50.0f);
    // Three points are the smallest spline case, with no interior equation; 181 fills the working
    // rows completely.
    for (const unsigned count : { 3u, 4u, 7u, 181u })
    {
        std::vector<QMXPoint> p (count);
        float x = 0.0f;
        for (auto& q : p)
            q = { x += step (rng), level (rng) };
        KYRSmoothCurveRows rows (181);
        const auto s = cubicsOf (buildSmoothCurve (p.data(), count, rows));
        const unsigned n = count - 1;
        ASSERT_EQ (s.c.size(), n);
        EXPECT_EQ (s.start, p[0]);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ (s.end[i], p[i + 1]);

        for (unsigned i = 0; i + 1 < n; ++i)
        {
            // C1 at every joint: the incoming and outgoing handles mirror each other about the point
            EXPECT_NEAR (p[i + 1].x - s.d[i].x, s.c[i + 1].x - p[i + 1].x, 1e-3f);
            EXPECT_NEAR (p[i + 1].y - s.d[i].y, s.c[i + 1].y - p[i + 1].y, 1e-3f);
        }
        // the equations the first control points solve
        auto near = [] (float a, float b) { return std::abs (a - b) <= 2e-3f * std::max (1.0f, std::abs (b)); };
        // Zero curvature at the first point, combined with the mirrored handles at p[1], gives
        // this row.
        EXPECT_TRUE (near (2 * s.c[0].y + s.c[1].y, p[0].y + 2 * p[1].y));
        for (unsigned i = 1; i + 1 < n; ++i)
            EXPECT_TRUE (near (s.c[i - 1].y + 4 * s.c[i].y + s.c[i + 1].y, 4 * p[i].y + 2 * p[i + 1].y)) << count << " " << i;
        // Zero curvature at the end puts the last d midway between c and p[n]; inserting that into
        // the joint's equation and doubling it gives the factors 2, 7, 8 and 1.
        EXPECT_TRUE (near (2 * s.c[n - 2].y + 7 * s.c[n - 1].y, 8 * p[n - 1].y + p[n].y));
        EXPECT_TRUE (near (s.d[n - 1].x, (s.c[n - 1].x + p[n].x) * 0.5f));
    }
}

TEST (buildSmoothCurve, EquallySpacedLineKeepsHandlesOnTheLineAtThirds)
{
    // Traced for x, the first controls are 1, 4 and 7: the middle equation gives 1 + 16 + 7 = 24 =
    // 4 * 3 + 2 * 6.
    const QMXPoint p[] { { 0, 0 }, { 3, 6 }, { 6, 12 }, { 9, 18 } };
    KYRSmoothCurveRows rows (4);
    const auto s = cubicsOf (buildSmoothCurve (p, 4, rows));
    ASSERT_EQ (s.c.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (s.c[i].x, p[i].x + 1.0f, 1e-4f);
        EXPECT_NEAR (s.c[i].y, p[i].y + 2.0f, 1e-4f);
        EXPECT_NEAR (s.d[i].x, p[i].x + 2.0f, 1e-4f);
    }
}

TEST (buildSmoothCurve, TwoPointsGiveALineFewerNothing)
{
    const QMXPoint p[] { { 1, 2 }, { 5, 7 } };
    KYRSmoothCurveRows rows (2);
    const auto line = buildSmoothCurve (p, 2, rows);
    ASSERT_EQ (line.verbs().size(), 2u);
    EXPECT_EQ (line.verbs()[1], QMXPathVerb::line);
    EXPECT_EQ (line.points()[1], p[1]);
    EXPECT_TRUE (buildSmoothCurve (p, 1, rows).isEmpty());
    EXPECT_TRUE (buildSmoothCurve (p, 0, rows).isEmpty());
    // The capacity of the rows must be checked before any point is read, because p holds only two.
    EXPECT_THROW (buildSmoothCurve (p, 3, rows), std::length_error);
}
