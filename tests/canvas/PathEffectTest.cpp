/*
 * Runs dash and discrete path effects over lines, a square and a circle whose results can be
 * worked out by hand. Most tests call filterPath directly and then read the output back, either
 * through QMXPathMeasure, which turns each dash into a contour with a length and end points, or
 * from its raw points. Two tests also draw through a canvas and probe pixels, to show that a paint
 * applies its effect and what is drawn when the effect refuses. The factories return null for
 * unusable numbers, while filterPath returns false when a path would need too many pieces.
 */
#include "CanvasTestSupport.h"
#include "platform/canvas/QMXPathMeasure.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One dash seen from outside: where its contour begins and ends, in the direction of travel.
struct Piece
{
    QMXPoint start, end;
};

// the start and end point of every contour of a path
std::vector<Piece> piecesOf (const QMXPath& path)
{
    // Contours come out in path order, so index i is the i-th dash along the source line. The null
    // argument leaves out the tangent, which isn't needed here.
    std::vector<Piece> pieces;
    const QMXPathMeasure measure (path);
    for (int c = 0; c < measure.getContourCount(); ++c)
    {
        Piece piece;
        measure.getPosTan (c, 0.0f, &piece.start, nullptr);
        measure.getPosTan (c, measure.getLength (c), &piece.end, nullptr);
        pieces.push_back (piece);
    }
    return pieces;
}

// Lies at y = 5, so a stroke 2 wide covers pixel rows 4 and 5 completely and a probe in row 5 sees
// full alpha.
QMXPath horizontalLine (float length)
{
    QMXPath line;
    line.moveTo (0, 5).lineTo (length, 5);
    return line;
}
} // namespace

// The period is 4 + 3 = 7, and 70 / 7 gives ten periods. Dash i covers [7i, 7i + 4]; the last ends
// at 67 and its gap fills the line exactly, so no eleventh, empty piece may appear at 70.
TEST (DashEffect, FourThreeOnSeventyPixelsGivesTenDashes)
{
    const float intervals[] = { 4, 3 };
    auto dash = QMXPathEffect::makeDash (intervals, 0.0f);
    ASSERT_NE (dash, nullptr);
    QMXPath dashed;
    ASSERT_TRUE (dash->filterPath (dashed, horizontalLine (70), 1.0f));
    const auto pieces = piecesOf (dashed);
    ASSERT_EQ (pieces.size(), 10u);
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_NEAR (pieces[i].start.x, 7.0f * i, 1e-4f);
        EXPECT_NEAR (pieces[i].end.x, 7.0f * i + 4.0f, 1e-4f);
        EXPECT_FLOAT_EQ (pieces[i].start.y, 5.0f);
    }
}

// The phase is how far into the pattern the line starts. At 2, half of the first dash is already
// used up, leaving [0, 2]; after the gap, dashes start at 5 + 7k, and the one at 68 is cut off by
// the end of the line at 70. That makes 1 + 10 pieces. Phases beyond the period or below zero must
// wrap to the same result.
TEST (DashEffect, PhaseShiftsTheDashes)
{
    const float intervals[] = { 4, 3 };
    for (const float phase : { 2.0f, 9.0f, -5.0f }) // 9 and -5 are 2 modulo the period
    {
        QMXPath dashed;
        ASSERT_TRUE (QMXPathEffect::makeDash (intervals, phase)->filterPath (dashed, horizontalLine (70), 1.0f));
        const auto pieces = piecesOf (dashed);
        // [0, 2], [5, 9], [12, 16] ... [61, 65], [68, 70]
        ASSERT_EQ (pieces.size(), 11u) << phase;
        EXPECT_NEAR (pieces[0].start.x, 0.0f, 1e-4f);
        EXPECT_NEAR (pieces[0].end.x, 2.0f, 1e-4f);
        EXPECT_NEAR (pieces[1].start.x, 5.0f, 1e-4f);
        EXPECT_NEAR (pieces[1].end.x, 9.0f, 1e-4f);
        EXPECT_NEAR (pieces[10].start.x, 68.0f, 1e-4f);
        EXPECT_NEAR (pieces[10].end.x, 70.0f, 1e-4f);
    }
}

