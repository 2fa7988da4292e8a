/*
 * Interpolates a table of points with a piecewise cubic that, where slopes are free, does not
 * overshoot the data. The constructor checks the points, fills in the slopes that were not given
 * and then limits them; evaluation finds the segment and computes its polynomial, going on in a
 * straight line beyond both ends. The response curve moves its frequencies onto a shifted
 * logarithmic axis first.
 */
#include "data/tape/KYRMonotoneCurve.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// NaN marks a slope left for the constructor to work out.
bool pinned (const KYRMonotoneCurve::Point& p)
{
    return ! std::isnan (p.slope);
}

// Interior slope from the two neighbouring secants: 0 at an extremum of the data, otherwise the
// weighted harmonic mean that keeps the cubic monotone on both sides.
double interiorSlope (double h0, double d0, double h1, double d1)
{
    // Comes first because the mean divides by both secants. With equal widths and secants 1 and 3
    // the result is 6 / (3 + 1) = 1.5, below the plain average of 2.
    if (d0 == 0.0 || d1 == 0.0 || (d0 < 0.0) != (d1 < 0.0))
        return 0.0;
    const double w0 = 2.0 * h1 + h0;
    const double w1 = h1 + 2.0 * h0;
    return (w0 + w1) / (w0 / d0 + w1 / d1);
}

// End slope from the three-point formula, limited so that the end segment stays monotone.
double endSlope (double h0, double d0, double h1, double d1)
{
    // h0 and d0 belong to the end segment, h1 and d1 to its neighbour. With unit widths, d0 = 1
    // and d1 = -5 this gives 4, which is cut to 3.
    double m = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if ((m < 0.0) != (d0 < 0.0) || d0 == 0.0)
        m = 0.0;
    else if ((d0 < 0.0) != (d1 < 0.0) && std::fabs (m) > std::fabs (3.0 * d0))
        m = 3.0 * d0;
    return m;
}
} // namespace

KYRMonotoneCurve::KYRMonotoneCurve (std::vector<Point> points) : mPoints (std::move (points))
{
    const size_t n = mPoints.size();
    if (n < 2)
        throw std::invalid_argument ("KYRMonotoneCurve: needs two points");
    // The negated comparison rejects NaN as well as duplicates, so no h below is zero.
    for (size_t k = 1; k < n; ++k)
        if (! (mPoints[k].x > mPoints[k - 1].x))
            throw std::invalid_argument ("KYRMonotoneCurve: x must increase");

    std::vector<double> h (n - 1), d (n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
    {
        h[k] = mPoints[k + 1].x - mPoints[k].x;
        d[k] = (mPoints[k + 1].y - mPoints[k].y) / h[k];
    }

    // Noted before the slopes are filled in, since afterwards a computed slope would look pinned.
    std::vector<bool> fixed (n);
    for (size_t k = 0; k < n; ++k)
        fixed[k] = pinned (mPoints[k]);

    for (size_t k = 0; k < n; ++k)
    {
        if (fixed[k])
            continue;
        double m;
        if (n == 2)
            m = d[0];
        else if (k == 0)
            m = endSlope (h[0], d[0], h[1], d[1]);
        else if (k == n - 1)
            m = endSlope (h[n - 2], d[n - 2], h[n - 3], d[n - 3]);
        else
            m = interiorSlope (h[k - 1], d[k - 1], h[k], d[k]);
        mPoints[k].slope = m;
    }

    // Fritsch-Carlson: a segment whose free slopes are too steep for its secant would overshoot;
    // scale them back into the monotone region (pinned slopes are the caller's word).
    for (size_t k = 0; k + 1 < n; ++k)
    {
        Point& a = mPoints[k];
        Point& b = mPoints[k + 1];
        if (d[k] == 0.0)
        {
            if (! fixed[k])
                a.slope = 0.0;
            if (! fixed[k + 1])
                b.slope = 0.0;
            continue;
        }
        const double alpha = a.slope / d[k];
        const double beta = b.slope / d[k];
        const double r = alpha * alpha + beta * beta;
        if (r > 9.0)
        {
            // With d = 1 and free slopes 4 and 3, r is 25 and tau 0.6, giving 2.4 and 1.8, where r
            // is 9. Scaling only shrinks slopes, so it cannot push an earlier segment back over
            // the limit.
            const double tau = 3.0 / std::sqrt (r);
            if (! fixed[k])
                a.slope = tau * alpha * d[k];
            if (! fixed[k + 1])
                b.slope = tau * beta * d[k];
        }
    }
}

unsigned KYRMonotoneCurve::segmentOf (double x) const noexcept
{
    // the segment k with x[k] <= x < x[k + 1], the first or last one outside
    const auto it = std::upper_bound (mPoints.begin(), mPoints.end(), x,
                                      [] (double v, const Point& p) { return v < p.x; });
    // With points at 0, 1 and 2, x = 1 gives segment 1; x = 2 gives 2, which the next line lowers
    // to 1.
    const auto k = static_cast<unsigned> (std::max<std::ptrdiff_t> (it - mPoints.begin() - 1, 0));
    return std::min (k, static_cast<unsigned> (mPoints.size() - 2));
}

KYRMonotoneCurve::Cubic KYRMonotoneCurve::cubicAt (double x) const noexcept
{
    const unsigned k = segmentOf (x);
    const Point& a = mPoints[k];
    const Point& b = mPoints[k + 1];
    const double h = b.x - a.x;
    const double d = (b.y - a.y) / h;
    // From (0, 0) to (1, 1) with slopes 0 and 2, the last two coefficients are 1 and 0: the
    // parabola s * s.
    return { x - a.x, a.y, a.slope, (3.0 * d - 2.0 * a.slope - b.slope) / h, (a.slope + b.slope - 2.0 * d) / (h * h) };
}

double KYRMonotoneCurve::operator() (double x) const noexcept
{
    const Point& first = mPoints.front();
    const Point& last = mPoints.back();
    if (x <= first.x)
        return first.y + first.slope * (x - first.x);
    if (x >= last.x)
        return last.y + last.slope * (x - last.x);

    const Cubic c = cubicAt (x);
    // Hermite form around the segment's start: exact at s = 0
    return c.y + c.s * (c.m + c.s * (c.c2 + c.s * c.c3));
}

double KYRMonotoneCurve::slope (double x) const noexcept
{
    if (x <= mPoints.front().x)
        return mPoints.front().slope;
    if (x >= mPoints.back().x)
        return mPoints.back().slope;
    const Cubic c = cubicAt (x);
    return c.m + c.s * (2.0 * c.c2 + c.s * 3.0 * c.c3);
}

void KYRMonotoneCurve::sample (double x0, double step, double* out, unsigned n) const noexcept
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (*this) (x0 + static_cast<double> (i) * step);
}

namespace
{
std::vector<KYRMonotoneCurve::Point> onLogAxis (const std::vector<KYRMonotoneCurve::Point>& points)
{
    std::vector<KYRMonotoneCurve::Point> out;
    out.reserve (points.size());
    // Slopes pass through unconverted, so a given one counts per unit of the log axis, not per Hz,
    // and NaN still asks for a computed one.
    for (const auto& p : points)
        out.push_back ({ std::log (p.x + KYRResponseCurve::kResponseAxisShiftHz), p.y, p.slope });
    return out;
}
} // namespace

KYRResponseCurve::KYRResponseCurve (const std::vector<KYRMonotoneCurve::Point>& points)
    : mCurve (onLogAxis (points))
{
}

void KYRResponseCurve::sample (double hzPerEntry, double* out, unsigned n) const noexcept
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = (*this) (static_cast<double> (i) * hzPerEntry);
}
