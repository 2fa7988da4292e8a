#include "platform/canvas/QMXPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kyr::canvas
{
namespace
{
// control-point distance of a cubic quarter circle of radius 1
constexpr float kQuarterArc = 0.5522847498f;

int pointCount (QMXPathVerb verb) noexcept
{
    switch (verb)
    {
        case QMXPathVerb::move:
        case QMXPathVerb::line: return 1;
        case QMXPathVerb::quad:
        case QMXPathVerb::conic: return 2;
        case QMXPathVerb::cubic: return 3;
        case QMXPathVerb::close: return 0;
    }
    return 0;
}
} // namespace

QMXPath QMXPath::fromVerbs (std::span<const std::uint8_t> verbs, std::span<const QMXPoint> points,
                            std::span<const float> conicWeights, QMXFillType fillType)
{
    QMXPath path;
    path.mFillType = fillType;

    // check everything before storing anything, so a bad table never allocates for its claimed size
    std::size_t needPoints = 0;
    std::size_t needWeights = 0;
    bool moved = false;
    for (const auto v : verbs)
    {
        if (v > static_cast<std::uint8_t> (QMXPathVerb::close))
            return path;
        const auto verb = static_cast<QMXPathVerb> (v);
        if (verb == QMXPathVerb::move)
            moved = true;
        else if (! moved)
            return path;
        needPoints += static_cast<std::size_t> (pointCount (verb));
        needWeights += verb == QMXPathVerb::conic ? 1 : 0;
    }
    if (needPoints != points.size() || needWeights != conicWeights.size())
        return path;
    if (! std::all_of (points.begin(), points.end(), [] (const QMXPoint& p) { return p.isFinite(); }))
        return path;
    if (! std::all_of (conicWeights.begin(), conicWeights.end(),
                       [] (float w) { return std::isfinite (w) && w > 0.0f; }))
        return path;

    path.mVerbs.reserve (verbs.size());
    path.mPoints.reserve (points.size());
    std::size_t p = 0;
    std::size_t w = 0;
    for (const auto v : verbs)
    {
        const auto verb = static_cast<QMXPathVerb> (v);
        const auto* q = points.data() + p;
        switch (verb)
        {
            case QMXPathVerb::move: path.moveTo (q[0].x, q[0].y); break;
            case QMXPathVerb::line: path.lineTo (q[0].x, q[0].y); break;
            case QMXPathVerb::quad: path.quadTo (q[0].x, q[0].y, q[1].x, q[1].y); break;
            case QMXPathVerb::conic: path.conicTo (q[0].x, q[0].y, q[1].x, q[1].y, conicWeights[w++]); break;
            case QMXPathVerb::cubic: path.cubicTo (q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y); break;
            case QMXPathVerb::close: path.close(); break;
        }
        p += static_cast<std::size_t> (pointCount (verb));
    }
    return path;
}

bool QMXPath::accept (std::initializer_list<float> values)
{
    if (mPoisoned)
        return false;
    for (const float v : values)
    {
        if (! std::isfinite (v))
        {
            reset();
            mPoisoned = true;
            return false;
        }
    }
    return true;
}

void QMXPath::ensureMove()
{
    if (mContourOpen)
        return;
    const QMXPoint start = mPoints.empty() ? QMXPoint {} : mPoints[mLastMoveIndex];
    mLastMoveIndex = mPoints.size();
    mVerbs.push_back (QMXPathVerb::move);
    mPoints.push_back (start);
    mContourOpen = true;
}

QMXPath& QMXPath::moveTo (float x, float y)
{
    if (! accept ({ x, y }))
        return *this;
    // a move right after a move replaces it, so no empty contours pile up
    if (! mVerbs.empty() && mVerbs.back() == QMXPathVerb::move)
    {
        mPoints.back() = { x, y };
        return *this;
    }
    mLastMoveIndex = mPoints.size();
    mVerbs.push_back (QMXPathVerb::move);
    mPoints.push_back ({ x, y });
    mContourOpen = true;
    return *this;
}

QMXPath& QMXPath::lineTo (float x, float y)
{
    if (! accept ({ x, y }))
        return *this;
    ensureMove();
    mVerbs.push_back (QMXPathVerb::line);
    mPoints.push_back ({ x, y });
    return *this;
}

QMXPath& QMXPath::quadTo (float x1, float y1, float x2, float y2)
{
    if (! accept ({ x1, y1, x2, y2 }))
        return *this;
    ensureMove();
    mVerbs.push_back (QMXPathVerb::quad);
    mPoints.insert (mPoints.end(), { { x1, y1 }, { x2, y2 } });
    return *this;
}

QMXPath& QMXPath::conicTo (float x1, float y1, float x2, float y2, float weight)
{
    if (! accept ({ x1, y1, x2, y2, weight }))
        return *this;
    if (! (weight > 0.0f))
    {
        reset();
        mPoisoned = true;
        return *this;
    }
    ensureMove();
    mVerbs.push_back (QMXPathVerb::conic);
    mPoints.insert (mPoints.end(), { { x1, y1 }, { x2, y2 } });
    mWeights.push_back (weight);
    return *this;
}

void QMXPath::reserve (std::size_t verbs, std::size_t points)
{
    mVerbs.reserve (mVerbs.size() + verbs);
    mPoints.reserve (mPoints.size() + points);
}

QMXPath& QMXPath::cubicTo (float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (! accept ({ x1, y1, x2, y2, x3, y3 }))
        return *this;
    ensureMove();
    mVerbs.push_back (QMXPathVerb::cubic);
    mPoints.insert (mPoints.end(), { { x1, y1 }, { x2, y2 }, { x3, y3 } });
    return *this;
}

QMXPath& QMXPath::close()
{
    if (mContourOpen && ! mVerbs.empty() && mVerbs.back() != QMXPathVerb::close)
    {
        mVerbs.push_back (QMXPathVerb::close);
        mContourOpen = false;
    }
    return *this;
}

QMXPath& QMXPath::addRect (const QMXRect& r)
{
    if (! accept ({ r.left, r.top, r.right, r.bottom }))
        return *this;
    moveTo (r.left, r.top).lineTo (r.right, r.top).lineTo (r.right, r.bottom).lineTo (r.left, r.bottom);
    return close();
}

QMXPath& QMXPath::addRoundRect (const QMXRect& r, float rx, float ry)
{
    if (! accept ({ r.left, r.top, r.right, r.bottom, rx, ry }))
        return *this;
    const float w = std::abs (r.width());
    const float h = std::abs (r.height());
    rx = std::clamp (rx, 0.0f, w * 0.5f);
    ry = std::clamp (ry, 0.0f, h * 0.5f);
    if (rx <= 0.0f || ry <= 0.0f)
        return addRect (r);
    const float l = std::min (r.left, r.right), t = std::min (r.top, r.bottom);
    const float rr = std::max (r.left, r.right), b = std::max (r.top, r.bottom);
    const float kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveTo (l + rx, t).lineTo (rr - rx, t);
    cubicTo (rr - rx + kx, t, rr, t + ry - ky, rr, t + ry).lineTo (rr, b - ry);
    cubicTo (rr, b - ry + ky, rr - rx + kx, b, rr - rx, b).lineTo (l + rx, b);
    cubicTo (l + rx - kx, b, l, b - ry + ky, l, b - ry).lineTo (l, t + ry);
    cubicTo (l, t + ry - ky, l + rx - kx, t, l + rx, t);
    return close();
}

QMXPath& QMXPath::addOval (const QMXRect& o)
{
    if (! accept ({ o.left, o.top, o.right, o.bottom }))
        return *this;
    const float cx = (o.left + o.right) * 0.5f, cy = (o.top + o.bottom) * 0.5f;
    const float rx = (o.right - o.left) * 0.5f, ry = (o.bottom - o.top) * 0.5f;
    const float kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveTo (cx + rx, cy);
    cubicTo (cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicTo (cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicTo (cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicTo (cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    return close();
}

QMXPath& QMXPath::addCircle (float cx, float cy, float radius)
{
    if (! accept ({ cx, cy, radius }) || radius <= 0.0f)
        return *this;
    return addOval ({ cx - radius, cy - radius, cx + radius, cy + radius });
}

QMXPath& QMXPath::addArc (const QMXRect& o, float startDegrees, float sweepDegrees)
{
    if (! accept ({ o.left, o.top, o.right, o.bottom, startDegrees, sweepDegrees }))
        return *this;
    sweepDegrees = std::clamp (sweepDegrees, -360.0f, 360.0f);
    const double cx = (o.left + o.right) * 0.5, cy = (o.top + o.bottom) * 0.5;
    const double rx = (o.right - o.left) * 0.5, ry = (o.bottom - o.top) * 0.5;
    const double toRadians = std::numbers::pi / 180.0;
    const double start = std::fmod (static_cast<double> (startDegrees), 360.0) * toRadians;
    const double sweep = sweepDegrees * toRadians;
    const int pieces = std::max (1, static_cast<int> (std::ceil (std::abs (sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    const double k = 4.0 / 3.0 * std::tan (step / 4.0);
    auto at = [&] (double a, double scale) {
        return QMXPoint { static_cast<float> (cx + rx * std::cos (a) * scale), static_cast<float> (cy + ry * std::sin (a) * scale) };
    };
    const auto first = at (start, 1.0);
    // an arc always begins a new contour
    mContourOpen = false;
    moveTo (first.x, first.y);
    for (int i = 0; i < pieces; ++i)
    {
        const double a0 = start + step * i, a1 = a0 + step;
        const QMXPoint c1 { static_cast<float> (cx + rx * (std::cos (a0) - k * std::sin (a0))),
                            static_cast<float> (cy + ry * (std::sin (a0) + k * std::cos (a0))) };
        const QMXPoint c2 { static_cast<float> (cx + rx * (std::cos (a1) + k * std::sin (a1))),
                            static_cast<float> (cy + ry * (std::sin (a1) - k * std::cos (a1))) };
        const auto end = at (a1, 1.0);
        cubicTo (c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
    return *this;
}

QMXPath& QMXPath::addPath (const QMXPath& other, const QMXMatrix& matrix)
{
    if (mPoisoned || &other == this)
    {
        if (&other == this)
        {
            const QMXPath copy = other;
            return addPath (copy, matrix);
        }
        return *this;
    }
    other.forEachSegment ([&] (QMXPathVerb verb, const QMXPoint* p, float w) {
        auto m = [&] (int i) { return matrix.mapPoint (p[i]); };
        switch (verb)
        {
            case QMXPathVerb::move: mContourOpen = false; moveTo (m (0).x, m (0).y); break;
            case QMXPathVerb::line: lineTo (m (1).x, m (1).y); break;
            case QMXPathVerb::quad: quadTo (m (1).x, m (1).y, m (2).x, m (2).y); break;
            case QMXPathVerb::conic: conicTo (m (1).x, m (1).y, m (2).x, m (2).y, w); break;
            case QMXPathVerb::cubic: cubicTo (m (1).x, m (1).y, m (2).x, m (2).y, m (3).x, m (3).y); break;
            case QMXPathVerb::close: close(); break;
        }
    });
    return *this;
}

void QMXPath::transform (const QMXMatrix& matrix)
{
    for (auto& p : mPoints)
    {
        p = matrix.mapPoint (p);
        if (! p.isFinite())
        {
            reset();
            mPoisoned = true;
            return;
        }
    }
}

void QMXPath::reset()
{
    mVerbs.clear();
    mPoints.clear();
    mWeights.clear();
    mLastMoveIndex = 0;
    mContourOpen = false;
    mPoisoned = false;
}

QMXRect QMXPath::getBounds() const noexcept
{
    return QMXRect::boundsOf (mPoints);
}

int QMXPath::conicToQuads (QMXPoint p0, QMXPoint p1, QMXPoint p2, float weight, float tolerance,
                           QMXPoint* out) noexcept
{
    // how far the quad with the same control points strays from the conic; each halving quarters it
    const float a = weight - 1.0f;
    const float k = a / (4.0f * (2.0f + a));
    const float ex = k * (p0.x - 2.0f * p1.x + p2.x);
    const float ey = k * (p0.y - 2.0f * p1.y + p2.y);
    float error = std::sqrt (ex * ex + ey * ey);
    int pow2 = 0;
    while (pow2 < 5 && ! (error <= tolerance))
    {
        error *= 0.25f;
        ++pow2;
    }

    struct Conic
    {
        QMXPoint p0, p1, p2;
        float w;
    };
    // halving a conic: both halves get weight sqrt((1 + w) / 2)
    auto chop = [] (const Conic& c, Conic& left, Conic& right) {
        const float s = 1.0f / (1.0f + c.w);
        const QMXPoint q1 { (c.p0.x + c.w * c.p1.x) * s, (c.p0.y + c.w * c.p1.y) * s };
        const QMXPoint r1 { (c.p2.x + c.w * c.p1.x) * s, (c.p2.y + c.w * c.p1.y) * s };
        const QMXPoint mid { (c.p0.x + 2.0f * c.w * c.p1.x + c.p2.x) * 0.5f * s,
                             (c.p0.y + 2.0f * c.w * c.p1.y + c.p2.y) * 0.5f * s };
        const float w = std::sqrt ((1.0f + c.w) * 0.5f);
        left = { c.p0, q1, mid, w };
        right = { mid, r1, c.p2, w };
    };

    Conic pieces[32];
    int count = 1;
    pieces[0] = { p0, p1, p2, weight };
    for (int level = 0; level < pow2; ++level)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            Conic l, r;
            chop (pieces[i], l, r);
            pieces[2 * i] = l;
            pieces[2 * i + 1] = r;
        }
        count *= 2;
    }
    out[0] = p0;
    for (int i = 0; i < count; ++i)
    {
        out[1 + 2 * i] = pieces[i].p1;
        out[2 + 2 * i] = pieces[i].p2;
    }
    return count;
}
} // namespace kyr::canvas

namespace kyr::canvas
{
namespace
{
float length (QMXPoint v) noexcept { return std::hypot (v.x, v.y); }
float cross (QMXPoint a, QMXPoint b) noexcept { return a.x * b.y - a.y * b.x; }
QMXPoint minus (QMXPoint a, QMXPoint b) noexcept { return { a.x - b.x, a.y - b.y }; }

// the second difference a - 2b + c, whose size bounds how far a Bezier strays from its chords
float bend (QMXPoint a, QMXPoint b, QMXPoint c) noexcept { return length ({ a.x - 2.0f * b.x + c.x, a.y - 2.0f * b.y + c.y }); }

// pieces for a Bezier of the given degree to stay within tolerance of its chords (Wang's formula)
int piecesFor (float bendSize, int degree, float tolerance) noexcept
{
    const float n = std::ceil (std::sqrt (static_cast<float> (degree * (degree - 1)) / 8.0f * bendSize / tolerance));
    return std::isfinite (n) ? static_cast<int> (std::clamp (n, 1.0f, 256.0f)) : 1;
}

// how far a Bezier of the given degree can stray from its chords when cut into that many pieces
// (Wang's bound, the one piecesFor solves for the piece count)
float chordError (float bendSize, int degree, int pieces) noexcept
{
    return static_cast<float> (degree * (degree - 1)) / 8.0f * bendSize / static_cast<float> (pieces * pieces);
}

// The flatteners append the points and return how far the curve can be from their chords, which is
// often far below the tolerance (a short piece that hardly bends), and leaves the rest of the
// tolerance to merging.
float flattenQuad (const QMXPoint* q, float tolerance, std::vector<QMXPoint>& out)
{
    const float bendSize = bend (q[0], q[1], q[2]);
    const int pieces = piecesFor (bendSize, 2, tolerance);
    for (int i = 1; i <= pieces; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (pieces), u = 1.0f - t;
        out.push_back ({ u * u * q[0].x + 2.0f * u * t * q[1].x + t * t * q[2].x, u * u * q[0].y + 2.0f * u * t * q[1].y + t * t * q[2].y });
    }
    return chordError (bendSize, 2, pieces);
}

float flattenCubic (const QMXPoint* c, float tolerance, std::vector<QMXPoint>& out)
{
    const float bendSize = std::max (bend (c[0], c[1], c[2]), bend (c[1], c[2], c[3]));
    const int pieces = piecesFor (bendSize, 3, tolerance);
    for (int i = 1; i <= pieces; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (pieces), u = 1.0f - t;
        const float a = u * u * u, b = 3.0f * u * u * t, d = 3.0f * u * t * t, e = t * t * t;
        out.push_back ({ a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y });
    }
    return chordError (bendSize, 3, pieces);
}

// Appends the points of run that a polyline within tolerance of it needs, the first and last always;
// each point has its own tolerance. From each kept point the directions that reach every later point
// within its tolerance narrow to a wedge; the run ends at the last point inside it, or where the points
// stop moving away from the kept one. A skipped point is then no farther from the kept point than the
// segment's end and lies within its tolerance of the segment's line, so within its tolerance of the
// segment itself.
void keepNeeded (const std::vector<QMXPoint>& run, const std::vector<float>& tolerances, QMXPath& out)
{
    const std::size_t n = run.size();
    std::size_t anchor = 0;
    while (anchor + 1 < n)
    {
        const QMXPoint a = run[anchor];
        bool wedge = false;
        QMXPoint low {}, high {};
        float farthest = 0.0f;
        std::size_t end = anchor + 1;
        for (std::size_t k = anchor + 1; k < n; ++k)
        {
            const float tolerance = tolerances[k];
            const QMXPoint v = minus (run[k], a);
            const float d = length (v);
            if (k > anchor + 1 && d < farthest)
                break;
            if (d > tolerance)
            {
                if (wedge && ! (cross (low, v) >= 0.0f && cross (v, high) >= 0.0f && v.x * (low.x + high.x) + v.y * (low.y + high.y) > 0.0f))
                    break;
                // the directions that pass within tolerance of this point
                const float s = tolerance / d, c = std::sqrt (1.0f - s * s);
                const QMXPoint u { v.x / d, v.y / d };
                const QMXPoint right { c * u.x + s * u.y, c * u.y - s * u.x };
                const QMXPoint left { c * u.x - s * u.y, c * u.y + s * u.x };
                if (! wedge || cross (low, right) > 0.0f)
                    low = right;
                if (! wedge || cross (left, high) > 0.0f)
                    high = left;
                wedge = true;
            }
            farthest = std::max (farthest, d);
            end = k;
        }
        out.lineTo (run[end].x, run[end].y);
        anchor = end;
    }
}
} // namespace

bool QMXPath::hasCurves() const noexcept
{
    return std::any_of (mVerbs.begin(), mVerbs.end(), [] (QMXPathVerb v) {
        return v == QMXPathVerb::quad || v == QMXPathVerb::conic || v == QMXPathVerb::cubic;
    });
}

QMXPath QMXPath::toPolyline (float tolerance) const
{
    if (! std::isfinite (tolerance) || ! (tolerance > 0.0f))
        return *this;
    // Half the tolerance at most goes to flattening curves, the rest to merging. Each chord of a
    // flattened curve comes with its own bound, and what a point's chords leave of the tolerance is what
    // merging may move the polyline away from that point: a curve piece that hardly bends leaves nearly
    // all of it, as straight lines do, while a sharp bend elsewhere does not cost the whole trace. A
    // bound that is not finite or above the flattening's share (a curve too large for the piece limit)
    // counts as that share.
    const float flatness = 0.5f * tolerance;
    QMXPath out;
    out.mFillType = mFillType;
    out.reserve (mVerbs.size(), mPoints.size());
    std::vector<QMXPoint> run;
    std::vector<float> chordErrors;   // of the chord that ends at each point of run (0 for the first)
    std::vector<float> tolerances;
    // the points that the last flattening appended share its bound
    auto flattened = [&] (float error) {
        const float used = error <= flatness ? error : flatness;
        chordErrors.resize (run.size(), used);
    };
    auto finishContour = [&] {
        if (run.empty())
            return;
        chordErrors.resize (run.size(), 0.0f);
        tolerances.resize (run.size());
        for (std::size_t k = 0; k < run.size(); ++k)
        {
            const float after = k + 1 < run.size() ? chordErrors[k + 1] : 0.0f;
            tolerances[k] = tolerance - std::max (chordErrors[k], after);
        }
        out.moveTo (run[0].x, run[0].y);
        keepNeeded (run, tolerances, out);
        run.clear();
        chordErrors.clear();
    };
    forEachSegment ([&] (QMXPathVerb verb, const QMXPoint* p, float weight) {
        // a segment right after a close starts its contour at the closed one's start
        if (run.empty() && verb != QMXPathVerb::move && verb != QMXPathVerb::close)
        {
            run.push_back (p[0]);
            chordErrors.assign (1, 0.0f);
        }
        switch (verb)
        {
            case QMXPathVerb::move:
                finishContour();
                run.push_back (p[0]);
                chordErrors.assign (1, 0.0f);
                break;
            case QMXPathVerb::line:
                run.push_back (p[1]);
                chordErrors.resize (run.size(), 0.0f);
                break;
            case QMXPathVerb::quad: flattened (flattenQuad (p, flatness, run)); break;
            case QMXPathVerb::conic:
            {
                // the quadratics stand for the conic within their own tolerance, which is charged whole
                QMXPoint quads[65];
                const int count = conicToQuads (p[0], p[1], p[2], weight, 0.5f * flatness, quads);
                for (int i = 0; i < count; ++i)
                    flattened (0.5f * flatness + flattenQuad (quads + 2 * i, 0.5f * flatness, run));
                break;
            }
            case QMXPathVerb::cubic: flattened (flattenCubic (p, flatness, run)); break;
            case QMXPathVerb::close:
                finishContour();
                out.close();
                break;
        }
    });
    finishContour();
    return out;
}
} // namespace kyr::canvas
