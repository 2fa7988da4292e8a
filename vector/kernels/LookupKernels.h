#pragma once
// Lookup, polynomial, waveform and sorting kernels, generic over the class's vector wrappers
// (Isa: see README.md in this folder). Table reads are scalar loads into the vector lanes; only
// the input and output arrays take part in the alignment test.

#include <type_traits>

#include "vector/kernels/KernelMath.h"

namespace KYR_ISA_NS
{
template <class Isa>
struct LookupKernels
{
    template <class T>
    using V = Vec<Isa, T>;
    template <class T>
    using W = Wide<Isa, T>;
    // Vectors per main-loop step of the gathering kernels (float and double alike).
    static constexpr unsigned gatherSteps = 4;

    // A vector whose lane k is lane (k).
    template <class X, class F>
    static X fromLanes (const F& lane)
    {
        alignas (64) typename X::T l[X::lanes];
        for (unsigned k = 0; k < X::lanes; ++k)
            l[k] = lane (k);
        return X::template load<true> (l);
    }

    template <class X>
    static void toLanes (X v, typename X::T* l)
    {
        v.storeLanes (l);
    }

    // Runs main<Aligned> over the main part of m elements (aligned form when every array is
    // aligned to X), then rest (i) for each remaining element.
    template <class X, unsigned S, class Main, class Rest, class... P>
    static void split (unsigned n, const Main& main, const Rest& rest, const P*... arrays)
    {
        const int m = mainPartLength (n, int (X::lanes * S));
        if (allAligned<X> (arrays...))
            main (std::true_type {}, m);
        else
            main (std::false_type {}, m);
        for (int i = m; i < int (n); ++i)
            rest (i);
    }

    //==== quadratic interpolation

    // max (1, trunc (p)) without an out-of-range conversion: a NaN or anything below 2 gives 1.
    template <class T>
    static int quadIndex (T p)
    {
        return p >= T (2) ? static_cast<int> (p) : 1;
    }

    template <class T>
    static void vQuadInterp (const T* table, const T* pos, T* out, unsigned n)
    {
        using X = V<T>;
        const auto main = [&] (auto aligned, int m) {
            constexpr bool A = decltype (aligned)::value;
            const X half = X::set1 (T (0.5));
            for (int i = 0; i < m; i += int (X::lanes))
            {
                const X pv = X::template load<A> (pos + i);
                T p[X::lanes];
                toLanes (pv, p);
                int idx[X::lanes];
                for (unsigned k = 0; k < X::lanes; ++k)
                    idx[k] = quadIndex (p[k]);
                const X d = pv - fromLanes<X> ([&] (unsigned k) { return T (idx[k]); });
                const X below = fromLanes<X> ([&] (unsigned k) { return table[idx[k] - 1]; });
                const X centre = fromLanes<X> ([&] (unsigned k) { return table[idx[k]]; });
                const X above = fromLanes<X> ([&] (unsigned k) { return table[idx[k] + 1]; });
                const X d2 = d * d;
                const X bracket = madd<Isa> (d2 + d, above, (d2 - d) * below);
                const X last = nmadd<Isa> (centre, d2, centre);
                madd<Isa> (half, bracket, last).template store<A> (out + i);
            }
        };
        const auto rest = [&] (int i) {
            const int j = quadIndex (pos[i]);
            const T d = pos[i] - T (j);
            const T d2 = d * d;
            const T bracket = madd<Isa> (d2 + d, table[j + 1], (d2 - d) * table[j - 1]);
            out[i] = madd<Isa> (T (0.5), bracket, (T (1) - d2) * table[j]);
        };
        split<X, gatherSteps> (n, main, rest, pos, out);
    }

    //==== polynomial

    // Sum of powers from the constant term up: acc = c[m-1], then acc += x^k c[m-1-k] with the
    // power formed by repeated multiplication. c[0] belongs to the highest power; 1 <= m <= 64.
    template <class T>
    static void vPoly (const T* x, const T* c, unsigned m, T* out, unsigned n)
    {
        using X = W<T>;
        X coeffs[64];
        for (unsigned j = 0; j < m; ++j)
            coeffs[j] = X::set1 (c[j]);

        const auto main = [&] (auto aligned, int count) {
            constexpr bool A = decltype (aligned)::value;
            for (int i = 0; i < count; i += int (X::lanes))
            {
                const X xv = X::template load<A> (x + i);
                X acc = coeffs[m - 1];
                X p = xv;
                for (int j = int (m) - 2; j >= 0; --j)
                {
                    acc = madd<Isa> (p, coeffs[j], acc);
                    p = p * xv;
                }
                acc.template store<A> (out + i);
            }
        };
        const auto rest = [&] (int i) {
            const T v = x[i];
            T acc = c[m - 1];
            T e = v;
            int j = int (m) - 2;
            if (m >= 5)
            {
                // Four terms per pass, their powers formed as products of e.
                const T v2 = v * v, v3 = v2 * v, v4 = v2 * v2;
                for (; j >= 3; j -= 4)
                {
                    acc = madd<Isa> (e, c[j], acc);
                    acc = madd<Isa> (e * v, c[j - 1], acc);
                    acc = madd<Isa> (e * v2, c[j - 2], acc);
                    acc = madd<Isa> (e * v3, c[j - 3], acc);
                    e = e * v4;
                }
            }
            for (; j >= 0; --j)
            {
                acc = madd<Isa> (e, c[j], acc);
                e = e * v;
            }
            out[i] = acc;
        };
        split<X, 1> (n, main, rest, x, out);
    }