// On a closed contour the last dash runs on through the start point, so its two halves must become
// one contour; left apart they would give five pieces, with stroke caps meeting at the corner.
TEST (DashEffect, DashOverTheStartOfAClosedContourIsOnePiece)
{
    QMXPath square;
    square.addRect ({ 0, 0, 10, 10 }); // perimeter 40
    const float intervals[] = { 6, 4 };
    QMXPath dashed;
    // phase 3: on [0, 3], off, on [7, 13], [17, 23], [27, 33], then [37, 40] joins [0, 3]
    ASSERT_TRUE (QMXPathEffect::makeDash (intervals, 3.0f)->filterPath (dashed, square, 1.0f));
    const QMXPathMeasure measure (dashed);
    ASSERT_EQ (measure.getContourCount(), 4);
    // The joined piece comes first: 3 units from [37, 40] and 3 from [0, 3]. Distance 37 is 7
    // along the left side from (0, 10), hence the start at (0, 3).
    EXPECT_NEAR (measure.getLength (0), 6.0f, 1e-4f);
    QMXPoint start;
    measure.getPosTan (0, 0.0f, &start, nullptr);
    EXPECT_NEAR (start.x, 0.0f, 1e-4f);
    EXPECT_NEAR (start.y, 3.0f, 1e-4f); // 3 before the start, on the left side going up
}

// Each side is 40 long, so corners lie at distances 0, 40, 80 and 120, and dashes at [30, 50],
// [70, 90], [110, 130] and [150, 160] plus [0, 10] are centred on them. A filled dash is closed by
// a straight line between its ends, giving a small triangle: at the top right, (40, 10), (50, 10),
// (50, 20). The probed corner pixels lie wholly inside these triangles.
TEST (DashEffect, DashedFillCoversOnlyAlongTheDashes)
{
    auto surface = makeSurface (60, 60);
    auto* canvas = surface->getCanvas();
    // perimeter 160 from (10, 10) clockwise; phase 10 puts every dash across a corner
    const float intervals[] = { 20, 20 };
    QMXPaint paint = antiAliasedPaint (0xFF000000);
    paint.setPathEffect (QMXPathEffect::makeDash (intervals, 10.0f));
    canvas->drawRect ({ 10, 10, 50, 50 }, paint);
    EXPECT_EQ (surface->getPixel (30, 30), 0u); // the middle of the rect
    EXPECT_EQ (surface->getPixel (30, 11), 0u); // next to a gap
    for (const auto& corner : { QMXPoint { 47, 12 }, QMXPoint { 47, 47 }, QMXPoint { 12, 47 }, QMXPoint { 12, 12 } })
        EXPECT_EQ (alphaOf (surface->getPixel (static_cast<int> (corner.x), static_cast<int> (corner.y))), 255)
            << corner.x << "," << corner.y;

    // and a dashed stroke draws the dashes
    surface->getCanvas()->clear (0);
    // The paint keeps its effect and phase 10, so this line starts halfway through a dash: on for
    // 10, off for 20, on for 20, then off to the end.
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (2.0f);
    canvas->drawLine (0, 5, 60, 5, paint); // on [0, 10], [30, 50]
    EXPECT_EQ (alphaOf (surface->getPixel (5, 5)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 5)), 0);
    EXPECT_EQ (alphaOf (surface->getPixel (40, 5)), 255);
}

// The interval count must be even and no more than 64, each value finite and not negative, and
// their sum above zero. A single zero is fine, as { 0, 5 } shows; { 0, 0 } has no period to
// advance by. The phase must be finite too.
TEST (DashEffect, FactoryRejectsUnusableIntervals)
{
    const std::vector<std::vector<float>> bad = { {},
                                                  { 4 },
                                                  { 4, 3, 2 },
                                                  std::vector<float> (66, 1.0f),
                                                  { 4, -1 },
                                                  { kNaN, 3 },
                                                  { 4, kInf },
                                                  { 0, 0 } };
    for (const auto& intervals : bad)
        EXPECT_EQ (QMXPathEffect::makeDash (intervals, 0.0f), nullptr) << intervals.size();
    const float good[] = { 0, 5 };
    EXPECT_EQ (QMXPathEffect::makeDash (good, kNaN), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDash (good, kInf), nullptr);
    EXPECT_NE (QMXPathEffect::makeDash (good, 0.0f), nullptr);
    EXPECT_NE (QMXPathEffect::makeDash (std::vector<float> (64, 1.0f), 0.0f), nullptr);
}

