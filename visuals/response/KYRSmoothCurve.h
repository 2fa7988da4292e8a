#pragma once
// buildSmoothCurve: a cubic Bezier spline through every given point with a continuous first
// derivative (the tape-wow trace and other smooth traces). The tridiagonal systems are solved in
// scratch rows the caller allocates once for its largest point count.

#include "platform/canvas/QMXPath.h"
#include "vector/KYRArray.h"

// Ten floats per point: sub-diagonal, diagonal, super-diagonal, right side and solution, for x and y.
struct KYRSmoothCurveRows
{
    explicit KYRSmoothCurveRows (unsigned maxPoints) : rows (maxPoints * 10u), capacity (maxPoints) {}

    KYRArray<float> rows;
    unsigned capacity;
};

// Fewer than 2 points give an empty path, 2 a straight line. A count above the rows' capacity throws
// std::length_error.
kyr::canvas::QMXPath buildSmoothCurve (const kyr::canvas::QMXPoint* points, unsigned count, KYRSmoothCurveRows& scratch);
