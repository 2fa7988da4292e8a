/*
 * Implements the arithmetic of one kernel class as static templates, so the instruction set,
 * vector width and fusing rules come from Isa at compile time. Formulas that are the same for
 * every element go as a lambda to map or map2; reductions pass through reduce into reduceMain;
 * operations whose two parts compute differently have their own main loop and remainder. The
 * functions of the vector math library run through mapWhole. KYR_ISA_NS must be defined, and Isa's
 * vector types known, before these templates are used. The kernels share no state except the
 * calling thread's floating-point control register, which the functions at the end read and
 * change.
 */
#pragma once
// Element-wise, reduction, conversion and control kernels, generic over the class's vector
// wrappers (Isa: see README.md in this folder). Each operation splits its range into a main part
// of whole steps (aligned or unaligned loop) and an element-by-element remainder.

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

#include "vector/kernels/KernelMath.h"

namespace KYR_ISA_NS
{
// Lives in the class's own namespace so that its instantiations have symbol names no other class
// shares. Otherwise the linker could keep one copy for all classes and run wide instructions on a
// processor without them.
template <class Isa>
struct ElementwiseKernels
{
    // V is the class's ordinary vector and W its widest one for the element type. In KYRSSE41 both
    // are the same 128-bit type, so changing a kernel from V to W shows no effect there but can
    // change step length and rounding in a wider class.
    template <class T>
    using V = Vec<Isa, T>;
    template <class T>
    using W = Wide<Isa, T>;
    // Wide for float only (kernels that the widest class runs on 512 bits for float alone).
    template <class T>
    using WF = std::conditional_t<std::is_same_v<T, float>, Wide<Isa, T>, Vec<Isa, T>>;
    // Vectors per step for the float and the double overload.
    template <class T>
    static constexpr unsigned steps (unsigned forFloat, unsigned forDouble)
    {
        // The count sets the length of a step and so which elements fall to the remainder. For
        // example, steps<T> (2, 4) on 128-bit vectors gives 2 * 4 = 8 floats or 4 * 2 = 8 doubles
        // per step.
        return std::is_same_v<T, float> ? forFloat : forDouble;
    }

    //==== reductions

    // Sums term (loads...) over the main part into K accumulators (accumulator k takes the k-th
    // vector of each step), then adds the accumulators in order and folds the lanes.
    template <class X, unsigned K, bool Aligned, class Term, class... In>
    static typename X::T reduceMain (int m, const Term& term, const In*... in)
    {
        // Separate accumulators keep the additions independent of each other, so one step's
        // vectors need not wait for the previous vector's sum. K also fixes how the terms are
        // grouped, so changing it changes the rounding of the result.
        X acc[K];
        for (auto& a : acc)
            a = X::zero();
        // The loop has no bounds check of its own: m must be a multiple of K * lanes and not above
        // n. With K = 4 and 4 lanes, accumulator 0 takes elements 0..3, then 16..19, while
        // accumulator 1 takes 4..7, then 20..23.
        for (int i = 0; i < m; i += int (K * X::lanes))
            for (int k = 0; k < int (K); ++k)
            {
                const int j = i + k * int (X::lanes);
                // The pack expansion loads the same position j from every input array, so a single
                // loop serves one-array and two-array terms.
                acc[k] = term (acc[k], X::template load<Aligned> (in + j)...);
            }
        X total = acc[0];
        // The fixed order of these additions makes the result repeatable for a given class and n.
        // When m is 0 the accumulators are still zero and the total is 0.
        for (unsigned k = 1; k < K; ++k)
            total = total + acc[k];
        return foldLanes (total);
    }

    // The folded main-part sum plus the separately summed remainder.
    template <class X, unsigned K, class Term, class T, class... In>
    static T reduce (unsigned n, const Term& term, const T* first, const In*... in)
    {
        // The signed lengths and indices here rely on n being below 2^31.
        const int m = mainPartLength (n, int (K * X::lanes));
        // One misaligned input sends all of them through the unaligned loop, because an aligned
        // load from a misaligned address faults. Both variants group the terms identically, so
        // alignment does not alter the sum.
        const T main = allAligned<X> (first, in...) ? reduceMain<X, K, true> (m, term, first, in...)
                                                    : reduceMain<X, K, false> (m, term, first, in...);
        T rest = 0;
        // The same term is called here with plain elements, which is why the callers pass generic
        // lambdas. For 19 elements and a step of 8, the main part covers 0..15 and this loop
        // 16..18.
        for (int i = m; i < int (n); ++i)
            rest = term (rest, first[i], in[i]...);
        return main + rest;
    }

