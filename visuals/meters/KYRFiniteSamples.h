#pragma once
// The sample rule the meter callbacks share: a non-finite sample (NaN or infinity) reads as silence,
// so one bad block cannot stick in any smoothing state or reach the canvas as a NaN coordinate.
// The block loops work on four lanes at a time through the compiler's vector extensions: the
// callbacks run once per delivered block and must stay well under a microsecond.

#include <bit>
#include <cstdint>
#include <cstring>

namespace kyr_finite
{
using Floats = float __attribute__ ((vector_size (16)));
using Words = std::uint32_t __attribute__ ((vector_size (16)));
using Masks = std::int32_t __attribute__ ((vector_size (16)));

inline Floats load (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Floats v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// x with its non-finite lanes set to 0
inline Floats finite (Floats x) noexcept
{
    const Words bits = reinterpret_cast<Words> (x);
    const Masks isFinite = reinterpret_cast<Masks> ((bits & 0x7F800000u) != 0x7F800000u);
    return reinterpret_cast<Floats> (bits & reinterpret_cast<Words> (isFinite));
}

inline Floats magnitude (Floats x) noexcept
{
    return reinterpret_cast<Floats> (reinterpret_cast<Words> (x) & 0x7FFFFFFFu);
}

inline Floats maximum (Floats a, Floats b) noexcept
{
    return a > b ? a : b;
}

inline Floats minimum (Floats a, Floats b) noexcept
{
    return a < b ? a : b;
}
} // namespace kyr_finite

inline float finiteOrZero (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & 0x7F800000u) != 0x7F800000u ? x : 0.0f;
}

// The largest magnitude among n samples.
inline float peakMagnitude (const float* x, unsigned n) noexcept
{
    using namespace kyr_finite;
    Floats peak {};
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
        peak = maximum (peak, magnitude (finite (load (x + i))));
    float result = 0.0f;
    for (int lane = 0; lane < 4; ++lane)
        result = peak[lane] > result ? peak[lane] : result;
    for (; i < n; ++i)
    {
        const float m = finiteOrZero (x[i]) < 0.0f ? -finiteOrZero (x[i]) : finiteOrZero (x[i]);
        result = m > result ? m : result;
    }
    return result;
}

// out[i] = op (out[i], finite x[i]) over n samples; Op works on lanes and on single floats alike.
template <typename Op>
inline void combineFinite (const float* x, float* out, unsigned n, Op op) noexcept
{
    using namespace kyr_finite;
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
        store (out + i, op (load (out + i), finite (load (x + i))));
    for (; i < n; ++i)
    {
        Floats one { out[i], 0.0f, 0.0f, 0.0f };
        Floats sample { finiteOrZero (x[i]), 0.0f, 0.0f, 0.0f };
        out[i] = op (one, sample)[0];
    }
}
