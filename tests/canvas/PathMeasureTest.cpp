/*
 * Checks measured lengths against closed formulas, then the lookup of positions and pieces by
 * contour index and distance. Curve lengths get a tolerance because they are approximated;
 * straight ones are compared as floats.
 */
#include "platform/canvas/QMXPathMeasure.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace kyr::canvas;

TEST (PathMeasure, CircleLength)
{
    QMXPath path;
    path.addCircle (50, 50, 10);
    const QMXPathMeasure measure (path);
    ASSERT_EQ (measure.getContourCount(), 1);
    EXPECT_NEAR (measure.getLength (0), 62.83f, 0.05f);
    EXPECT_TRUE (measure.isClosed (0));
}

// The straight perimeter is 280. Each corner takes 5 off two sides, 40 in all, and the four
// quarter arcs add one full circle of radius 5, 10 pi, giving about 271.4.
TEST (PathMeasure, RoundRectLength)
{
    QMXPath path;
    path.addRoundRect ({ 0, 0, 100, 40 }, 5, 5);
    const QMXPathMeasure measure (path);
    EXPECT_NEAR (measure.getLength (0), 280.0 - 40.0 + 10.0 * std::numbers::pi, 0.05);
}

// A weight of sqrt(2)/2 makes this conic an exact quarter circle of radius 10 about the origin.
TEST (PathMeasure, ConicQuarterCircleLength)
{
    QMXPath path;
    path.moveTo (10, 0).conicTo (10, 10, 0, 10, 0.70710678f);
    const QMXPathMeasure measure (path);
    EXPECT_NEAR (measure.getLength (0), 5.0 * std::numbers::pi, 0.01);
    EXPECT_FALSE (measure.isClosed (0));
}

// The sides are 30 and 40, and the closing edge back to (0, 0) is 50. The second constructor
// argument counts that edge even though the path has no close verb.
TEST (PathMeasure, ClosingSegmentCountsOnlyForClosedContours)
{
    QMXPath open;
    open.moveTo (0, 0).lineTo (30, 0).lineTo (30, 40);
    QMXPath closed = open;
    closed.close();
    EXPECT_FLOAT_EQ (QMXPathMeasure (open).getLength (0), 70.0f);
    EXPECT_FLOAT_EQ (QMXPathMeasure (closed).getLength (0), 120.0f);
    EXPECT_FLOAT_EQ (QMXPathMeasure (open, true).getLength (0), 120.0f);
}

TEST (PathMeasure, ContoursPositionsAndSegments)
{
    QMXPath path;
    path.moveTo (0, 0).lineTo (10, 0);
    path.moveTo (5, 5); // a lone move has no length and is skipped
    path.moveTo (0, 20).lineTo (0, 40);
    const QMXPathMeasure measure (path);
    // Indices count measured contours, not moves: the line from (0, 20) is contour 1, and index 2
    // is out of range.
    ASSERT_EQ (measure.getContourCount(), 2);
    EXPECT_FLOAT_EQ (measure.getTotalLength(), 30.0f);
    QMXPoint p, t;
    ASSERT_TRUE (measure.getPosTan (1, 5.0f, &p, &t));
    EXPECT_EQ (p, (QMXPoint { 0, 25 }));
    EXPECT_EQ (t, (QMXPoint { 0, 1 }));
    EXPECT_FALSE (measure.getPosTan (2, 1.0f, &p, &t));

    QMXPath piece;
    measure.getSegment (0, 2.0f, 7.0f, piece, true);
    EXPECT_EQ (piece.getBounds(), (QMXRect { 2, 0, 7, 0 }));
}
