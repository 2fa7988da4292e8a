/*
 * Flattens a path into polylines once, in the constructor, storing a running length beside each
 * point; the queries then only read those lists. Lengths come from the last entry, while
 * positions, tangents and cut pieces go through pointAt, which searches the running lengths for
 * the polyline segment holding a distance. A contour is kept only with at least two points and a
 * finite length above zero, and the queries rely on that when they read the last entry or the
 * point before a found one.
 */
#include "platform/canvas/QMXPathMeasure.h"

#include <algorithm>
#include <cmath>

namespace kyr::canvas
{
namespace
{
// a segment is never cut into more pieces than this, however large its coordinates
constexpr int kMaxPiecesPerCurve = 1024;

// The second-derivative bound D is deviation times scale. With deviation 4, scale 2 and tolerance
// 0.1, D is 8, the root of 8 / 0.8 is about 3.16, and the curve gets 4 pieces.
int piecesFor (float deviation, float scale, float tolerance) noexcept
{
    // uniform steps of 1/n keep a curve with second-derivative bound D within D / (8 n²) of its chords
    const double n = std::ceil (std::sqrt (static_cast<double> (deviation) * scale / (8.0 * tolerance)));
    // Written as a negated test so that NaN, as well as the 0 of a straight curve, gives one
    // piece.
    if (! (n >= 1.0))
        return 1;
    // The cap is compared as a double, because converting a huge or infinite n to int first would
    // be undefined.
    return n > kMaxPiecesPerCurve ? kMaxPiecesPerCurve : static_cast<int> (n);
}

// Subtracts in double, so coordinates far apart do not overflow before the root is taken.
float distance (QMXPoint a, QMXPoint b) noexcept
{
    return static_cast<float> (std::hypot (static_cast<double> (b.x) - a.x, static_cast<double> (b.y) - a.y));
}

// Zero when b is the midpoint of a and c. For (0,0), (1,2), (2,0) the difference is (0,-4), so the
// result is 4.
float secondDifference (QMXPoint a, QMXPoint b, QMXPoint c) noexcept
{
    return std::hypot (a.x - 2.0f * b.x + c.x, a.y - 2.0f * b.y + c.y);
}

template <typename Emit>
void flattenQuad (const QMXPoint* p, float tolerance, Emit&& emit)
{
    // A quadratic's second derivative is constant, twice this difference, hence the factor 2.
    const int n = piecesFor (secondDifference (p[0], p[1], p[2]), 2.0f, tolerance);
    // Starts at 1 because the start point is already in the contour. The last step has t = 1 and u
    // = 0, so it lands exactly on the end point and the next segment joins without a gap.
    for (int i = 1; i <= n; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (n), u = 1.0f - t;
        emit (QMXPoint { u * u * p[0].x + 2.0f * u * t * p[1].x + t * t * p[2].x,
                         u * u * p[0].y + 2.0f * u * t * p[1].y + t * t * p[2].y });
    }
}

template <typename Emit>
void flattenCubic (const QMXPoint* p, float tolerance, Emit&& emit)
{
    // A cubic's second derivative blends six times each of these two differences, so the larger
    // one bounds it along the whole curve.
    const float d = std::max (secondDifference (p[0], p[1], p[2]), secondDifference (p[1], p[2], p[3]));
    const int n = piecesFor (d, 6.0f, tolerance);
    for (int i = 1; i <= n; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (n), u = 1.0f - t;
        const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, e = t * t * t;
        emit (QMXPoint { a * p[0].x + b * p[1].x + c * p[2].x + e * p[3].x,
                         a * p[0].y + b * p[1].y + c * p[2].y + e * p[3].y });
    }
}
} // namespace

float QMXPathMeasure::toleranceFor (float resScale, float deviceTolerance) noexcept
{
    // An unusable scale counts as 1. A device tolerance of 0.1 at scale 2 becomes 0.05 path units.
    const float scale = std::isfinite (resScale) && resScale > 1e-6f ? resScale : 1.0f;
    const float device = std::isfinite (deviceTolerance) && deviceTolerance > 1e-4f ? deviceTolerance : measuringTolerance;
    return device / scale;
}

QMXPathMeasure::QMXPathMeasure (const QMXPath& path, bool forceClosed, float resScale, float deviceTolerance)
{
    const float tolerance = toleranceFor (resScale, deviceTolerance);
    Contour current;
    // Ends the current contour: closes it if asked, keeps it if it has length, and leaves current
    // empty for the next one.
    auto finish = [&] (bool closed) {
        if (current.points.size() > 1 && (closed || forceClosed))
        {
            current.closed = true;
            // Closing repeats the first point at the end, so the closing edge is measured like any
            // other. A contour already back at its start gets no extra zero-length edge.
            if (current.points.back() != current.points.front())
            {
                current.distances.push_back (current.distances.back() + distance (current.points.back(), current.points.front()));
                current.points.push_back (current.points.front());
            }
        }
        // Dropped contours take no index, so contour numbers here can differ from those in the
        // path.
        if (current.points.size() > 1 && current.distances.back() > 0.0f && std::isfinite (current.distances.back()))
            mContours.push_back (std::move (current));
        current = Contour {};
    };
    // Reads the last point, so a move must have started the contour, also after a close, which
    // leaves current empty.
    auto emit = [&] (QMXPoint p) {
        current.distances.push_back (current.distances.back() + distance (current.points.back(), p));
        current.points.push_back (p);
    };

    path.forEachSegment ([&] (QMXPathVerb verb, const QMXPoint* p, float w) {
        switch (verb)
        {
            case QMXPathVerb::move:
                if (! current.points.empty())
                    finish (false);
                current.points.push_back (p[0]);
                current.distances.push_back (0.0f);
                break;
            case QMXPathVerb::line: emit (p[1]); break;
            case QMXPathVerb::quad: flattenQuad (p, tolerance, emit); break;
            case QMXPathVerb::conic:
            {
                // 65 points hold 32 quads, since neighbours share a joint: quad i starts at point
                // 2i.
                QMXPoint quads[65];
                const int count = QMXPath::conicToQuads (p[0], p[1], p[2], w, tolerance, quads);
                for (int i = 0; i < count; ++i)
                    flattenQuad (quads + 2 * i, tolerance, emit);
                break;
            }
            case QMXPathVerb::cubic: flattenCubic (p, tolerance, emit); break;
            case QMXPathVerb::close: finish (true); break;
        }
    });
    // An open contour at the end of the path has no later verb to finish it.
    if (! current.points.empty())
        finish (false);
}

float QMXPathMeasure::getLength (int contour) const noexcept
{
    if (contour < 0 || contour >= getContourCount())
        return 0.0f;
    return mContours[static_cast<std::size_t> (contour)].distances.back();
}

float QMXPathMeasure::getTotalLength() const noexcept
{
    // Summed in double so that many short contours are not lost to rounding beside a long one.
    double total = 0.0;
    for (const auto& c : mContours)
        total += c.distances.back();
    return static_cast<float> (total);
}

bool QMXPathMeasure::isClosed (int contour) const noexcept
{
    return contour >= 0 && contour < getContourCount() && mContours[static_cast<std::size_t> (contour)].closed;
}

// Interpolates within the segment that reaches d and reports the index of its end point, which is
// at least 1. With lengths 0, 3, 7 and d = 5 the segment ends at index 2 and t is (5 - 3) / (7 -
// 3) = 0.5.
QMXPoint QMXPathMeasure::pointAt (const Contour& c, float d, std::size_t* segment) const noexcept
{
    d = std::clamp (d, 0.0f, c.distances.back());
    // first point whose running length reaches d; the segment ends there
    auto it = std::lower_bound (c.distances.begin() + 1, c.distances.end(), d);
    if (it == c.distances.end())
        --it;
    const auto i = static_cast<std::size_t> (it - c.distances.begin());
    *segment = i;
    const float d0 = c.distances[i - 1], d1 = c.distances[i];
    // Repeated points give a segment of no length, where the division would be by zero.
    const float t = d1 > d0 ? (d - d0) / (d1 - d0) : 0.0f;
    const auto a = c.points[i - 1], b = c.points[i];
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

// Either output may be null, and neither is touched when the result is false. The tangent is the
// direction of the flattened segment, and at a joint that is the segment ending there; a segment
// without length gives (1, 0).
bool QMXPathMeasure::getPosTan (int contour, float d, QMXPoint* position, QMXPoint* tangent) const noexcept
{
    if (contour < 0 || contour >= getContourCount() || ! std::isfinite (d))
        return false;
    const auto& c = mContours[static_cast<std::size_t> (contour)];
    std::size_t segment = 0;
    const auto p = pointAt (c, d, &segment);
    if (position != nullptr)
        *position = p;
    if (tangent != nullptr)
    {
        const auto a = c.points[segment - 1], b = c.points[segment];
        const float len = distance (a, b);
        *tangent = len > 0.0f ? QMXPoint { (b.x - a.x) / len, (b.y - a.y) / len } : QMXPoint { 1.0f, 0.0f };
    }
    return true;
}

void QMXPathMeasure::getSegment (int contour, float start, float stop, QMXPath& dst, bool startWithMove) const
{
    if (contour < 0 || contour >= getContourCount() || ! std::isfinite (start) || ! std::isfinite (stop))
        return;
    const auto& c = mContours[static_cast<std::size_t> (contour)];
    start = std::max (start, 0.0f);
    stop = std::min (stop, c.distances.back());
    // An empty, reversed or wholly outside range adds nothing to dst.
    if (! (start < stop))
        return;
    // With lengths 0, 3, 7, 10 and a cut from 3 to 8, first is 1 and last is 3. The point at 3 is
    // skipped because the cut's start already stands there, the point at 7 is added, and the
    // interpolated point at 8 ends the piece.
    std::size_t first = 0, last = 0;
    const auto a = pointAt (c, start, &first);
    const auto b = pointAt (c, stop, &last);
    if (startWithMove)
        dst.moveTo (a.x, a.y);
    else
        dst.lineTo (a.x, a.y);
    // points strictly inside the piece
    for (auto i = first; i < last; ++i)
        if (c.distances[i] > start)
            dst.lineTo (c.points[i].x, c.points[i].y);
    dst.lineTo (b.x, b.y);
}
} // namespace kyr::canvas