    //==== table lookup

    // The remainders' interpolation inside the table (0 <= t < N - 1): (1 - f) lo + f hi.
    template <class T>
    static T interpolateInside (const T* table, T t)
    {
        const int j = static_cast<int> (t);
        const T f = t - T (j);
        return madd<Isa> (f, table[j + 1], (T (1) - f) * table[j]);
    }

    // Whether the class gathers table segments in hardware for X (gatherSegment in the wrappers).
    template <class X>
    static constexpr bool gathers = requires (const typename X::T* p, X v, X& o) { gatherSegment (p, v, 0, o, o, o); };

    // Clamped linear interpolation of table[0..N-1] at t = slope x + offset. The main part gathers
    // the two neighbours (equal at the clamped ends, with zero fraction) and blends them as
    // lo + (hi - lo) f; the remainder computes (1 - f) lo + f hi.
    template <class T>
    static void vTableLookup (const T* x, T slope, T offset, const T* table, unsigned tableLen, T* out, unsigned n)
    {
        using X = V<T>;
        const T last = T (tableLen - 1);
        const T first = table[0], end = table[tableLen - 1];

        const auto main = [&] (auto aligned, int m) {
            constexpr bool A = decltype (aligned)::value;
            const X sv = X::set1 (slope), ov = X::set1 (offset);
            if constexpr (gathers<X>)
            {
                if (tableLen >= 2)
                {
                    // the same three cases as the lane loop below, chosen by masks
                    const X zero = X::zero(), lastV = X::set1 (last), firstV = X::set1 (first), endV = X::set1 (end);
                    for (int i = 0; i < m; i += int (X::lanes))
                    {
                        const X t = madd<Isa> (sv, X::template load<A> (x + i), ov);
                        X lo, hi, base;
                        gatherSegment (table, vmin (vmax (t, zero), lastV), int (tableLen) - 2, lo, hi, base);
                        X f = t - base;
                        // t >= 0 is false for a NaN too, which takes the first entry as in the lane loop
                        const X fromStart = cmpGE (t, zero), atEnd = cmpGE (t, lastV);
                        lo = select (atEnd, select (fromStart, firstV, lo), endV);
                        hi = select (atEnd, select (fromStart, firstV, hi), endV);
                        f = select (atEnd, select (fromStart, zero, f), zero);
                        madd<Isa> (hi - lo, f, lo).template store<A> (out + i);
                    }
                    return;
                }
            }
            for (int i = 0; i < m; i += int (X::lanes))
            {
                T t[X::lanes];
                toLanes (madd<Isa> (sv, X::template load<A> (x + i), ov), t);
                alignas (64) T lo[X::lanes], hi[X::lanes], f[X::lanes];
                for (unsigned k = 0; k < X::lanes; ++k)
                {
                    if (! (t[k] >= T (0)))
                    {
                        lo[k] = hi[k] = first;
                        f[k] = 0;
                    }
                    else if (t[k] >= last)
                    {
                        lo[k] = hi[k] = end;
                        f[k] = 0;
                    }
                    else
                    {
                        const int j = static_cast<int> (t[k]);
                        lo[k] = table[j];
                        hi[k] = table[j + 1];
                        f[k] = t[k] - T (j);
                    }
                }
                const X lv = X::template load<true> (lo);
                madd<Isa> (X::template load<true> (hi) - lv, X::template load<true> (f), lv).template store<A> (out + i);
            }
        };
        const auto rest = [&] (int i) {
            const T t = madd<Isa> (slope, x[i], offset);
            if (! (t >= T (0)))
                out[i] = first;
            else if (t >= last)
                out[i] = end;
            else
                out[i] = interpolateInside (table, t);
        };
        split<X, gatherSteps> (n, main, rest, x, out);
    }