// The number of dashes depends on the length of the path, so the factory accepts these intervals
// and the refusal comes from filterPath, which leaves the output empty. With a period of 0.002 a
// line of 1000 needs 500,000 dashes and is refused; with 0.02 it needs 50,000 and passes, so the
// limit lies between the two.
TEST (DashEffect, TooManyPiecesLeaveThePathUndashed)
{
    const float tiny[] = { 0.001f, 0.001f };
    auto dash = QMXPathEffect::makeDash (tiny, 0.0f);
    QMXPath dashed;
    EXPECT_FALSE (dash->filterPath (dashed, horizontalLine (1000), 1.0f)); // 500,000 dashes
    EXPECT_TRUE (dashed.isEmpty());

    // drawn with the effect refused, the line is stroked whole
    auto surface = makeSurface (100, 10);
    QMXPaint paint (0xFF000000);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (2.0f);
    paint.setPathEffect (dash);
    surface->getCanvas()->drawPath (horizontalLine (1000), paint);
    // Full alpha tells a whole stroke from a dashed one: equal dashes and gaps this fine would
    // cover only about half the pixel.
    EXPECT_EQ (alphaOf (surface->getPixel (50, 5)), 255);

    const float fine[] = { 0.01f, 0.01f };
    EXPECT_TRUE (QMXPathEffect::makeDash (fine, 0.0f)->filterPath (dashed, horizontalLine (1000), 1.0f)); // 50,000
    EXPECT_EQ (QMXPathMeasure (dashed).getContourCount(), 50000);
}

// The jitter depends only on its inputs, so redrawing a path doesn't make it flicker. Steps of 10
// along 100 units give ten segments and 11 points.
TEST (DiscreteEffect, SameSeedSamePathOtherSeedOther)
{
    const auto line = horizontalLine (100);
    QMXPath a, b, c;
    ASSERT_TRUE (QMXPathEffect::makeDiscrete (10, 3, 0)->filterPath (a, line, 1.0f));
    ASSERT_TRUE (QMXPathEffect::makeDiscrete (10, 3, 0)->filterPath (b, line, 1.0f));
    ASSERT_TRUE (QMXPathEffect::makeDiscrete (10, 3, 7)->filterPath (c, line, 1.0f));
    ASSERT_EQ (a.points().size(), 11u);
    EXPECT_TRUE (std::equal (a.points().begin(), a.points().end(), b.points().begin(), b.points().end()));
    EXPECT_FALSE (std::equal (a.points().begin(), a.points().end(), c.points().begin(), c.points().end()));
    int moved = 0;
    for (std::size_t i = 0; i < a.points().size(); ++i)
    {
        const auto p = a.points()[i];
        EXPECT_NEAR (p.x, 10.0f * i, 1e-3f); // moved across the line only
        EXPECT_LE (std::abs (p.y - 5.0f), 3.0f);
        // Counts points displaced noticeably; without it, an effect that returned the line
        // unchanged would meet both bounds above.
        moved += std::abs (p.y - 5.0f) > 0.1f;
    }
    EXPECT_GT (moved, 5);
}

// The closing verb joins the last joint to the first, so the first point isn't repeated and 26
// joints mean 26 points. Joints move across the outline, which on a circle is along the radius, so
// each stays within the deviation of 2 from radius 20; the extra 0.01 absorbs rounding.
TEST (DiscreteEffect, ClosedContourStaysClosed)
{
    QMXPath circle;
    circle.addCircle (50, 50, 20);
    QMXPath jittered;
    ASSERT_TRUE (QMXPathEffect::makeDiscrete (5, 2, 1)->filterPath (jittered, circle, 1.0f));
    EXPECT_EQ (jittered.verbs().back(), QMXPathVerb::close);
    EXPECT_EQ (jittered.points().size(), 26u); // ceil(2 pi 20 / 5) joints
    for (const auto& p : jittered.points())
        EXPECT_NEAR (std::hypot (p.x - 50.0f, p.y - 50.0f), 20.0f, 2.01f);
}

// The segment length must be finite and above zero. The deviation need only be finite, and a
// negative one is accepted.
TEST (DiscreteEffect, FactoryRejectsUnusableNumbersAndHugeCounts)
{
    EXPECT_EQ (QMXPathEffect::makeDiscrete (0, 1), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDiscrete (-2, 1), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDiscrete (kNaN, 1), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDiscrete (kInf, 1), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDiscrete (5, kNaN), nullptr);
    EXPECT_EQ (QMXPathEffect::makeDiscrete (5, -kInf), nullptr);
    EXPECT_NE (QMXPathEffect::makeDiscrete (5, -1), nullptr);
    QMXPath out;
    // 100 / 0.0001 asks for a million segments, which is refused per path, as with dashes.
    EXPECT_FALSE (QMXPathEffect::makeDiscrete (1e-4f, 1)->filterPath (out, horizontalLine (100), 1.0f));
    EXPECT_TRUE (out.isEmpty());
}
