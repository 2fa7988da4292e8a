#pragma once
// Filter, conversion, convolution, correlation and complex kernels, generic over the class's
// vector wrappers (Isa: see README.md in this folder).
//
// Complex products, with a = (ar, ai) and b = (br, bi): re = br ar - bi ai, im = br ai + bi ar;
// no operand is conjugated. Every complex kernel reads both parts of an element before writing
// either, so an output may be the same array as an input.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vector/KYRSIMD.h"
#include "vector/kernels/KernelMath.h"

namespace KYR_ISA_NS
{
template <class Isa>
struct FilterKernels
{
    template <class T>
    using V = Vec<Isa, T>;
    template <class T>
    using W = Wide<Isa, T>;

    //==== biquad cascade

    // Sections k0 .. k0 + G - 1 over the whole block, sample by sample: each sample runs through all
    // G sections before the next one. The sections' coefficients and states stay in registers, and
    // the G recurrences overlap in the processor (section k works on sample i while section k - 1
    // already starts on sample i + 1), so a group costs about as much as its slowest section alone.
    template <class T, unsigned... K>
    static void biquadGroup (T* data, unsigned n, const T* coeffs, T* state, std::integer_sequence<unsigned, K...>)
    {
        constexpr unsigned G = sizeof...(K);
        const T b0[G] = { coeffs[6 * K]... }, b1[G] = { coeffs[6 * K + 1]... }, b2[G] = { coeffs[6 * K + 2]... };
        const T a1[G] = { coeffs[6 * K + 4]... }, a2[G] = { coeffs[6 * K + 5]... };
        T s0[G] = { state[2 * K]... }, s1[G] = { state[2 * K + 1]... };
        const auto section = [&] (T v, auto k) {
            const T y = madd<Isa> (b0[k], v, s0[k]);
            s0[k] = nmadd<Isa> (a1[k], y, madd<Isa> (b1[k], v, s1[k]));
            s1[k] = nmadd<Isa> (a2[k], y, b2[k] * v);
            return y;
        };
        for (unsigned i = 0; i < n; ++i)
        {
            T v = data[i];
            ((v = section (v, std::integral_constant<unsigned, K> {})), ...);
            data[i] = v;
        }
        ((state[2 * K] = s0[K]), ...);
        ((state[2 * K + 1] = s1[K]), ...);
    }