    // Unlike reduce, this adds the leftover elements one by one onto the folded sum instead of
    // summing them apart, which can round differently. For the floats 1..5 with 4 lanes, the main
    // part gives 10, the loop makes it 15 and the mean is 3. With n = 0 the result is 0 / 0, a
    // NaN.
    template <class T>
    static void vMean (const T* x, T* out, unsigned n)
    {
        using X = V<T>;
        const int m = mainPartLength (n, int (X::lanes));
        const auto add = [] (auto acc, auto v) { return acc + v; };
        T sum = allAligned<X> (x) ? reduceMain<X, 1, true> (m, add, x) : reduceMain<X, 1, false> (m, add, x);
        for (int i = m; i < int (n); ++i)
            sum += x[i];
        *out = sum / static_cast<T> (n);
    }

    template <class T>
    static void vSumOfSquares (const T* x, T* out, unsigned n)
    {
        *out = reduce<V<T>, 4> (n, [] (auto acc, auto v) { return madd<Isa> (v, v, acc); }, x);
    }

    template <class T>
    static void vMeanSquare (const T* x, T* out, unsigned n)
    {
        // Uses *out as the intermediate store for the sum. An empty range ends in 0 / 0, so *out
        // becomes NaN, while vSumOfSquares alone gives 0.
        vSumOfSquares (x, out, n);
        *out = *out / static_cast<T> (n);
    }

    template <class T>
    static void vDot (const T* a, const T* b, T* out, unsigned n)
    {
        *out = reduce<W<T>, steps<T> (2, 4)> (n, [] (auto acc, auto x, auto y) { return madd<Isa> (x, y, acc); }, a, b);
    }

    template <class T, bool Aligned>
    static void dot2Main (int m, const T* a, const T* b, const T* c, T& out1, T& out2)
    {
        using X = W<T>;
        // Must equal the factor vDot2 uses for its step length, or the loop would run past m or
        // leave elements out. It also matches vDot, so each of the two sums is grouped as vDot
        // would group it.
        constexpr unsigned K = steps<T> (2, 4);
        X acc1[K], acc2[K];
        for (unsigned k = 0; k < K; ++k)
            acc1[k] = acc2[k] = X::zero();
        for (int i = 0; i < m; i += int (K * X::lanes))
            for (int k = 0; k < int (K); ++k)
            {
                const int j = i + k * int (X::lanes);
                // Loaded once and used for both products; this shared load is what the combined
                // kernel saves over two separate dot products.
                const X cv = X::template load<Aligned> (c + j);
                acc1[k] = madd<Isa> (X::template load<Aligned> (a + j), cv, acc1[k]);
                acc2[k] = madd<Isa> (X::template load<Aligned> (b + j), cv, acc2[k]);
            }
        X total1 = acc1[0], total2 = acc2[0];
        for (unsigned k = 1; k < K; ++k)
        {
            total1 = total1 + acc1[k];
            total2 = total2 + acc2[k];
        }
        out1 = foldLanes (total1);
        out2 = foldLanes (total2);
    }

    template <class T>
    static void vDot2 (const T* a, const T* b, const T* c, T* out1, T* out2, unsigned n)
    {
        using X = W<T>;
        const int m = mainPartLength (n, int (steps<T> (2, 4) * X::lanes));
        // Left unset because dot2Main assigns both on every path, even for m = 0, where it stores
        // the folded zeros.
        T main1, main2;
        if (allAligned<X> (a, b, c))
            dot2Main<T, true> (m, a, b, c, main1, main2);
        else
            dot2Main<T, false> (m, a, b, c, main1, main2);
        T rest1 = 0, rest2 = 0;
        for (int i = m; i < int (n); ++i)
        {
            rest1 = madd<Isa> (a[i], c[i], rest1);
            rest2 = madd<Isa> (b[i], c[i], rest2);
        }
        *out1 = main1 + rest1;
        *out2 = main2 + rest2;
    }

    //==== arithmetic

    template <class T>
    static void vAdd (const T* a, const T* b, T* out, unsigned n)
    {
        map<W<T>, 1> (n, [] (auto x, auto y) { return x + y; }, out, a, b);
    }

