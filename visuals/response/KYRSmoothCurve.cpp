#include "visuals/response/KYRSmoothCurve.h"

#include <stdexcept>

using kyr::canvas::QMXPath;
using kyr::canvas::QMXPoint;

namespace
{
// Solves a[i] c[i-1] + b[i] c[i] + s[i] c[i+1] = r[i] for i < n in place (Thomas algorithm); the
// solution goes to c. The systems here are diagonally dominant, so no pivoting is needed.
void solveTridiagonal (const float* a, float* b, const float* s, float* r, float* c, unsigned n) noexcept
{
    for (unsigned i = 1; i < n; ++i)
    {
        const float m = a[i] / b[i - 1];
        b[i] -= m * s[i - 1];
        r[i] -= m * r[i - 1];
    }
    c[n - 1] = r[n - 1] / b[n - 1];
    for (unsigned i = n - 1; i-- > 0;)
        c[i] = (r[i] - s[i] * c[i + 1]) / b[i];
}
} // namespace

QMXPath buildSmoothCurve (const QMXPoint* points, unsigned count, KYRSmoothCurveRows& scratch)
{
    QMXPath path;
    if (count < 2)
        return path;
    if (count > scratch.capacity)
        throw std::length_error ("buildSmoothCurve: more points than scratch rows");
    path.moveTo (points[0].x, points[0].y);
    if (count == 2)
    {
        path.lineTo (points[1].x, points[1].y);
        return path;
    }

    const unsigned n = count - 1;
    float* row = scratch.rows.data;
    float* a = row;
    float* b = row + count;
    float* s = row + 2 * count;
    float* rx = row + 3 * count;
    float* ry = row + 4 * count;
    float* cx = row + 5 * count;
    float* cy = row + 6 * count;
    // the diagonal is eliminated in place once per axis, so y works on its own copy
    float* by = row + 7 * count;

    for (unsigned i = 0; i < n; ++i)
    {
        a[i] = 1.0f;
        b[i] = 4.0f;
        s[i] = 1.0f;
        rx[i] = 4.0f * points[i].x + 2.0f * points[i + 1].x;
        ry[i] = 4.0f * points[i].y + 2.0f * points[i + 1].y;
    }
    a[0] = 0.0f;
    b[0] = 2.0f;
    rx[0] = points[0].x + 2.0f * points[1].x;
    ry[0] = points[0].y + 2.0f * points[1].y;
    a[n - 1] = 2.0f;
    b[n - 1] = 7.0f;
    s[n - 1] = 0.0f;
    rx[n - 1] = 8.0f * points[n - 1].x + points[n].x;
    ry[n - 1] = 8.0f * points[n - 1].y + points[n].y;
    for (unsigned i = 0; i < n; ++i)
        by[i] = b[i];

    solveTridiagonal (a, b, s, rx, cx, n);
    solveTridiagonal (a, by, s, ry, cy, n);

    for (unsigned i = 0; i < n; ++i)
    {
        const bool last = i == n - 1;
        const float dx = last ? (cx[i] + points[n].x) * 0.5f : 2.0f * points[i + 1].x - cx[i + 1];
        const float dy = last ? (cy[i] + points[n].y) * 0.5f : 2.0f * points[i + 1].y - cy[i + 1];
        path.cubicTo (cx[i], cy[i], dx, dy, points[i + 1].x, points[i + 1].y);
    }
    return path;
}
