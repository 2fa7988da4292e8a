/*
 * Builds paths in two ways, from raw verb, point and weight arrays and through the chained calls,
 * and checks the stored result. Bad input raises no error in either case: the path comes out
 * empty, so the tests look for emptiness. The remaining tests cover bounds, transforms, winding
 * direction and the splitting of conics into quads.
 */
#include "platform/canvas/QMXPath.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace kyr::canvas;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row of the table: the arrays handed to fromVerbs and the verb count expected back. Moves and
// lines take one point, verbs 2 and 3 take two, verb 4 takes three and close takes none; verb 3
// also takes one weight.
struct VerbCase
{
    std::string name;
    std::vector<std::uint8_t> verbs;
    std::vector<QMXPoint> points;
    std::vector<float> weights;
    std::size_t expectedVerbs; // 0 = empty path
};

class PathFromVerbs : public ::testing::TestWithParam<VerbCase>
{
};
} // namespace

TEST_P (PathFromVerbs, BuildsOrRejects)
{
    const auto& c = GetParam();
    const auto path = QMXPath::fromVerbs (c.verbs, c.points, c.weights);
    EXPECT_EQ (path.verbs().size(), c.expectedVerbs);
    if (c.expectedVerbs == 0)
    {
        EXPECT_TRUE (path.isEmpty());
        EXPECT_TRUE (path.points().empty());
        // A rejected path holds no verbs, so the loop below would index past its end.
        return;
    }
    EXPECT_EQ (path.points().size(), c.points.size());
    EXPECT_EQ (path.conicWeights().size(), c.weights.size());
    for (std::size_t i = 0; i < c.verbs.size(); ++i)
        EXPECT_EQ (static_cast<int> (path.verbs()[i]), c.verbs[i]);
}

namespace
{
// Points and weights must be used up exactly. In "allCurves", 1 + 2 + 2 + 3 + 0 = 8 points and one
// weight match; "onePointShort" needs 1 + 1 + 3 = 5 but brings 4. Weights must be finite and above
// zero, points finite, and the first verb a move.
const VerbCase kVerbCases[] = {
    VerbCase { "lines", { 0, 1, 1, 5 }, { { 0, 0 }, { 10, 0 }, { 10, 10 } }, {}, 4 },
    VerbCase { "allCurves", { 0, 2, 3, 4, 5 }, { { 0, 0 }, { 5, 5 }, { 10, 0 }, { 15, 5 }, { 20, 0 }, { 25, 5 }, { 30, 5 }, { 35, 0 } }, { 0.7f }, 5 },
    VerbCase { "twoContours", { 0, 1, 5, 0, 1 }, { { 0, 0 }, { 1, 1 }, { 5, 5 }, { 6, 6 } }, {}, 5 },
    VerbCase { "empty", {}, {}, {}, 0 },
    VerbCase { "onePointShort", { 0, 1, 4 }, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, {}, 0 },
    VerbCase { "onePointTooMany", { 0, 1 }, { { 0, 0 }, { 1, 1 }, { 2, 2 } }, {}, 0 },
    VerbCase { "verbNine", { 0, 9, 1 }, { { 0, 0 }, { 1, 1 } }, {}, 0 },
    VerbCase { "conicWithoutWeight", { 0, 3 }, { { 0, 0 }, { 1, 1 }, { 2, 0 } }, {}, 0 },
    VerbCase { "weightWithoutConic", { 0, 1 }, { { 0, 0 }, { 1, 1 } }, { 0.5f }, 0 },
    VerbCase { "zeroWeight", { 0, 3 }, { { 0, 0 }, { 1, 1 }, { 2, 0 } }, { 0.0f }, 0 },
    VerbCase { "nanWeight", { 0, 3 }, { { 0, 0 }, { 1, 1 }, { 2, 0 } }, { kNaN }, 0 },
    VerbCase { "nanPoint", { 0, 1, 1 }, { { 0, 0 }, { kNaN, 1 }, { 2, 2 } }, {}, 0 },
    VerbCase { "infinitePoint", { 0, 1 }, { { 0, 0 }, { 1, -kInf } }, {}, 0 },
    VerbCase { "lineBeforeMove", { 1, 0, 1 }, { { 1, 1 }, { 0, 0 }, { 2, 2 } }, {}, 0 },
    VerbCase { "closeBeforeMove", { 5, 0, 1 }, { { 0, 0 }, { 2, 2 } }, {}, 0 },
};
} // namespace

// Row names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table, PathFromVerbs, ::testing::ValuesIn (kVerbCases),
    [] (const auto& info) { return info.param.name; });

