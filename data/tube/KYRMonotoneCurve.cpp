/*
 * Works out one slope per control point in the constructor, so that evaluation needs just mX, mY
 * and mSlope. The constructor goes from secants to free slopes, then applies the lowest bound and
 * the fixed slopes; a call finds its segment and blends the values and slopes of its two ends.
 */
#include "data/tube/KYRMonotoneCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

KYRMonotoneCurve::KYRMonotoneCurve (std::vector<Point> points, std::optional<double> lowestSlope)
{
    const size_t n = points.size();
    if (n < 2)
        throw std::invalid_argument ("KYRMonotoneCurve: needs two points");
    // Written as a negation so that a NaN x is refused along with equal and falling ones.
    for (size_t i = 1; i < n; ++i)
        if (! (points[i].x > points[i - 1].x))
            throw std::invalid_argument ("KYRMonotoneCurve: x must rise");

    mX.resize (n);
    mY.resize (n);
    mSlope.assign (n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        mX[i] = points[i].x;
        mY[i] = points[i].y;
    }

    std::vector<double> h (n - 1), delta (n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        h[i] = mX[i + 1] - mX[i];
        delta[i] = (mY[i + 1] - mY[i]) / h[i];
    }

    // Interior points: weighted harmonic mean of the neighbouring secants, 0 at a local extreme.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double a = delta[i - 1], b = delta[i];
        if (a * b <= 0.0)
            continue;
        // With both widths 1 and secants 1 and 3 this gives 6 / (3 + 1) = 1.5, nearer the flatter
        // secant.
        const double w1 = 2.0 * h[i] + h[i - 1], w2 = h[i] + 2.0 * h[i - 1];
        mSlope[i] = (w1 + w2) / (w1 / a + w2 / b);
    }

    // End points: the three-point estimate, kept on the side of the end secant and within 3x of it.
    auto endSlope = [] (double h0, double h1, double d0, double d1)
    {
        // With both widths 1, d0 = 1 and d1 = -5 the estimate is (3 + 5) / 2 = 4, cut to 3 below.
        // Secants of equal sign need no cut, because the estimate then stays under 2 x d0.
        double s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (s * d0 <= 0.0)
            s = 0.0;
        else if (d0 * d1 <= 0.0 && std::fabs (s) > 3.0 * std::fabs (d0))
            s = 3.0 * d0;
        return s;
    };
    if (n == 2)
    {
        mSlope[0] = mSlope[1] = delta[0];
    }
    else
    {
        mSlope[0] = endSlope (h[0], h[1], delta[0], delta[1]);
        mSlope[n - 1] = endSlope (h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    }

    for (size_t i = 0; i < n; ++i)
    {
        // The bound comes first, so a fixed slope replaces it and may lie below it.
        if (lowestSlope)
            mSlope[i] = std::max (mSlope[i], *lowestSlope);
        if (points[i].slope)
            mSlope[i] = *points[i].slope;
    }
}

double KYRMonotoneCurve::operator() (double x) const
{
    const size_t n = mX.size();
    if (x <= mX[0])
        return mY[0] + (x - mX[0]) * mSlope[0];
    if (x >= mX[n - 1])
        return mY[n - 1] + (x - mX[n - 1]) * mSlope[n - 1];

    const size_t i = size_t (std::upper_bound (mX.begin(), mX.end(), x) - mX.begin()) - 1;
    const double h = mX[i + 1] - mX[i];
    const double t = (x - mX[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = -2.0 * t3 + 3.0 * t2;
    const double h11 = t3 - t2;
    // The factor h turns slopes per unit of x into slopes per unit of t.
    return h00 * mY[i] + h10 * h * mSlope[i] + h01 * mY[i + 1] + h11 * h * mSlope[i + 1];
}

std::vector<double> KYRMonotoneCurve::sample (double first, double step, unsigned count) const
{
    std::vector<double> out (count);
    for (unsigned i = 0; i < count; ++i)
        out[i] = (*this) (first + double (i) * step);
    return out;
}
