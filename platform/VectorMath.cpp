/*
 * Applies maths functions, arithmetic, limits and reductions to float and double arrays with plain
 * index loops. Operations that turn one input element into one output of the same type pass a
 * lambda to map; the others write their own loops. The functions share no state and can be called
 * in any order. Sums and ramps over float data are worked out in double through Accumulator and
 * then rounded back.
 */
#include "platform/VectorMath.h"

#include <cmath>
#include <type_traits>

namespace kyr::platform
{
namespace
{
// float reductions run in double
template <typename T>
using Accumulator = std::conditional_t<std::is_same_v<T, float>, double, T>;

// Reads src[i] before writing dst[i] and touches no other element in that step, which is why dst
// may be src itself.
template <typename T, typename F>
inline void map (const T* src, T* dst, unsigned n, F f) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = f (src[i]);
}
} // namespace

template <typename T> void naturalLog (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::log (x); });
}
template <typename T> void exponential (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::exp (x); });
}
template <typename T> void power (const T* src, T exponent, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [exponent] (T x) { return std::pow (x, exponent); });
}
template <typename T> void sine (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::sin (x); });
}
template <typename T> void cosine (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::cos (x); });
}
template <typename T> void arcTangent (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::atan (x); });
}
template <typename T> void inverseSquareRoot (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return T (1) / std::sqrt (x); });
}
template <typename T> void squareRoot (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::sqrt (x); });
}
template <typename T> void absoluteValue (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return std::fabs (x); });
}

// Has its own loop because map writes one output. sinDst and cosDst must be different arrays, or
// the cosine replaces the sine.
template <typename T> void sineCosine (const T* src, T* sinDst, T* cosDst, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
    {
        const T x = src[i]; // read before either output can overwrite it
        sinDst[i] = std::sin (x);
        cosDst[i] = std::cos (x);
    }
}

// trunc rounds towards zero, so -2.75 gives -2.75 - (-2) = -0.75, where floor would give 0.25. An
// infinite input gives infinity minus infinity, which is NaN.
template <typename T> void fractionalPart (const T* src, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [] (T x) { return x - std::trunc (x); });
}

template <typename T> T dotProduct (const T* a, const T* b, unsigned n) noexcept
{
    // four partial sums: shorter rounding chains, and independent adds
    Accumulator<T> s[4] = {};
    // With n = 10 the blocks start at 0 and 4, and the last loop adds products 8 and 9 to s[0].
    // Both factors are widened before the multiply, so a float product is exact in double.
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
        for (unsigned j = 0; j < 4; ++j)
            s[j] += Accumulator<T> (a[i + j]) * Accumulator<T> (b[i + j]);
    for (; i < n; ++i)
        s[0] += Accumulator<T> (a[i]) * Accumulator<T> (b[i]);
    return T ((s[0] + s[1]) + (s[2] + s[3]));
}

// Uses the four partial sums of dotProduct: for n = 6, s[0] collects elements 0, 4 and 5, the
// others one each.
template <typename T> T sum (const T* src, unsigned n) noexcept
{
    Accumulator<T> s[4] = {};
    unsigned i = 0;
    for (; i + 4 <= n; i += 4)
        for (unsigned j = 0; j < 4; ++j)
            s[j] += Accumulator<T> (src[i + j]);
    for (; i < n; ++i)
        s[0] += Accumulator<T> (src[i]);
    return T ((s[0] + s[1]) + (s[2] + s[3]));
}

// Divides each element instead of multiplying by 1 / c, which would round twice: in double, 3.0 /
// 10 prints as 0.3 but 3.0 * 0.1 as 0.30000000000000004.
template <typename T> void divideByConstant (const T* src, T c, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [c] (T x) { return x / c; });
}
template <typename T> void divide (const T* num, const T* den, T* dst, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = num[i] / den[i];
}
template <typename T> void reverseSubtract (const T* src, T c, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [c] (T x) { return c - x; });
}
// Equal elements take q, which shows only for zeros of opposite sign: +0 in p and -0 in q give -0.
template <typename T> void maximumEvery (const T* p, const T* q, T* dst, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = p[i] > q[i] ? p[i] : q[i];
}

