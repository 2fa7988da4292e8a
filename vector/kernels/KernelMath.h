#pragma once
// Shared building blocks of the kernels: vector-type selection, fused multiply-add by the class's
// rules, scalar forms of the wrapper functions, lane folding and the main-part/remainder drivers.
// See README.md in this folder. Included (after the wrappers) by each kernel class's source file.

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#ifndef KYR_ISA_NS
#error "define KYR_ISA_NS (the kernel class's namespace) before including vector/kernels headers"
#endif

namespace KYR_ISA_NS
{
// The class's ordinary vector for T, and the vector of its widest kernels (512-bit in KYRAVX512F).
template <class Isa, class T>
using Vec = std::conditional_t<std::is_same_v<T, float>, typename Isa::Float, typename Isa::Double>;
template <class Isa, class T>
using Wide = std::conditional_t<std::is_same_v<T, float>, typename Isa::WideFloat, typename Isa::WideDouble>;

template <class X>
inline constexpr bool isScalar = std::is_floating_point_v<X>;

// Scalar maths goes through compiler builtins and helpers of this namespace, never through the
// standard library's inline functions (std::fabs, std::min, std::pair, std::sort ...): those are
// emitted as weak symbols under the same name by every kernel class, and the linker keeps one copy,
// possibly the one compiled for the widest instruction set. tests/vector/CheckKernelSymbols.cmake
// fails the build's tests when a kernel class object defines a symbol outside its own namespace.
template <class T>
inline T scalarFma (T a, T b, T c)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_fmaf (a, b, c);
    else
        return __builtin_fma (a, b, c);
}

// round half away from zero (C's round)
template <class T>
inline T scalarRound (T a)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_roundf (a);
    else
        return __builtin_round (a);
}

// Two results of one operation (the kernels' own pair: see above).
template <class X>
struct Pair
{
    X first;
    X second;
};
template <class X>
Pair (X, X) -> Pair<X>;

// Scalar twins of the wrapper functions, so one generic formula serves main part and remainder.
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vmax (T p, T q) { return p > q ? p : q; }
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vmin (T p, T q) { return p < q ? p : q; }
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vabs (T a)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_fabsf (a);
    else
        return __builtin_fabs (a);
}
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vneg (T a) { return -a; }
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vcopysign (T mag, T sgn)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_copysignf (mag, sgn);
    else
        return __builtin_copysign (mag, sgn);
}
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vfloor (T a)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_floorf (a);
    else
        return __builtin_floor (a);
}
template <class T, std::enable_if_t<isScalar<T>, int> = 0>
inline T vtrunc (T a)
{
    if constexpr (std::is_same_v<T, float>)
        return __builtin_truncf (a);
    else
        return __builtin_trunc (a);
}

// s as an X: itself for a scalar, broadcast for a vector (hoisted out of the loops by inlining).
template <class X, class T>
inline X splat (T s)
{
    if constexpr (isScalar<X>)
        return s;
    else
        return X::set1 (s);
}

// a * b + c, a * b - c and c - a * b: one rounding where the class fuses (vector parts with
// Isa::fuseVector, scalar remainders with Isa::fuseScalar), two roundings elsewhere.
template <class Isa, class X>
inline X madd (X a, X b, X c)
{
    if constexpr (isScalar<X>)
    {
        if constexpr (Isa::fuseScalar)
            return scalarFma (a, b, c);
        else
            return a * b + c;
    }
    else
    {
        if constexpr (Isa::fuseVector)
            return fmadd (a, b, c);
        else
            return a * b + c;
    }
}

template <class Isa, class X>
inline X msub (X a, X b, X c)
{
    if constexpr (isScalar<X>)
    {
        if constexpr (Isa::fuseScalar)
            return scalarFma (a, b, -c);
        else
            return a * b - c;
    }
    else
    {
        if constexpr (Isa::fuseVector)
            return fmsub (a, b, c);
        else
            return a * b - c;
    }
}

