/*
 * Holds the out-of-line affine and bounds maths; rectangles are mapped corner by corner and then
 * refitted to an axis-aligned box by boundsOf.
 */
#include "platform/canvas/QMXGeometry.h"

#include <algorithm>
#include <numbers>

namespace kyr::canvas
{
// Sine and cosine are taken in double, then narrowed. The translation keeps the pivot fixed: 90
// degrees about (10, 0) gives transX 10 and transY -10, so (10, 0) maps to itself.
QMXMatrix QMXMatrix::makeRotate (float degrees, float px, float py) noexcept
{
    const double radians = static_cast<double> (degrees) * std::numbers::pi / 180.0;
    const auto c = static_cast<float> (std::cos (radians));
    const auto s = static_cast<float> (std::sin (radians));
    // rotate about the pivot: translate(p) · rotate · translate(-p)
    return { c, -s, px - c * px + s * py, s, c, py - s * px - c * py };
}

QMXMatrix QMXMatrix::concat (const QMXMatrix& o) const noexcept
{
    return { scaleX * o.scaleX + skewX * o.skewY,
             scaleX * o.skewX + skewX * o.scaleY,
             scaleX * o.transX + skewX * o.transY + transX,
             skewY * o.scaleX + scaleY * o.skewY,
             skewY * o.skewX + scaleY * o.scaleY,
             skewY * o.transX + scaleY * o.transY + transY };
}

QMXRect QMXRect::boundsOf (std::span<const QMXPoint> points) noexcept
{
    if (points.empty())
        return {};
    // Starts from the first point, since a zero rect would pull the origin into the bounds.
    QMXRect out { points[0].x, points[0].y, points[0].x, points[0].y };
    for (const auto& p : points)
    {
        out.left = std::min (out.left, p.x);
        out.top = std::min (out.top, p.y);
        out.right = std::max (out.right, p.x);
        out.bottom = std::max (out.bottom, p.y);
    }
    return out;
}

QMXRect QMXMatrix::mapRect (const QMXRect& r) const noexcept
{
    const QMXPoint corners[] = { mapPoint ({ r.left, r.top }), mapPoint ({ r.right, r.top }),
                                 mapPoint ({ r.right, r.bottom }), mapPoint ({ r.left, r.bottom }) };
    return QMXRect::boundsOf (corners);
}

// Multiplies the lengths of the two mapped axis vectors, without translation: scales 2 and 8 turn
// radius 1 into sqrt (2 · 8) = 4.
float QMXMatrix::mapRadius (float radius) const noexcept
{
    const auto a = mapVector (radius, 0.0f);
    const auto b = mapVector (0.0f, radius);
    return std::sqrt (std::hypot (a.x, a.y) * std::hypot (b.x, b.y));
}

bool QMXMatrix::isFinite() const noexcept
{
    return std::isfinite (scaleX) && std::isfinite (skewX) && std::isfinite (transX) && std::isfinite (skewY)
           && std::isfinite (scaleY) && std::isfinite (transY);
}
} // namespace kyr::canvas