    template <class T>
    static void vSub (const T* a, const T* b, T* out, unsigned n)
    {
        map<W<T>, 1> (n, [] (auto x, auto y) { return x - y; }, out, a, b);
    }

    template <class T>
    static void vMul (const T* a, const T* b, T* out, unsigned n)
    {
        map<W<T>, 1> (n, [] (auto x, auto y) { return x * y; }, out, a, b);
    }

    template <class T>
    static void vDiv (const T* a, const T* b, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto x, auto y) { return x / y; }, out, a, b);
    }

    // The second array is both operand and result: y becomes x + y, and x is only read.
    template <class T>
    static void vAddInPlace (const T* x, T* y, unsigned n) { vAdd (x, y, y, n); }

    template <class T>
    static void vMulInPlace (const T* x, T* y, unsigned n) { vMul (x, y, y, n); }

    template <class T>
    static void vSquare (const T* x, T* out, unsigned n)
    {
        map<W<T>, 1> (n, [] (auto v) { return v * v; }, out, x);
    }

    template <class T>
    static void vSquareInPlace (T* x, unsigned n) { vSquare (x, x, n); }

    template <class T>
    static void vRecip (const T* x, T* out, unsigned n)
    {
        // splat<decltype (v)> gives the constant the type of the operand, so the same expression
        // works for a vector and for a single element. This is a true division, not a reciprocal
        // estimate: with the usual masked exceptions, +0 gives +infinity and -0 gives -infinity.
        map<WF<T>, 1> (n, [] (auto v) { return splat<decltype (v)> (T (1)) / v; }, out, x);
    }

    template <class T>
    static void vScalarDiv (T s, const T* x, T* out, unsigned n)
    {
        // The scalar is the dividend here; vDivScalar is the opposite case, with the scalar as
        // divisor.
        map<WF<T>, 1> (n, [s] (auto v) { return splat<decltype (v)> (s) / v; }, out, x);
    }

    // The remainder multiplies by the reciprocal formed once, so it may differ from x / s in the
    // last bit; the main part divides.
    template <class T, bool Aligned>
    static void divScalarMain (int m, const T* x, T s, T* out)
    {
        using X = W<T>;
        const X sv = X::set1 (s);
        for (int i = 0; i < m; i += int (X::lanes))
            (X::template load<Aligned> (x + i) / sv).template store<Aligned> (out + i);
    }

    template <class T>
    static void vDivScalar (const T* x, T s, T* out, unsigned n)
    {
        using X = W<T>;
        const int m = mainPartLength (n, int (X::lanes));
        if (allAligned<X> (x, out))
            divScalarMain<T, true> (m, x, s, out);
        else
            divScalarMain<T, false> (m, x, s, out);
        // A worked case in double with 2 lanes and n = 3: 49 / 49 in the first two places is
        // exactly 1, but 49 * (1 / 49) in the last place is 0.9999999999999999. Code that compares
        // elements exactly must not depend on their position.
        const T r = T (1) / s;
        for (int i = m; i < int (n); ++i)
            out[i] = x[i] * r;
    }

    template <class T>
    static void vAddScalar (const T* src, T s, T* dst, unsigned n)
    {
        map<WF<T>, steps<T> (2, 4)> (n, [s] (auto v) { return v + splat<decltype (v)> (s); }, dst, src);
    }

    template <class T>
    static void vMulScalar (const T* src, T s, T* dst, unsigned n)
    {
        map<W<T>, 4> (n, [s] (auto v) { return v * splat<decltype (v)> (s); }, dst, src);
    }

    // int32 forms: wrap modulo 2^32, in the vector lanes and (as unsigned arithmetic) in the remainder.
    template <bool Aligned, class Op>
    static void intMain (int m, const std::int32_t* src, std::int32_t s, std::int32_t* dst, const Op& op)
    {
        using X = typename Isa::Int;
        // The scalar is spread over a vector once, before the loop, and passed to op as its second
        // operand.
        const X sv = X::set1 (s);
        for (int i = 0; i < m; i += int (X::lanes))
            op (X::template load<Aligned> (src + i), sv).template store<Aligned> (dst + i);
    }

    template <class VecOp, class ScalarOp>
    static void intScalarOp (const std::int32_t* src, std::int32_t s, std::int32_t* dst, unsigned n,
                             const VecOp& vecOp, const ScalarOp& scalarOp)
    {
        using X = typename Isa::Int;
        // The main part is cut to multiples of four vectors although intMain advances by one; that
        // is valid because such a length is also a multiple of one vector. With 4 lanes and n =
        // 21, 16 elements go through vectors and 5 through the loop below. Integer results are
        // exact modulo 2^32, so the split cannot be seen in them.
        const int m = mainPartLength (n, int (4 * X::lanes));
        if (allAligned<X> (src, dst))
            intMain<true> (m, src, s, dst, vecOp);
        else
            intMain<false> (m, src, s, dst, vecOp);
        // Signed overflow is undefined in C++, so the operands are converted to unsigned first.
        // For example, 2147483647 + 1 becomes 2147483648 as unsigned and is stored as -2147483648.
        for (int i = m; i < int (n); ++i)
            dst[i] = static_cast<std::int32_t> (scalarOp (static_cast<std::uint32_t> (src[i]), static_cast<std::uint32_t> (s)));
    }

    static void vAddScalar (const std::int32_t* src, std::int32_t s, std::int32_t* dst, unsigned n)
    {
        intScalarOp (src, s, dst, n, [] (auto x, auto y) { return x + y; }, [] (std::uint32_t x, std::uint32_t y) { return x + y; });
    }

    static void vMulScalar (const std::int32_t* src, std::int32_t s, std::int32_t* dst, unsigned n)
    {
        // Only the low 32 bits of each product are kept: 65536 * 65536 is 2^32 and gives 0.
        intScalarOp (src, s, dst, n, [] (auto x, auto y) { return x * y; }, [] (std::uint32_t x, std::uint32_t y) { return x * y; });
    }

    //==== compound forms (the products fuse with the following addition where the class fuses)

    template <class T>
    static void vScaleOffset (const T* x, T g, T o, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [g, o] (auto v) {
            using X = decltype (v);
            return madd<Isa> (v, splat<X> (g), splat<X> (o));
        }, out, x);
    }

    template <class T>
    static void vMulScalarAdd (const T* a, T s, const T* b, T* out, unsigned n)
    {
        map<V<T>, steps<T> (2, 1)> (n, [s] (auto x, auto y) { return madd<Isa> (x, splat<decltype (x)> (s), y); }, out, a, b);
    }

    template <class T>
    static void vWeightedSum (const T* a, T s1, const T* b, T s2, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [s1, s2] (auto x, auto y) {
            using X = decltype (x);
            // The second product is rounded by itself; only the first can fuse with the addition.
            // Swapping the two array and weight pairs can therefore change the last bit in a class
            // that fuses.
            return madd<Isa> (x, splat<X> (s1), y * splat<X> (s2));
        }, out, a, b);
    }

    template <class T>
    static void vSubScale (const T* a, const T* b, T s, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [s] (auto x, auto y) { return (x - y) * splat<decltype (x)> (s); }, out, a, b);
    }

    template <class T>
    static void vAddMul (const T* a, const T* b, const T* c, T* out, unsigned n)
    {
        // The sum is rounded before the multiplication, and nothing here can fuse because no
        // product is followed by an addition.
        map<W<T>, 1> (n, [] (auto x, auto y, auto z) { return (x + y) * z; }, out, a, b, c);
    }

    template <class T>
    static void vSubMul (const T* a, const T* b, const T* c, T* out, unsigned n)
    {
        map<V<T>, 2> (n, [] (auto x, auto y, auto z) { return (x - y) * z; }, out, a, b, c);
    }

    template <class T>
    static void vMulAdd (const T* a, const T* b, const T* c, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto x, auto y, auto z) { return madd<Isa> (x, y, z); }, out, a, b, c);
    }

    template <class T>
    static void vMul3 (const T* a, const T* b, const T* c, T* out, unsigned n)
    {
        // The grouping matters at the ends of the range: with floats a = b = 1e30 and c = 1e-30, a
        // * b overflows to infinity before c can bring it back.
        map<V<T>, 2> (n, [] (auto x, auto y, auto z) { return (x * y) * z; }, out, a, b, c);
    }

    template <class T>
    static void vMulAddMul (const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
    {
        // y * z is rounded first and then added to the product w * x, which alone can fuse.
        map<V<T>, 1> (n, [] (auto w, auto x, auto y, auto z) { return madd<Isa> (w, x, y * z); }, out, a, b, c, d);
    }

    // vMulSub and vMulSubMul are single element loops: every element follows the remainder rules.
    template <class T>
    static void vMulSub (const T* a, const T* b, const T* c, T* out, unsigned n)
    {
        // msub is a * b - c, fused or not according to Isa's scalar rule.
        for (unsigned i = 0; i < n; ++i)
            out[i] = msub<Isa> (a[i], b[i], c[i]);
    }

    template <class T>
    static void vMulSubMul (const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            out[i] = msub<Isa> (a[i], b[i], c[i] * d[i]);
    }

    // b + t (a - b): ((a t) + b) - t b in the main part, ((t a) - t b) + b in the remainder; both
    // give b exactly at t = 0.
    template <class T, bool Aligned>
    static void crossfadeMain (int m, const T* a, const T* b, const T* t, T* out)
    {
        using X = V<T>;
        // Two vectors per step, matching the step length vCrossfade passes to mainPartLength.
        for (int i = 0; i < m; i += int (2 * X::lanes))
            for (int k = 0; k < 2; ++k)
            {
                const int j = i + k * int (X::lanes);
                const X av = X::template load<Aligned> (a + j);
                const X bv = X::template load<Aligned> (b + j);
                const X tv = X::template load<Aligned> (t + j);
                // For a = 4, b = 2, t = 0.25: madd gives 4 * 0.25 + 2 = 3, then nmadd subtracts
                // 0.25 * 2 and stores 2.5. At t = 1 the result is a only up to the rounding of a +
                // b. All three inputs are loaded before the store, so out may be any of them.
                nmadd<Isa> (tv, bv, madd<Isa> (av, tv, bv)).template store<Aligned> (out + j);
            }
    }

    template <class T>
    static void vCrossfade (const T* a, const T* b, const T* t, T* out, unsigned n)
    {
        using X = V<T>;
        const int m = mainPartLength (n, int (2 * X::lanes));
        if (allAligned<X> (a, b, t, out))
            crossfadeMain<T, true> (m, a, b, t, out);
        else
            crossfadeMain<T, false> (m, a, b, t, out);
        // The same example here: 0.25 * 4 - 0.25 * 2 = 0.5, plus b = 2.5. The two forms round at
        // different points, so they can differ in the last bits for other values.
        for (int i = m; i < int (n); ++i)
            out[i] = msub<Isa> (t[i], a[i], t[i] * b[i]) + b[i];
    }

    template <class T>
    static void vSumDiff (const T* a, const T* b, T* sum, T* diff, unsigned n, bool halve)
    {
        // The choice is made once, outside the loops, so no element pays for a branch. For a = 3
        // and b = 1 the outputs are 2 and 1 when halved, 4 and 2 when not.
        if (halve)
            map2<W<T>, 2> (n, [] (auto x, auto y) {
                const auto half = splat<decltype (x)> (T (0.5));
                return Pair { (x + y) * half, (x - y) * half };
            }, sum, diff, a, b);
        else
            map2<W<T>, 2> (n, [] (auto x, auto y) { return Pair { x + y, x - y }; }, sum, diff, a, b);
    }

    //==== sign operations: the sign bit alone, never rounded

    template <class T>
    static void vAbs (const T* x, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto v) { return vabs (v); }, out, x);
    }

    template <class T>
    static void vNeg (const T* x, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto v) { return vneg (v); }, out, x);
    }

    template <class T>
    static void vCopySign (const T* a, const T* b, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto x, auto y) { return vcopysign (x, y); }, out, a, b);
    }

    // pos = x where x >= 0 (ordered), else +0; neg = pos - x (negate) or x - pos. The remainder
    // stores -x or x directly for x < 0 or NaN, the same values up to a NaN's sign.
    template <class T, bool Negate, bool Aligned>
    static void splitSignMain (int m, const T* x, T* pos, T* neg)
    {
        using X = V<T>;
        const X zero = X::zero();
        for (int i = 0; i < m; i += int (4 * X::lanes))
            for (int k = 0; k < 4; ++k)
            {
                const int j = i + k * int (X::lanes);
                const X v = X::template load<Aligned> (x + j);
                // The comparison yields a mask of all ones or all zeros per lane, so the AND keeps
                // v or leaves +0. For v = -3, p is 0 and the second output is 3 with Negate, -3
                // without. A NaN fails the comparison: it leaves 0 in pos and goes into neg
                // through the subtraction.
                const X p = bitAnd (cmpGE (v, zero), v);
                p.template store<Aligned> (pos + j);
                (Negate ? p - v : v - p).template store<Aligned> (neg + j);
            }
    }

    template <class T>
    static void vSplitSign (const T* x, T* pos, T* neg, unsigned n, bool negate)
    {
        using X = V<T>;
        const int m = mainPartLength (n, int (4 * X::lanes));
        const bool aligned = allAligned<X> (x, pos, neg);
        if (negate)
            aligned ? splitSignMain<T, true, true> (m, x, pos, neg) : splitSignMain<T, true, false> (m, x, pos, neg);
        else
            aligned ? splitSignMain<T, false, true> (m, x, pos, neg) : splitSignMain<T, false, false> (m, x, pos, neg);
        for (int i = m; i < int (n); ++i)
        {
            const T v = x[i];
            // False for a NaN as well, which sends it to neg just as the mask does. -0 counts as
            // non-negative and stays -0 in pos.
            const bool nonNegative = v >= T (0);
            pos[i] = nonNegative ? v : T (0);
            neg[i] = nonNegative ? T (0) : (negate ? -v : v);
        }
    }

    //==== maxima and clipping: max (p, q) = p > q ? p : q, min (p, q) = p < q ? p : q

    template <class T>
    static void vClip (const T* x, T lo, T hi, T* out, unsigned n)
    {
        map<W<T>, 4> (n, [lo, hi] (auto v) {
            using X = decltype (v);
            // The order of the two steps decides the odd cases. A NaN fails v > lo and becomes lo,
            // so it leaves as the lower limit when lo < hi. If lo is above hi, every element
            // becomes hi.
            return vmin (vmax (v, splat<X> (lo)), splat<X> (hi));
        }, out, x);
    }

    template <class T>
    static void vMax (const T* a, const T* b, T* out, unsigned n)
    {
        // Not symmetric for NaN: the comparison fails and the second operand is returned, so max
        // (NaN, 1) is 1 but max (1, NaN) is NaN.
        map<V<T>, 1> (n, [] (auto x, auto y) { return vmax (x, y); }, out, a, b);
    }

    template <class T>
    static void vMaxMagnitude (const T* a, const T* b, T* out, unsigned n)
    {
        // The result is a magnitude and has lost its sign: -5 and 3 give 5.
        map<V<T>, 1> (n, [] (auto x, auto y) { return vmax (vabs (x), vabs (y)); }, out, a, b);
    }

    //==== rounding and conversion

    // out[i] = op (x[i]) with every element, the last ones too, going through the vector form (the
    // remainder in a vector padded with ones), so an element's result does not depend on its place.
    template <class T, class Op>
    static void mapWhole (const T* x, T* out, unsigned n, const Op& op)
    {
        using X = V<T>;
        const int m = mainPartLength (n, int (X::lanes));
        for (int i = 0; i < m; i += int (X::lanes))
            op (X::template load<false> (x + i)).template store<false> (out + i);
        if (m < int (n))
        {
            // The local array keeps the last vector from reading x or writing out beyond n. With 4
            // lanes and n = 6 it holds x[4], x[5], 1, 1, and only the first two results are copied
            // back.
            T lanes[X::lanes];
            // One is a harmless filler for each function passed in here; a zero, for instance,
            // would send the logarithm to its pole.
            for (unsigned k = 0; k < X::lanes; ++k)
                lanes[k] = int (k) < int (n) - m ? x[m + int (k)] : T (1);
            op (X::template load<false> (lanes)).storeLanes (lanes);
            for (int k = 0; k < int (n) - m; ++k)
                out[m + k] = lanes[k];
        }
    }

    template <class T>
    static void vExp (const T* x, T* out, unsigned n)
    {
        mapWhole (x, out, n, [] (auto v) { return Isa::exp (v); });
    }

    template <class T>
    static void vLn (const T* x, T* out, unsigned n)
    {
        mapWhole (x, out, n, [] (auto v) { return Isa::log (v); });
    }

    template <class T>
    static void vCos (const T* x, T* out, unsigned n)
    {
        // Needs an Isa::cos for vectors of T. KYRSSE41's Isa declares cos and sin for double
        // vectors only, unlike exp, log and atan, which it has for both types.
        mapWhole (x, out, n, [] (auto v) { return Isa::cos (v); });
    }

    template <class T>
    static void vSin (const T* x, T* out, unsigned n)
    {
        mapWhole (x, out, n, [] (auto v) { return Isa::sin (v); });
    }

    template <class T>
    static void vAtan (const T* x, T* out, unsigned n)
    {
        mapWhole (x, out, n, [] (auto v) { return Isa::atan (v); });
    }

    template <class T>
    static void vFloor (const T* x, T* out, unsigned n)
    {
        map<V<T>, 1> (n, [] (auto v) { return vfloor (v); }, out, x);
    }

    template <class T>
    static void vFrac (const T* x, T* out, unsigned n)
    {
        // Truncation goes towards zero, so the fraction keeps the sign of x: -1.25 gives -0.25,
        // not the 0.75 that subtracting the floor would give. An infinity gives NaN, as infinity
        // minus infinity.
        map<V<T>, 1> (n, [] (auto v) { return v - vtrunc (v); }, out, x);
    }

    // Truncating conversion with the processor's result for NaN and out-of-range products
    // (-2147483648), spelled out so no C++ conversion with undefined behaviour is involved.
    static std::int32_t truncateToInt (float p) { return _mm_cvtt_ss2si (_mm_set_ss (p)); }
    static std::int32_t truncateToInt (double p) { return _mm_cvttsd_si32 (_mm_set_sd (p)); }

    // The integer is converted to T before the multiplication, so with T = float magnitudes above
    // 2^24 may be rounded: 16777217 becomes 16777216. The product is then cut towards zero: 3 *
    // -0.5 = -1.5 gives -1.
    template <class T>
    static void vMulInt (const std::int32_t* a, const T* b, std::int32_t* out, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            out[i] = truncateToInt (static_cast<T> (a[i]) * b[i]);
    }

    //==== fill, zero, swap

    template <class T, bool Aligned>
    static void fillMain (int m, T* out, T v)
    {
        using X = W<T>;
        const X vv = X::set1 (v);
        for (int i = 0; i < m; i += int (X::lanes))
            vv.template store<Aligned> (out + i);
    }

    template <class T>
    static void vFill (T* out, T v, unsigned n)
    {
        using X = W<T>;
        const int m = mainPartLength (n, int (X::lanes));
        if (allAligned<X> (out))
            fillMain<T, true> (m, out, v);
        else
            fillMain<T, false> (m, out, v);
        for (int i = m; i < int (n); ++i)
            out[i] = v;
    }

    template <class T>
    static void vZero (T* out, unsigned n)
    {
        using X = W<T>;
        const int m = mainPartLength (n, int (X::lanes));
        if (allAligned<X> (out))
            fillMain<T, true> (m, out, T (0));
        else
            fillMain<T, false> (m, out, T (0));
        // Skipping the call when nothing is left means memset never sees a null pointer for an
        // empty range. All-zero bytes are +0 in both float formats, so the tail matches the main
        // part.
        if (int (n) > m)
            std::memset (out + m, 0, (n - unsigned (m)) * sizeof (T));
    }

    template <class T>
    static void vSwap (T* a, T* b, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            // The temporary is needed because a[i] is overwritten before b[i] is set. Passing the
            // same array twice leaves it unchanged.
            const T t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }

    //==== floating-point control (the calling thread's MXCSR)

    static constexpr unsigned kDenormalsAreZero = 0x0040;
    // The two bits cover different sides: kDenormalsAreZero makes denormal operands count as zero,
    // while kFlushToZero replaces denormal results with zero.
    static constexpr unsigned kFlushToZero = 0x8000;

    static unsigned getMXCSR() { return _mm_getcsr(); }
    // Replaces the whole register, including rounding mode and exception masks, so the value
    // should be derived from getMXCSR. Setting a reserved bit makes the processor fault.
    static void setMXCSR (unsigned value) { _mm_setcsr (value); }

    static void setFlushDenormals (bool on)
    {
        const unsigned bits[] = { kDenormalsAreZero, kFlushToZero };
        for (const unsigned bit : bits)
        {
            // The register is read again for each bit, so the second write keeps the first, and
            // all other settings survive. From the default 0x1F80, switching on gives 0x1FC0 and
            // then 0x9FC0; switching off returns to 0x1F80. Switching off clears both bits even if
            // they were set before the matching call that switched them on.
            const unsigned word = _mm_getcsr();
            _mm_setcsr (on ? (word | bit) : (word & ~bit));
        }
    }
};
} // namespace KYR_ISA_NS
