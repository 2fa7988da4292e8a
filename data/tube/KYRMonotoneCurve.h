#pragma once
// KYRMonotoneCurve: a piecewise-cubic Hermite curve through a few control points whose slopes follow
// Fritsch and Carlson, so that the curve is monotone between neighbouring points and its extremes lie
// only on the points themselves. A point may fix its slope (a flat tangent at an origin, say).

#include <optional>
#include <vector>

class KYRMonotoneCurve
{
public:
    struct Point
    {
        double x;
        double y;
        std::optional<double> slope {}; // fixed tangent; otherwise chosen to keep the curve monotone
    };

    // At least two points with strictly rising x. No free tangent falls below lowestSlope (a difference
    // curve d keeps v + d(v) rising with a bound above -1).
    explicit KYRMonotoneCurve (std::vector<Point> points, std::optional<double> lowestSlope = {});

    // Inside the points the Hermite interpolant; outside, the end point's tangent continued.
    double operator() (double x) const;

    // count values at x = first + i * step.
    std::vector<double> sample (double first, double step, unsigned count) const;

private:
    std::vector<double> mX, mY, mSlope;
};
