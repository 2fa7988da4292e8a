#pragma once
// The tube models remove the DC that their bias produces: a per-sample offset curve while it moves,
// its last value once it has settled.

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <cmath>

namespace KYR6102TubeOffset
{
inline void subtract (double* y, bool useCurve, const double* curve, double last, unsigned n) noexcept
{
    if (useCurve)
        vKYR_simd()->vSub (y, curve, y, n);
    else if (last != 0.0)
        vKYR_vAddScalar (y, -last, y, n);
}

// The offset counts as settled when its last value moved by less than 1e-6 per sample over the block.
inline bool settled (double last, double now, unsigned n) noexcept { return std::fabs (last - now) / double (n) < 1e-6; }
} // namespace KYR6102TubeOffset