    template <class T>
    static void biquadGroup (T* data, unsigned n, const T* coeffs, T* state, unsigned sections)
    {
        switch (sections)
        {
            case 1: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 1> {}); break;
            case 2: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 2> {}); break;
            case 3: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 3> {}); break;
            case 4: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 4> {}); break;
            case 5: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 5> {}); break;
            case 6: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 6> {}); break;
            case 7: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 7> {}); break;
            case 8: biquadGroup (data, n, coeffs, state, std::make_integer_sequence<unsigned, 8> {}); break;
            default: break;
        }
    }

    // Transposed direct form II, in place. Coefficients per section {b0, b1, b2, a0, a1, a2}
    // (a0 not read: stored normalised), state {s1, s2} per section. Per sample and section:
    // y = b0 v + s1; s1 = b1 v + s2 - a1 y; s2 = b2 v - a2 y; v = y.
    // The cascade runs in groups of nearly equal size, each group over the whole block: at most four
    // sections per group where products and sums are rounded apart (more would not fit the sixteen
    // vector registers with the extra operations), eight where they are fused. A section's output
    // at sample i depends only on the earlier sections' outputs up to sample i, so any such schedule
    // gives exactly the values of running every section for one sample before the next. Equal
    // sizes (5 = 3 + 2, not 4 + 1) avoid a lone last section: a group of one or two sections is
    // bound by the latency of its recurrence rather than by its arithmetic.
    template <class T>
    static void vBiquad (T* data, unsigned n, const T* coeffs, T* state, unsigned sections)
    {
        constexpr unsigned maxGroup = Isa::fuseScalar ? 8 : 4;
        unsigned groups = (sections + maxGroup - 1) / maxGroup;
        for (unsigned k = 0; groups > 0; --groups)
        {
            const unsigned size = (sections - k + groups - 1) / groups;
            biquadGroup (data, n, coeffs + 6 * std::size_t (k), state + 2 * std::size_t (k), size);
            k += size;
        }
    }

    //==== layout conversion (no arithmetic: any element order gives the same result)

    template <class T>
    static void vDeinterleave (const T* in, T* re, T* im, unsigned n)
    {
        for (unsigned k = 0; k < n; ++k)
        {
            const T r = in[2 * std::size_t (k)], i = in[2 * std::size_t (k) + 1];
            re[k] = r;
            im[k] = i;
        }
    }

    template <class T>
    static void vSplitComplex (const std::complex<T>* in, T* re, T* im, unsigned n)
    {
        // std::complex<T> is laid out as T[2] {re, im}.
        vDeinterleave (reinterpret_cast<const T*> (in), re, im, n);
    }

    //==== convolution and correlation

    // G vectors of outputs from i on, for each of S signals through the same taps: each accumulates
    // the taps in order with the tap broadcast (once for all signals), and the S G independent chains
    // of multiply-adds overlap in the processor.
    template <class X, unsigned G, unsigned S, class T>
    static void convGroup (const T* const (&x)[S], const T* h, std::ptrdiff_t hs, T* const (&out)[S], int i,
                           unsigned nTaps)
    {
        constexpr int L = int (X::lanes);
        X acc[S][G];
        for (auto& row : acc)
            for (auto& a : row)
                a = X::zero();
        for (unsigned k = 0; k < nTaps; ++k)
        {
            const X tap = X::set1 (h[std::ptrdiff_t (k) * hs]);
#pragma GCC unroll 4
            for (unsigned s = 0; s < S; ++s)
#pragma GCC unroll 4
                for (unsigned g = 0; g < G; ++g)
                    acc[s][g] = madd<Isa> (X::template load<false> (x[s] + i + int (g) * L + k), tap, acc[s][g]);
        }
        for (unsigned s = 0; s < S; ++s)
            for (unsigned g = 0; g < G; ++g)
                acc[s][g].template store<false> (out[s] + i + int (g) * L);
    }

    // vConv of S signals through the same taps (see vConv). Every output gets the same sum whatever S
    // and the grouping of its vector are.
    template <unsigned S, class T>
    static void convolve (const T* const (&x)[S], const T* h, int hStride, T* const (&out)[S], unsigned nOut,
                          unsigned nTaps)
    {
        using X = W<T>;
        constexpr unsigned G = 4;
        const std::ptrdiff_t hs = hStride;
        const int m = mainPartLength (nOut, int (X::lanes));
        const int mGroups = mainPartLength (unsigned (m), int (X::lanes * G));
        int i = 0;
        for (; i < mGroups; i += int (X::lanes * G))
            convGroup<X, G, S> (x, h, hs, out, i, nTaps);
        switch ((m - i) / int (X::lanes))
        {
            case 3: convGroup<X, 3, S> (x, h, hs, out, i, nTaps); break;
            case 2: convGroup<X, 2, S> (x, h, hs, out, i, nTaps); break;
            case 1: convGroup<X, 1, S> (x, h, hs, out, i, nTaps); break;
            default: break;
        }
        for (unsigned s = 0; s < S; ++s)
            for (int i = m; i < int (nOut); ++i)
            {
                const T* xi = x[s] + i;
                T acc = 0;
                unsigned k = 0;
                for (; k + 4 <= nTaps; k += 4)
                {
                    acc = madd<Isa> (xi[k], h[std::ptrdiff_t (k) * hs], acc);
                    acc = madd<Isa> (xi[k + 1], h[std::ptrdiff_t (k + 1) * hs], acc);
                    acc = madd<Isa> (xi[k + 2], h[std::ptrdiff_t (k + 2) * hs], acc);
                    acc = madd<Isa> (xi[k + 3], h[std::ptrdiff_t (k + 3) * hs], acc);
                }
                for (; k < nTaps; ++k)
                    acc = madd<Isa> (xi[k], h[std::ptrdiff_t (k) * hs], acc);
                out[s][i] = acc;
            }
    }

    // out[i] = sum over k < nTaps of x[i + k] h[k hStride], hStride +1 (correlation) or -1 (h
    // points at the last tap: convolution). x and out are contiguous; their strides are not read.
    // Each vector of outputs (512-bit in KYRAVX512F) accumulates the taps in order with each tap
    // broadcast (four vectors at a time, and the last two or three vectors together, so that short
    // calls of a few vectors still run independent chains side by side); the outputs after the last
    // whole vector are summed one by one, taps four at a time.
    template <class T>
    static void vConv (const T* x, int, const T* h, int hStride, T* out, int, unsigned nOut, unsigned nTaps)
    {
        const T* const xs[1] = { x };
        T* const outs[1] = { out };
        convolve<1> (xs, h, hStride, outs, nOut, nTaps);
    }

    // vConv of two signals through the same taps, in one pass: for short calls (a small host block
    // through a zero-latency FIR) the chains of both overlap. Each output equals vConv's.
    template <class T>
    static void vConvPair (const T* x0, const T* x1, const T* h, int hStride, T* out0, T* out1, unsigned nOut,
                           unsigned nTaps)
    {
        const T* const xs[2] = { x0, x1 };
        T* const outs[2] = { out0, out1 };
        convolve<2> (xs, h, hStride, outs, nOut, nTaps);
    }

    // G outputs of the strided correlation for S signals sharing h: out[s][g] = sum over i < nTaps
    // of x[s][g step + i] h[i]. The taps are summed in vector lanes, the lanes folded, then the
    // taps left over are added one by one. Every output gets the same grouping whatever G is.
    template <class T, unsigned G, unsigned S>
    static void correlateGroup (const T* const (&x)[S], std::ptrdiff_t step, const T* h, unsigned nTaps,
                                T* const (&out)[S], int first)
    {
        using X = W<T>;
        const int mTaps = mainPartLength (nTaps, int (X::lanes));
        X acc[S][G];
        for (auto& row : acc)
            for (auto& a : row)
                a = X::zero();
        for (int i = 0; i < mTaps; i += int (X::lanes))
        {
            const X hv = X::template load<false> (h + i);
#pragma GCC unroll 8
            for (unsigned s = 0; s < S; ++s)
#pragma GCC unroll 8
                for (unsigned g = 0; g < G; ++g)
                    acc[s][g] = madd<Isa> (X::template load<false> (x[s] + (first + std::ptrdiff_t (g)) * step + i), hv,
                                           acc[s][g]);
        }
        for (unsigned s = 0; s < S; ++s)
        {
            T folded[G];
            // eight folds at once in registers where the wrapper has them: the same sums
            if constexpr (G == 8 && requires (const X* v, T* o) { foldEight (v, o); })
                foldEight (acc[s], folded);
            else
                for (unsigned g = 0; g < G; ++g)
                    folded[g] = foldLanes (acc[s][g]);
            for (unsigned g = 0; g < G; ++g)
            {
                const T* xs = x[s] + (first + std::ptrdiff_t (g)) * step;
                T rest = 0;
                for (int i = mTaps; i < int (nTaps); ++i)
                    rest = madd<Isa> (xs[i], h[i], rest);
                out[s][first + g] = folded[g] + rest;
            }
        }
    }

    template <class T, unsigned S>
    static void correlate (const T* const (&x)[S], int step, const T* h, unsigned nTaps, T* const (&out)[S],
                           unsigned nOut)
    {
        // Several outputs at a time share each load of h, and their independent accumulators keep
        // the multiply-add units busy (the unrolled group stays in registers). The grouping of
        // every output's sum does not depend on G.
        constexpr unsigned G = std::is_same_v<T, float> ? 8 : 4;
        const int m = mainPartLength (nOut, int (G));
        for (int k = 0; k < m; k += int (G))
            correlateGroup<T, G, S> (x, step, h, nTaps, out, k);
        for (int k = m; k < int (nOut); ++k)
            correlateGroup<T, 1, S> (x, step, h, nTaps, out, k);
    }

    template <class T>
    static void vCorrelateStrided (const T* x, int step, const T* h, unsigned nTaps, T* out, unsigned nOut)
    {
        const T* const xs[1] = { x };
        T* const outs[1] = { out };
        correlate<T, 1> (xs, step, h, nTaps, outs, nOut);
    }

    template <class T>
    static void vCorrelateStrided2 (const T* x1, const T* x2, int step, const T* h, unsigned nTaps, T* out1,
                                    T* out2, unsigned nOut)
    {
        const T* const xs[2] = { x1, x2 };
        T* const outs[2] = { out1, out2 };
        correlate<T, 2> (xs, step, h, nTaps, outs, nOut);
    }

    //==== complex arithmetic

    // The product a b as {re, im}, for scalars and vectors alike.
    template <class X>
    static Pair<X> product (X ar, X ai, X br, X bi)
    {
        return { msub<Isa> (br, ar, bi * ai), madd<Isa> (br, ai, bi * ar) };
    }

    // acc + a b as {re, im}: (acc + br ar) - bi ai and (acc + br ai) + bi ar.
    template <class X>
    static Pair<X> productAdded (X ar, X ai, X br, X bi, X accRe, X accIm)
    {
        return { nmadd<Isa> (bi, ai, madd<Isa> (br, ar, accRe)), madd<Isa> (bi, ar, madd<Isa> (br, ai, accIm)) };
    }

    // True when out shares elements with one of the arrays without being that array: the vector
    // loop, which reads a whole vector before writing it, would then differ from element order.
    template <class T, class... P>
    static bool partlyOverlaps (unsigned n, const T* out, const P*... in)
    {
        const auto o = reinterpret_cast<std::uintptr_t> (out);
        const auto overlaps = [n, o] (const T* q) {
            const auto p = reinterpret_cast<std::uintptr_t> (q);
            return p != o && p < o + n * sizeof (T) && o < p + n * sizeof (T);
        };
        return (overlaps (in) || ...);
    }

    // map2 for the complex kernels: element by element (scalar rule) when an output partly
    // overlaps another array of the call, vectorised otherwise.
    template <class X, class Op, class T, class... In>
    static void complexMap (unsigned n, const Op& op, T* out1, T* out2, const In*... in)
    {
        if (partlyOverlaps (n, out1, out2, in...) || partlyOverlaps (n, out2, in...))
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const auto r = op (in[i]...);
                out1[i] = r.first;
                out2[i] = r.second;
            }
            return;
        }
        map2<X, 1> (n, op, out1, out2, in...);
    }

    template <class T>
    static void vComplexAdd (const T* ar, const T* ai, const T* br, const T* bi, T* outRe, T* outIm, unsigned n)
    {
        complexMap<W<T>> (n, [] (auto xr, auto xi, auto yr, auto yi) { return Pair { xr + yr, xi + yi }; },
                       outRe, outIm, ar, ai, br, bi);
    }

    template <class T>
    static void vComplexMulInPlace (KYRSplitComplex<T>* a, const KYRSplitComplex<T>* b, unsigned n)
    {
        complexMap<W<T>> (n, [] (auto xr, auto xi, auto yr, auto yi) { return product (xr, xi, yr, yi); },
                       a->re, a->im, a->re, a->im, static_cast<const T*> (b->re), static_cast<const T*> (b->im));
    }

    template <class T>
    static void vComplexMul (const KYRSplitComplex<T>* a, const KYRSplitComplex<T>* b, KYRSplitComplex<T>* out,
                             unsigned n)
    {
        complexMap<V<T>> (n, [] (auto xr, auto xi, auto yr, auto yi) { return product (xr, xi, yr, yi); },
                       out->re, out->im, static_cast<const T*> (a->re), static_cast<const T*> (a->im),
                       static_cast<const T*> (b->re), static_cast<const T*> (b->im));
    }

    template <class T>
    static void vComplexMulAcc (const T* ar, const T* ai, const T* br, const T* bi, T* accRe, T* accIm, unsigned n)
    {
        complexMap<W<T>> (n, [] (auto xr, auto xi, auto yr, auto yi, auto cr, auto ci) {
            return productAdded (xr, xi, yr, yi, cr, ci);
        }, accRe, accIm, ar, ai, br, bi, static_cast<const T*> (accRe), static_cast<const T*> (accIm));
    }

    // Interleaved pairs {re, im}: element by element (the vector wrappers have no lane shuffles);
    // the fused multiply-adds follow the class's rule for scalar code.
    template <class T>
    static void vInterleavedComplexMul (const T* a, const T* b, T* out, unsigned n)
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            const auto r = product (a[2 * k], a[2 * k + 1], b[2 * k], b[2 * k + 1]);
            out[2 * k] = r.first;
            out[2 * k + 1] = r.second;
        }
    }

    template <class T>
    static void vInterleavedComplexMulAcc (const T* a, const T* b, T* acc, unsigned n)
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            const auto r = productAdded (a[2 * k], a[2 * k + 1], b[2 * k], b[2 * k + 1], acc[2 * k], acc[2 * k + 1]);
            acc[2 * k] = r.first;
            acc[2 * k + 1] = r.second;
        }
    }

    // acc1 += w x1 and acc2 += w x2 in one pass: all ten arrays of an element are read before any
    // of its four outputs is written.
    template <class T, bool Aligned>
    static void dualMulAccMain (int m, const T* x1r, const T* x1i, const T* x2r, const T* x2i, const T* wr,
                                const T* wi, T* a1r, T* a1i, T* a2r, T* a2i)
    {
        using X = W<T>;
        for (int k = 0; k < m; k += int (X::lanes))
        {
            const X wre = X::template load<Aligned> (wr + k), wim = X::template load<Aligned> (wi + k);
            const auto r1 = productAdded (X::template load<Aligned> (x1r + k), X::template load<Aligned> (x1i + k), wre,
                                          wim, X::template load<Aligned> (a1r + k), X::template load<Aligned> (a1i + k));
            const auto r2 = productAdded (X::template load<Aligned> (x2r + k), X::template load<Aligned> (x2i + k), wre,
                                          wim, X::template load<Aligned> (a2r + k), X::template load<Aligned> (a2i + k));
            r1.first.template store<Aligned> (a1r + k);
            r1.second.template store<Aligned> (a1i + k);
            r2.first.template store<Aligned> (a2r + k);
            r2.second.template store<Aligned> (a2i + k);
        }
    }

    template <class T>
    static void vComplexDualMulAcc (const T* x1r, const T* x1i, const T* x2r, const T* x2i, const T* wr, const T* wi,
                                    T* a1r, T* a1i, T* a2r, T* a2i, unsigned n)
    {
        using X = W<T>;
        const bool overlapping = partlyOverlaps (n, a1r, a1i, a2r, a2i, x1r, x1i, x2r, x2i, wr, wi)
                                 || partlyOverlaps (n, a1i, a2r, a2i, x1r, x1i, x2r, x2i, wr, wi)
                                 || partlyOverlaps (n, a2r, a2i, x1r, x1i, x2r, x2i, wr, wi)
                                 || partlyOverlaps (n, a2i, x1r, x1i, x2r, x2i, wr, wi);
        const int m = overlapping ? 0 : mainPartLength (n, int (X::lanes));
        if (m > 0)
        {
            if (allAligned<X> (x1r, x1i, x2r, x2i, wr, wi, a1r, a1i, a2r, a2i))
                dualMulAccMain<T, true> (m, x1r, x1i, x2r, x2i, wr, wi, a1r, a1i, a2r, a2i);
            else
                dualMulAccMain<T, false> (m, x1r, x1i, x2r, x2i, wr, wi, a1r, a1i, a2r, a2i);
        }
        for (int k = m; k < int (n); ++k)
        {
            const auto r1 = productAdded (x1r[k], x1i[k], wr[k], wi[k], a1r[k], a1i[k]);
            const auto r2 = productAdded (x2r[k], x2i[k], wr[k], wi[k], a2r[k], a2i[k]);
            a1r[k] = r1.first;
            a1i[k] = r1.second;
            a2r[k] = r2.first;
            a2i[k] = r2.second;
        }
    }

    // G vectors of elements starting at i of S accumulators, summed over all `count` terms while they
    // stay in registers: term j multiplies the signals' arrays starting j xStride elements after x[s]
    // by the weights starting j wStride elements after w.
    template <class X, unsigned S, unsigned G, class T>
    static void mulAccRunGroup (int i, const T* const (&xr)[S], const T* const (&xi)[S], std::ptrdiff_t xStride,
                                const T* wr, const T* wi, std::ptrdiff_t wStride, unsigned count,
                                T* const (&ar)[S], T* const (&ai)[S])
    {
        constexpr int L = int (X::lanes);
        X accRe[S][G], accIm[S][G];
        for (unsigned s = 0; s < S; ++s)
            for (unsigned g = 0; g < G; ++g)
            {
                accRe[s][g] = X::template load<false> (ar[s] + i + int (g) * L);
                accIm[s][g] = X::template load<false> (ai[s] + i + int (g) * L);
            }
        std::ptrdiff_t xo = i, wo = i;
        for (unsigned j = 0; j < count; ++j, xo += xStride, wo += wStride)
        {
#pragma GCC unroll 4
            for (unsigned g = 0; g < G; ++g)
            {
                const X wre = X::template load<false> (wr + wo + int (g) * L);
                const X wim = X::template load<false> (wi + wo + int (g) * L);
#pragma GCC unroll 2
                for (unsigned s = 0; s < S; ++s)
                {
                    const auto r = productAdded (X::template load<false> (xr[s] + xo + int (g) * L),
                                                 X::template load<false> (xi[s] + xo + int (g) * L), wre, wim,
                                                 accRe[s][g], accIm[s][g]);
                    accRe[s][g] = r.first;
                    accIm[s][g] = r.second;
                }
            }
        }
        for (unsigned s = 0; s < S; ++s)
            for (unsigned g = 0; g < G; ++g)
            {
                accRe[s][g].template store<false> (ar[s] + i + int (g) * L);
                accIm[s][g].template store<false> (ai[s] + i + int (g) * L);
            }
    }

    // acc[s] += sum over j < count of w_j x[s]_j (split complex, n elements), w_j and x[s]_j the
    // arrays that start j wStride and j xStride elements after w and x[s]. Each element takes the
    // terms in order j = 0, 1, ... with the operations of vComplexMulAcc, so the sums equal `count`
    // successive vComplexDualMulAcc calls; the accumulators are loaded and stored once instead of
    // once per term. The accumulators must not share elements with any input.
    template <class T, unsigned S>
    static void mulAccRun (const T* const (&xr)[S], const T* const (&xi)[S], std::ptrdiff_t xStride, const T* wr,
                           const T* wi, std::ptrdiff_t wStride, unsigned count, T* const (&ar)[S], T* const (&ai)[S],
                           unsigned n)
    {
        using X = W<T>;
        // two vectors per group give every accumulator's chain of dependent multiply-adds a partner
        // to overlap with
        constexpr unsigned G = 2;
        const int m = mainPartLength (n, int (X::lanes));
        const int mGroups = mainPartLength (unsigned (m), int (X::lanes * G));
        int i = 0;
        for (; i < mGroups; i += int (X::lanes * G))
            mulAccRunGroup<X, S, G> (i, xr, xi, xStride, wr, wi, wStride, count, ar, ai);
        for (; i < m; i += int (X::lanes))
            mulAccRunGroup<X, S, 1> (i, xr, xi, xStride, wr, wi, wStride, count, ar, ai);
        for (int k = m; k < int (n); ++k)
            for (unsigned s = 0; s < S; ++s)
            {
                T re = ar[s][k], im = ai[s][k];
                std::ptrdiff_t xo = k, wo = k;
                for (unsigned j = 0; j < count; ++j, xo += xStride, wo += wStride)
                {
                    const auto r = productAdded (xr[s][xo], xi[s][xo], wr[wo], wi[wo], re, im);
                    re = r.first;
                    im = r.second;
                }
                ar[s][k] = re;
                ai[s][k] = im;
            }
    }

    // acc += a_j b_j over the run (a_j the first factor, as in vComplexMulAcc)
    template <class T>
    static void vComplexMulAccRun (const T* aRe, const T* aIm, std::ptrdiff_t aStride, const T* bRe, const T* bIm,
                                   std::ptrdiff_t bStride, unsigned count, T* accRe, T* accIm, unsigned n)
    {
        const T* const xr[1] = { aRe };
        const T* const xi[1] = { aIm };
        T* const ar[1] = { accRe };
        T* const ai[1] = { accIm };
        mulAccRun<T, 1> (xr, xi, aStride, bRe, bIm, bStride, count, ar, ai, n);
    }

    // acc1 += x1_j w_j and acc2 += x2_j w_j over the run (x the first factor, as in vComplexDualMulAcc)
    template <class T>
    static void vComplexDualMulAccRun (const T* x1Re, const T* x1Im, const T* x2Re, const T* x2Im,
                                       std::ptrdiff_t xStride, const T* wRe, const T* wIm, std::ptrdiff_t wStride,
                                       unsigned count, T* acc1Re, T* acc1Im, T* acc2Re, T* acc2Im, unsigned n)
    {
        const T* const xr[2] = { x1Re, x2Re };
        const T* const xi[2] = { x1Im, x2Im };
        T* const ar[2] = { acc1Re, acc2Re };
        T* const ai[2] = { acc1Im, acc2Im };
        mulAccRun<T, 2> (xr, xi, xStride, wRe, wIm, wStride, count, ar, ai, n);
    }
};
} // namespace KYR_ISA_NS