    // As vTableLookup, but past either end the line through the two end entries is continued;
    // a NaN position gives NaN. N >= 2.
    template <class T>
    static void vTableLookupExtrapolated (const T* x, T slope, T offset, const T* table, unsigned tableLen, T* out,
                                          unsigned n)
    {
        using X = V<T>;
        const int lastIndex = int (tableLen) - 1;
        const T last = T (lastIndex);
        const T s0 = table[1] - table[0];
        const T s1 = table[lastIndex] - table[lastIndex - 1];

        const auto main = [&] (auto aligned, int m) {
            constexpr bool A = decltype (aligned)::value;
            const X sv = X::set1 (slope), ov = X::set1 (offset), zero = X::zero(), lastV = X::set1 (last);
            const X s0v = X::set1 (s0), s1v = X::set1 (s1);
            for (int i = 0; i < m; i += int (X::lanes))
            {
                // One expression for all three cases: c is t clamped to [0, N-1] (0 for NaN), the
                // segment index stops at N-2 so that no entry past the end is read, and the parts
                // of t beyond either end add their slope terms.
                const X t = madd<Isa> (sv, X::template load<A> (x + i), ov);
                const X c = vmin (vmax (t, zero), lastV);
                X lv, hv, bv;
                if constexpr (gathers<X>)
                {
                    gatherSegment (table, c, lastIndex - 1, lv, hv, bv);
                }
                else
                {
                    T cl[X::lanes];
                    toLanes (c, cl);
                    alignas (64) T lo[X::lanes], hi[X::lanes], base[X::lanes];
                    for (unsigned k = 0; k < X::lanes; ++k)
                    {
                        const int whole = static_cast<int> (cl[k]);
                        const int j = whole < lastIndex - 1 ? whole : lastIndex - 1;
                        lo[k] = table[j];
                        hi[k] = table[j + 1];
                        base[k] = T (j);
                    }
                    lv = X::template load<true> (lo);
                    hv = X::template load<true> (hi);
                    bv = X::template load<true> (base);
                }
                X r = madd<Isa> (hv - lv, c - bv, lv);
                r = madd<Isa> (t - vmax (t, zero), s0v, r);
                r = madd<Isa> (t - vmin (t, lastV), s1v, r);
                r.template store<A> (out + i);
            }
        };
        const auto rest = [&] (int i) {
            const T t = madd<Isa> (slope, x[i], offset);
            if (! (t >= T (0)))
                out[i] = madd<Isa> (t, s0, table[0]);
            else if (t >= last)
                out[i] = madd<Isa> (t - last, s1, table[lastIndex]);
            else
                out[i] = interpolateInside (table, t);
        };
        split<X, gatherSteps> (n, main, rest, x, out);
    }

    //==== bounds and thresholds

    // max (x, s) with a NaN x giving s.
    template <class T>
    static void vLowerBound (const T* x, T s, T* out, unsigned n)
    {
        using X = V<T>;
        const X sv = X::set1 (s);
        map<X, 1> (n, [&] (auto v) {
            if constexpr (isScalar<decltype (v)>)
                return s <= v ? v : s;
            else
                return select (cmpLE (sv, v), sv, v);
        }, out, x);
    }

    // -b below a, b at or above it (and for NaN).
    template <class T>
    static void vSignedThreshold (const T* x, T a, T b, T* out, unsigned n)
    {
        using X = V<T>;
        const X av = X::set1 (a), pos = X::set1 (b), neg = X::set1 (-b);
        map<X, gatherSteps> (n, [&] (auto v) {
            if constexpr (isScalar<decltype (v)>)
                return v < a ? -b : b;
            else
                return select (cmpLT (v, av), pos, neg);
        }, out, x);
    }

    // The larger of |x| and s with x's sign bit; a NaN x gives s with that sign bit.
    template <class T>
    static void vMinMagnitude (const T* x, T s, T* out, unsigned n)
    {
        using X = V<T>;
        const X sv = X::set1 (s);
        map<X, 1> (n, [&] (auto v) {
            if constexpr (isScalar<decltype (v)>)
            {
                const T mag = vabs (v);
                return vcopysign (s < mag ? mag : s, v);
            }
            else
            {
                const X mag = vabs (v);
                return vcopysign (select (cmpLT (sv, mag), sv, mag), v);
            }
        }, out, x);
    }

    //==== waveforms

    // 2a |round (b x) - b x|: the main part rounds halves to even, the remainder away from zero;
    // both give 0.5 at halves.
    template <class T>
    static void vTriangle (const T* x, T a, T b, T* out, unsigned n)
    {
        using X = V<T>;
        const T twoA = a + a;
        const X twoAv = X::set1 (twoA), bv = X::set1 (b);
        map<X, 1> (n, [&] (auto v) {
            if constexpr (isScalar<decltype (v)>)
            {
                const T y = b * v;
                return twoA * vabs (scalarRound (y) - y);
            }
            else
            {
                const X y = bv * v;
                return twoAv * vabs (vroundEven (y) - y);
            }
        }, out, x);
    }

    // |2 (x - floor (x + 0.5))|: 0 at integers, 1 at half-integers.
    template <class T>
    static void vUnitTriangle (const T* x, T* out, unsigned n)
    {
        using X = V<T>;
        const X half = X::set1 (T (0.5)), two = X::set1 (T (2));
        map<X, 1> (n, [&] (auto v) {
            if constexpr (isScalar<decltype (v)>)
                return vabs (T (2) * (scalarRound (v) - v));
            else
                return vabs (two * (v - vfloor (v + half)));
        }, out, x);
    }
};
} // namespace KYR_ISA_NS
