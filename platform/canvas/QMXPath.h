#pragma once
// A vector path: contours of lines, quadratic, conic and cubic curves, with a fill rule. Paths built
// from outside data (verbs, points, weights) are checked; anything inconsistent gives an empty path.

#include "platform/canvas/QMXGeometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kyr::canvas
{
// numbering of the verbs in serialised paths
enum class QMXPathVerb : std::uint8_t
{
    move = 0,
    line = 1,
    quad = 2,
    conic = 3,
    cubic = 4,
    close = 5
};

enum class QMXFillType
{
    winding,
    evenOdd
};

class QMXPath
{
public:
    QMXPath() = default;

    // Builds a path from verbs, their points and one weight per conic. Returns an empty path when a verb
    // is unknown, the point or weight counts do not match the verbs, a segment comes before the first
    // move, or a point or weight is not finite (weights must also be > 0).
    static QMXPath fromVerbs (std::span<const std::uint8_t> verbs, std::span<const QMXPoint> points,
                              std::span<const float> conicWeights = {},
                              QMXFillType fillType = QMXFillType::winding);

    // Building. A non-finite coordinate empties the path for good (until reset); a segment without a
    // current contour starts one at the last contour's start (or at the origin).
    QMXPath& moveTo (float x, float y);
    QMXPath& lineTo (float x, float y);
    QMXPath& quadTo (float x1, float y1, float x2, float y2);
    QMXPath& conicTo (float x1, float y1, float x2, float y2, float weight);
    QMXPath& cubicTo (float x1, float y1, float x2, float y2, float x3, float y3);
    QMXPath& close();

    QMXPath& addRect (const QMXRect& rect);
    // clockwise on screen, starting after the top-left corner; radii are clamped to half the sides
    QMXPath& addRoundRect (const QMXRect& rect, float rx, float ry);
    QMXPath& addOval (const QMXRect& oval);
    QMXPath& addCircle (float cx, float cy, float radius);
    // an open contour along the oval from startDegrees over sweepDegrees (clockwise positive, |sweep| <= 360)
    QMXPath& addArc (const QMXRect& oval, float startDegrees, float sweepDegrees);
    QMXPath& addPath (const QMXPath& other, const QMXMatrix& matrix = {});

    void transform (const QMXMatrix& matrix);
    void reset();
    // room for that many more verbs and points, so a path of known size is built without regrowing
    void reserve (std::size_t verbs, std::size_t points);

    void setFillType (QMXFillType type) noexcept { mFillType = type; }
    QMXFillType getFillType() const noexcept { return mFillType; }

    bool isEmpty() const noexcept { return mVerbs.empty(); }
    // true when a quadratic, conic or cubic segment is among the verbs
    bool hasCurves() const noexcept;
    // bounds of all points, control points included (empty rect for an empty path)
    QMXRect getBounds() const noexcept;

    std::span<const QMXPathVerb> verbs() const noexcept { return mVerbs; }
    std::span<const QMXPoint> points() const noexcept { return mPoints; }
    std::span<const float> conicWeights() const noexcept { return mWeights; }

    // Calls visit (verb, pts, weight) for each segment with pts[0] the segment's start point; for close,
    // pts[1] is the contour's start; for move, pts[0] is the new point.
    template <typename Visitor>
    void forEachSegment (Visitor&& visit) const;

    // The path as straight segments that stay within tolerance of it: curves are flattened, and a run of
    // points that one segment passes within the tolerance is replaced by that segment. A stroke costs
    // Cairo in proportion to its segments, so long traces of short, nearly straight pieces draw faster.
    // A tolerance that is not finite and > 0 gives the path unchanged.
    QMXPath toPolyline (float tolerance) const;

    // Splits a conic into 2^n quadratics (n <= 5) whose control polygons stay within tolerance of it.
    // Writes 1 + 2·2^n points to out (room for 65) and returns the number of quadratics.
    static int conicToQuads (QMXPoint p0, QMXPoint p1, QMXPoint p2, float weight, float tolerance,
                             QMXPoint* out) noexcept;

private:
    void ensureMove();
    bool accept (std::initializer_list<float> values);

    std::vector<QMXPathVerb> mVerbs;
    std::vector<QMXPoint> mPoints;
    std::vector<float> mWeights;
    QMXFillType mFillType = QMXFillType::winding;
    std::size_t mLastMoveIndex = 0;
    bool mContourOpen = false;
    bool mPoisoned = false;
};

template <typename Visitor>
void QMXPath::forEachSegment (Visitor&& visit) const
{
    std::size_t p = 0;
    std::size_t w = 0;
    QMXPoint start {};
    QMXPoint current {};
    for (const auto verb : mVerbs)
    {
        QMXPoint pts[4] { current };
        switch (verb)
        {
            case QMXPathVerb::move:
                start = current = pts[0] = mPoints[p++];
                visit (verb, pts, 0.0f);
                break;
            case QMXPathVerb::line:
                pts[1] = mPoints[p++];
                current = pts[1];
                visit (verb, pts, 0.0f);
                break;
            case QMXPathVerb::quad:
            case QMXPathVerb::conic:
                pts[1] = mPoints[p];
                pts[2] = mPoints[p + 1];
                p += 2;
                current = pts[2];
                visit (verb, pts, verb == QMXPathVerb::conic ? mWeights[w++] : 0.0f);
                break;
            case QMXPathVerb::cubic:
                pts[1] = mPoints[p];
                pts[2] = mPoints[p + 1];
                pts[3] = mPoints[p + 2];
                p += 3;
                current = pts[3];
                visit (verb, pts, 0.0f);
                break;
            case QMXPathVerb::close:
                pts[1] = start;
                current = start;
                visit (verb, pts, 0.0f);
                break;
        }
    }
}
} // namespace kyr::canvas