template <typename T> void raiseBelow (const T* src, T level, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [level] (T x) { return x < level ? level : x; });
}
// The replacements need not equal the levels: with levels -1 and 1 and values 0 and 9, -2 becomes
// 0, 3 becomes 9 and 1 stays.
template <typename T>
void replaceOutside (const T* src, T lowLevel, T lowValue, T highLevel, T highValue, T* dst, unsigned n) noexcept
{
    map (src, dst, n, [=] (T x) { return x < lowLevel ? lowValue : (x > highLevel ? highValue : x); });
}

// Each element is worked out from its index rather than by adding step to the previous one, so
// rounding errors do not build up along the array.
template <typename T> void slope (T offset, T step, T* dst, unsigned n) noexcept
{
    using A = Accumulator<T>;
    for (unsigned i = 0; i < n; ++i)
        dst[i] = T (A (offset) + A (i) * A (step));
}
template <typename T> void reverseInPlace (T* data, unsigned n) noexcept
{
    // j is one past the element to swap, so no n - 1 is needed, which would wrap for n = 0. With n
    // = 5 this swaps 0 with 4 and 1 with 3, then stops at i = 2, j = 3.
    for (unsigned i = 0, j = n; i + 1 < j; ++i, --j)
    {
        const T t = data[i];
        data[i] = data[j - 1];
        data[j - 1] = t;
    }
}

void convert (const double* src, float* dst, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = float (src[i]);
}
void convert (const float* src, double* dst, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = double (src[i]);
}

// The header only declares the templates, so one left out of this list can compile in other files
// and then fail to link. The convert overloads are not templates and need no entry.
#define KYR_INSTANTIATE(T)                                                                          \
    template void naturalLog<T> (const T*, T*, unsigned) noexcept;                                  \
    template void exponential<T> (const T*, T*, unsigned) noexcept;                                 \
    template void power<T> (const T*, T, T*, unsigned) noexcept;                                    \
    template void sine<T> (const T*, T*, unsigned) noexcept;                                        \
    template void cosine<T> (const T*, T*, unsigned) noexcept;                                      \
    template void arcTangent<T> (const T*, T*, unsigned) noexcept;                                  \
    template void inverseSquareRoot<T> (const T*, T*, unsigned) noexcept;                           \
    template void squareRoot<T> (const T*, T*, unsigned) noexcept;                                  \
    template void absoluteValue<T> (const T*, T*, unsigned) noexcept;                               \
    template void sineCosine<T> (const T*, T*, T*, unsigned) noexcept;                              \
    template void fractionalPart<T> (const T*, T*, unsigned) noexcept;                             \
    template T dotProduct<T> (const T*, const T*, unsigned) noexcept;                               \
    template T sum<T> (const T*, unsigned) noexcept;                                                \
    template void divideByConstant<T> (const T*, T, T*, unsigned) noexcept;                         \
    template void divide<T> (const T*, const T*, T*, unsigned) noexcept;                            \
    template void reverseSubtract<T> (const T*, T, T*, unsigned) noexcept;                          \
    template void maximumEvery<T> (const T*, const T*, T*, unsigned) noexcept;                      \
    template void raiseBelow<T> (const T*, T, T*, unsigned) noexcept;                               \
    template void replaceOutside<T> (const T*, T, T, T, T, T*, unsigned) noexcept;                  \
    template void slope<T> (T, T, T*, unsigned) noexcept;                                           \
    template void reverseInPlace<T> (T*, unsigned) noexcept;
KYR_INSTANTIATE (float)
KYR_INSTANTIATE (double)
#undef KYR_INSTANTIATE
} // namespace kyr::platform
