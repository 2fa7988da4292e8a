#pragma once
// QMXMath: the single-precision series exponential that the animators take their decay from.

namespace QMXMath
{
// e^x by its Taylor series; NaN for NaN, 0 below the float range, +inf above it
float expSeries (float x) noexcept;
} // namespace QMXMath