template <class Isa, class X>
inline X nmadd (X a, X b, X c)
{
    if constexpr (isScalar<X>)
    {
        if constexpr (Isa::fuseScalar)
            return scalarFma (-a, b, c);
        else
            return c - a * b;
    }
    else
    {
        if constexpr (Isa::fuseVector)
            return fnmadd (a, b, c);
        else
            return c - a * b;
    }
}

// True when every pointer starts on a multiple of V's width.
template <class V, class... P>
inline bool allAligned (const P*... p)
{
    return ((reinterpret_cast<std::uintptr_t> (p) % V::bytes == 0) && ...);
}

// The lanes of v summed pairwise: a 512-bit vector first adds its upper half onto its lower half
// lane by lane, then neighbours are added ((l0 + l1), (l2 + l3), ...) until one value is left.
template <class V>
inline typename V::T foldLanes (V v)
{
    using T = typename V::T;
    T l[V::lanes];
    v.storeLanes (l);
    unsigned count = V::lanes;
    if (V::bytes == 64)
    {
        count /= 2;
        for (unsigned i = 0; i < count; ++i)
            l[i] = l[i] + l[i + count];
    }
    for (; count > 1; count /= 2)
        for (unsigned i = 0; i < count / 2; ++i)
            l[i] = l[2 * i] + l[2 * i + 1];
    return l[0];
}

// The main part's length: n less n mod step, in signed 32-bit arithmetic.
inline int mainPartLength (unsigned n, int step)
{
    const int count = static_cast<int> (n);
    return count - count % step;
}

// out[i] = op (in[i]...) for i < n: S vectors V per step over the main part (aligned loads and
// stores when every array is aligned to V), then op on scalars over the remainder.
template <class V, unsigned S, bool Aligned, class Op, class T, class... In>
inline void mapMain (int m, const Op& op, T* out, const In*... in)
{
    constexpr int step = int (V::lanes * S);
    for (int i = 0; i < m; i += step)
        for (int k = 0; k < int (S); ++k)
        {
            const int j = i + k * int (V::lanes);
            op (V::template load<Aligned> (in + j)...).template store<Aligned> (out + j);
        }
}

template <class V, unsigned S, class Op, class T, class... In>
inline void map (unsigned n, const Op& op, T* out, const In*... in)
{
    const int m = mainPartLength (n, int (V::lanes * S));
    if (allAligned<V> (out, in...))
        mapMain<V, S, true> (m, op, out, in...);
    else
        mapMain<V, S, false> (m, op, out, in...);
    for (int i = m; i < int (n); ++i)
        out[i] = op (in[i]...);
}

// As map, for operations with two outputs: op returns a Pair {first, second}.
template <class V, unsigned S, bool Aligned, class Op, class T, class... In>
inline void map2Main (int m, const Op& op, T* out1, T* out2, const In*... in)
{
    constexpr int step = int (V::lanes * S);
    for (int i = 0; i < m; i += step)
        for (int k = 0; k < int (S); ++k)
        {
            const int j = i + k * int (V::lanes);
            const auto r = op (V::template load<Aligned> (in + j)...);
            r.first.template store<Aligned> (out1 + j);
            r.second.template store<Aligned> (out2 + j);
        }
}

template <class V, unsigned S, class Op, class T, class... In>
inline void map2 (unsigned n, const Op& op, T* out1, T* out2, const In*... in)
{
    const int m = mainPartLength (n, int (V::lanes * S));
    if (allAligned<V> (out1, out2, in...))
        map2Main<V, S, true> (m, op, out1, out2, in...);
    else
        map2Main<V, S, false> (m, op, out1, out2, in...);
    for (int i = m; i < int (n); ++i)
    {
        const auto r = op (in[i]...);
        out1[i] = r.first;
        out2[i] = r.second;
    }
}
} // namespace KYR_ISA_NS
