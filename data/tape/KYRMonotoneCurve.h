#pragma once
// KYRMonotoneCurve: piecewise-cubic Hermite curve through a few control points with monotone
// (Fritsch-Carlson) slopes, so it never overshoots: between two points it stays between their values,
// and its extremes lie on points whose neighbours are both lower or both higher. A point may pin its
// slope (a zero slope at 0, a slope of -1 at an end). Beyond the first and last point the curve goes
// on along the end slopes. The model data generators sample their tables from it.

#include <cmath>
#include <limits>
#include <vector>

class KYRMonotoneCurve
{
public:
    struct Point
    {
        double x;
        double y;
        // NaN: chosen by the curve
        double slope = std::numeric_limits<double>::quiet_NaN();
    };

    // Points in strictly increasing x, at least two; throws std::invalid_argument otherwise.
    explicit KYRMonotoneCurve (std::vector<Point> points);

    // Exactly y at every point.
    double operator() (double x) const noexcept;
    double slope (double x) const noexcept;

    // out[i] = curve(x0 + i x step).
    void sample (double x0, double step, double* out, unsigned n) const noexcept;

    const std::vector<Point>& getPoints() const noexcept { return mPoints; }

private:
    // y + m s + c2 s^2 + c3 s^3 with s = x - the segment's start
    struct Cubic
    {
        double s, y, m, c2, c3;
    };

    unsigned segmentOf (double x) const noexcept;
    Cubic cubicAt (double x) const noexcept;

    std::vector<Point> mPoints; // slopes all filled in
};

// The response tables' curve: dB over ln(f + kResponseAxisShiftHz), so 0 Hz lies on the axis.
struct KYRResponseCurve
{
    static constexpr double kResponseAxisShiftHz = 10.0;

    // Points as (Hz, dB); slopes, when pinned, are in dB per unit of the log axis.
    explicit KYRResponseCurve (const std::vector<KYRMonotoneCurve::Point>& points);

    double operator() (double hz) const noexcept { return mCurve (std::log (hz + kResponseAxisShiftHz)); }
    // out[i] = curve(i x hzPerEntry).
    void sample (double hzPerEntry, double* out, unsigned n) const noexcept;

    KYRMonotoneCurve mCurve;
};