// Kept out of the table because the stored verbs differ from the input here: closing returns the
// pen to (3, 4), and the inserted move repeats that point ahead of (7, 7).
TEST (Path, LineAfterCloseStartsAtTheContourStart)
{
    const std::uint8_t verbs[] = { 0, 1, 5, 1 };
    const QMXPoint points[] = { { 3, 4 }, { 10, 0 }, { 7, 7 } };
    const auto path = QMXPath::fromVerbs (verbs, points);
    ASSERT_EQ (path.verbs().size(), 5u); // a move is put in before the last line
    EXPECT_EQ (path.verbs()[3], QMXPathVerb::move);
    EXPECT_EQ (path.points()[2], (QMXPoint { 3, 4 }));
}

// One bad coordinate spoils the whole path, and the valid lineTo after it doesn't revive it; reset
// makes it usable again. Finite input can fail as well: scaling the circle's x of 5 by 1e38
// exceeds the float range of about 3.4e38.
TEST (Path, NonFiniteCoordinateEmptiesTheBuiltPath)
{
    QMXPath path;
    path.moveTo (0, 0).lineTo (10, 10).lineTo (kNaN, 3).lineTo (5, 5);
    EXPECT_TRUE (path.isEmpty());
    path.addRect ({ 0, 0, kInf, 1 });
    EXPECT_TRUE (path.isEmpty());
    path.reset();
    path.addCircle (5, 5, 2);
    EXPECT_FALSE (path.isEmpty());
    path.transform (QMXMatrix::makeScale (1e38f, 1e38f));
    EXPECT_TRUE (path.isEmpty());
}

TEST (Path, BoundsTransformAndAddPath)
{
    QMXPath path;
    path.addRect ({ 1, 2, 11, 7 });
    EXPECT_EQ (path.getBounds(), (QMXRect { 1, 2, 11, 7 }));
    path.transform (QMXMatrix::makeScale (2, 3));
    EXPECT_EQ (path.getBounds(), (QMXRect { 2, 6, 22, 21 }));

    QMXPath combined;
    combined.addCircle (0, 0, 1);
    combined.addPath (path, QMXMatrix::makeTranslate (100, 0));
    // The rect moves to x 102 to 122, y 6 to 21, and the circle supplies the -1 edges.
    EXPECT_EQ (combined.getBounds(), (QMXRect { -1, -1, 122, 21 }));
    combined.addPath (combined); // adding itself doubles it
    // The circle has 6 verbs and the rect 5. Appending must copy just those 11, though source and
    // destination are the same growing path.
    EXPECT_EQ (combined.verbs().size(), 2 * (6u + 5u));
}

TEST (Path, RoundRectIsClockwiseOnScreen)
{
    QMXPath path;
    path.addRoundRect ({ 0, 0, 100, 40 }, 5, 5);
    // shoelace over the points (curves' control points included): positive = clockwise with y down
    double area = 0.0;
    const auto pts = path.points();
    for (std::size_t i = 0; i < pts.size(); ++i)
    {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        // Right then down, (0, 0), (1, 0), (1, 1), sums to +1, which confirms the sign. The modulo
        // above closes the polygon, and the sum is twice the area, of which only the sign matters.
        area += static_cast<double> (a.x) * b.y - static_cast<double> (b.x) * a.y;
    }
    EXPECT_GT (area, 0.0);
    EXPECT_EQ (path.getBounds(), (QMXRect { 0, 0, 100, 40 }));
    // radii larger than half a side are clamped
    QMXPath pill;
    pill.addRoundRect ({ 0, 0, 100, 40 }, 50, 50);
    EXPECT_EQ (pill.getBounds(), (QMXRect { 0, 0, 100, 40 }));
}

TEST (Path, ConicSplitsIntoQuadsThatFollowTheCircle)
{
    // a quarter circle of radius 100 as one conic of weight sqrt(2)/2
    QMXPoint quads[65];
    // Neighbouring quads share an end point, so n quads take 2n + 1 entries and the array holds up
    // to 32. Even entries are on the curve and odd ones are control points, which lie off the
    // circle and aren't checked.
    const int count = QMXPath::conicToQuads ({ 100, 0 }, { 100, 100 }, { 0, 100 }, 0.70710678f, 0.01f, quads);
    EXPECT_GE (count, 4);
    for (int i = 0; i <= 2 * count; i += 2) // the on-curve points lie on the circle
        EXPECT_NEAR (std::hypot (quads[i].x, quads[i].y), 100.0f, 1e-3f);
}
