/*
 * Wraps SSE registers in small value types that share one set of names, so a kernel templated on
 * its vector type can be written once for float and double. Data enters through load or set1,
 * passes through friend functions found by argument-dependent lookup, and leaves through store or
 * storeLanes. Comparisons return masks in the same type, which select or the bitwise functions
 * consume. The integer type offers just loading, storing, adding and multiplying, and foldEight
 * reduces eight float vectors to eight sums in one call.
 */
#pragma once
// 128-bit vector wrappers (SSE4.1): F32x4, F64x2, I32x4. See README.md in this folder.
// Included by a kernel class's source file after it has defined KYR_ISA_NS, so these inline
// functions get that class's namespace and its compiler flags and nothing else.

#include <cstdint>
#include <immintrin.h>

#ifndef KYR_ISA_NS
#error "define KYR_ISA_NS (the kernel class's namespace) before including vector/kernels headers"
#endif

namespace KYR_ISA_NS
{
// Four float lanes; lane 0 holds the element at the lowest address, both on load and on store.
struct F32x4
{
    using T = float;
    static constexpr unsigned lanes = 4;
    static constexpr unsigned bytes = 16;
    // The sole non-static member, so the braced returns below build the wrapper by aggregate
    // initialisation. A default-declared wrapper has indeterminate lanes until it is assigned.
    __m128 v;

    // The aligned form requires p on a 16-byte boundary and may fault otherwise; the unaligned
    // form takes any float pointer. The choice is a compile-time constant, so callers test
    // alignment once, before their loop.
    template <bool Aligned>
    static F32x4 load (const float* p) { return { Aligned ? _mm_load_ps (p) : _mm_loadu_ps (p) }; }
    template <bool Aligned>
    void store (float* p) const
    {
        if constexpr (Aligned)
            _mm_store_ps (p, v);
        else
            _mm_storeu_ps (p, v);
    }
    // Uses the unaligned store because callers pass plain local arrays, such as t in vTableLookup,
    // that are aligned for one element only.
    void storeLanes (float* p) const { _mm_storeu_ps (p, v); }
    static F32x4 set1 (float s) { return { _mm_set1_ps (s) }; }
    static F32x4 zero() { return { _mm_setzero_ps() }; }
    // Negative zero has the sign bit set and every other bit clear, which makes it the mask for
    // vabs, vneg and vcopysign.
    static F32x4 signMask() { return { _mm_set1_ps (-0.0f) }; }

    friend F32x4 operator+ (F32x4 a, F32x4 b) { return { _mm_add_ps (a.v, b.v) }; }
    friend F32x4 operator- (F32x4 a, F32x4 b) { return { _mm_sub_ps (a.v, b.v) }; }
    friend F32x4 operator* (F32x4 a, F32x4 b) { return { _mm_mul_ps (a.v, b.v) }; }
    friend F32x4 operator/ (F32x4 a, F32x4 b) { return { _mm_div_ps (a.v, b.v) }; }
    // p > q ? p : q and p < q ? p : q: a NaN in either operand gives q.
    friend F32x4 vmax (F32x4 p, F32x4 q) { return { _mm_max_ps (p.v, q.v) }; }
    // Operand order matters for NaN: vmin (vmax (t, zero), lastV) turns a NaN t into 0, which the
    // table kernels rely on before converting to an index. With vmax (zero, t) the NaN would pass
    // through.
    friend F32x4 vmin (F32x4 p, F32x4 q) { return { _mm_min_ps (p.v, q.v) }; }
    // andnot inverts its first operand, so the mask must come first; -0 becomes +0 and a NaN stays
    // a NaN.
    friend F32x4 vabs (F32x4 a) { return { _mm_andnot_ps (signMask().v, a.v) }; }
    // Flipping the bit also negates zero, whereas 0 - a would turn +0 into +0.
    friend F32x4 vneg (F32x4 a) { return { _mm_xor_ps (signMask().v, a.v) }; }
    // The sign of mag is discarded: mag -3 with sgn 2 gives 3, and mag 3 with sgn -0 gives -3.
    friend F32x4 vcopysign (F32x4 mag, F32x4 sgn)
    {
        return { _mm_or_ps (_mm_andnot_ps (signMask().v, mag.v), _mm_and_ps (signMask().v, sgn.v)) };
    }
    friend F32x4 vfloor (F32x4 a) { return { _mm_floor_ps (a.v) }; }
    friend F32x4 vtrunc (F32x4 a) { return { _mm_round_ps (a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, whatever rounding mode the thread
    // has set.
    friend F32x4 vroundEven (F32x4 a) { return { _mm_round_ps (a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    // Masks are all-ones / all-zero lanes; comparisons are ordered (false with a NaN).
    friend F32x4 cmpLT (F32x4 a, F32x4 b) { return { _mm_cmplt_ps (a.v, b.v) }; }
    friend F32x4 cmpLE (F32x4 a, F32x4 b) { return { _mm_cmple_ps (a.v, b.v) }; }
    friend F32x4 cmpGT (F32x4 a, F32x4 b) { return { _mm_cmpgt_ps (a.v, b.v) }; }
    friend F32x4 cmpGE (F32x4 a, F32x4 b) { return { _mm_cmpge_ps (a.v, b.v) }; }
    // Note the order: the value for a false lane comes before the one for a true lane. The blend
    // looks at the top bit of each mask lane only, so a mask should come from a comparison.
    friend F32x4 select (F32x4 mask, F32x4 ifFalse, F32x4 ifTrue) { return { _mm_blendv_ps (ifFalse.v, ifTrue.v, mask.v) }; }
    friend F32x4 bitAnd (F32x4 a, F32x4 b) { return { _mm_and_ps (a.v, b.v) }; }
    friend F32x4 bitOr (F32x4 a, F32x4 b) { return { _mm_or_ps (a.v, b.v) }; }
    friend F32x4 bitXor (F32x4 a, F32x4 b) { return { _mm_xor_ps (a.v, b.v) }; }
#ifdef __FMA__
    // a * b + c with a single rounding, so results can differ in the last bit from a separate
    // multiply and add. Exists only when the including source is compiled with FMA.
    friend F32x4 fmadd (F32x4 a, F32x4 b, F32x4 c) { return { _mm_fmadd_ps (a.v, b.v, c.v) }; }
    friend F32x4 fmsub (F32x4 a, F32x4 b, F32x4 c) { return { _mm_fmsub_ps (a.v, b.v, c.v) }; }
    // c - a * b, also rounded once.
    friend F32x4 fnmadd (F32x4 a, F32x4 b, F32x4 c) { return { _mm_fnmadd_ps (a.v, b.v, c.v) }; }
#endif
};

// Two double lanes with the same interface and the same NaN, mask and alignment rules as F32x4.
struct F64x2
{
    using T = double;
    static constexpr unsigned lanes = 2;
    static constexpr unsigned bytes = 16;
    __m128d v;

    template <bool Aligned>
    static F64x2 load (const double* p) { return { Aligned ? _mm_load_pd (p) : _mm_loadu_pd (p) }; }
    template <bool Aligned>
    void store (double* p) const
    {
        if constexpr (Aligned)
            _mm_store_pd (p, v);
        else
            _mm_storeu_pd (p, v);
    }
    void storeLanes (double* p) const { _mm_storeu_pd (p, v); }
    static F64x2 set1 (double s) { return { _mm_set1_pd (s) }; }
    static F64x2 zero() { return { _mm_setzero_pd() }; }
    static F64x2 signMask() { return { _mm_set1_pd (-0.0) }; }

    friend F64x2 operator+ (F64x2 a, F64x2 b) { return { _mm_add_pd (a.v, b.v) }; }
    friend F64x2 operator- (F64x2 a, F64x2 b) { return { _mm_sub_pd (a.v, b.v) }; }
    friend F64x2 operator* (F64x2 a, F64x2 b) { return { _mm_mul_pd (a.v, b.v) }; }
    friend F64x2 operator/ (F64x2 a, F64x2 b) { return { _mm_div_pd (a.v, b.v) }; }
    // As in F32x4, the second operand is returned when either is a NaN, and also when both are
    // zeros of different sign.
    friend F64x2 vmax (F64x2 p, F64x2 q) { return { _mm_max_pd (p.v, q.v) }; }
    friend F64x2 vmin (F64x2 p, F64x2 q) { return { _mm_min_pd (p.v, q.v) }; }
    friend F64x2 vabs (F64x2 a) { return { _mm_andnot_pd (signMask().v, a.v) }; }
    friend F64x2 vneg (F64x2 a) { return { _mm_xor_pd (signMask().v, a.v) }; }
    friend F64x2 vcopysign (F64x2 mag, F64x2 sgn)
    {
        return { _mm_or_pd (_mm_andnot_pd (signMask().v, mag.v), _mm_and_pd (signMask().v, sgn.v)) };
    }
    // Rounds towards minus infinity, unlike vtrunc: -1.5 gives -2 here and -1 there.
    friend F64x2 vfloor (F64x2 a) { return { _mm_floor_pd (a.v) }; }
    friend F64x2 vtrunc (F64x2 a) { return { _mm_round_pd (a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    friend F64x2 vroundEven (F64x2 a) { return { _mm_round_pd (a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    friend F64x2 cmpLT (F64x2 a, F64x2 b) { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend F64x2 cmpLE (F64x2 a, F64x2 b) { return { _mm_cmple_pd (a.v, b.v) }; }
    friend F64x2 cmpGT (F64x2 a, F64x2 b) { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend F64x2 cmpGE (F64x2 a, F64x2 b) { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend F64x2 select (F64x2 mask, F64x2 ifFalse, F64x2 ifTrue) { return { _mm_blendv_pd (ifFalse.v, ifTrue.v, mask.v) }; }
    friend F64x2 bitAnd (F64x2 a, F64x2 b) { return { _mm_and_pd (a.v, b.v) }; }
    friend F64x2 bitOr (F64x2 a, F64x2 b) { return { _mm_or_pd (a.v, b.v) }; }
    friend F64x2 bitXor (F64x2 a, F64x2 b) { return { _mm_xor_pd (a.v, b.v) }; }
#ifdef __FMA__
    friend F64x2 fmadd (F64x2 a, F64x2 b, F64x2 c) { return { _mm_fmadd_pd (a.v, b.v, c.v) }; }
    friend F64x2 fmsub (F64x2 a, F64x2 b, F64x2 c) { return { _mm_fmsub_pd (a.v, b.v, c.v) }; }
    friend F64x2 fnmadd (F64x2 a, F64x2 b, F64x2 c) { return { _mm_fnmadd_pd (a.v, b.v, c.v) }; }
#endif
};

// Four int32 lanes; arithmetic wraps modulo 2^32.
struct I32x4
{
    using T = std::int32_t;
    static constexpr unsigned lanes = 4;
    static constexpr unsigned bytes = 16;
    __m128i v;

    // The aligned form needs a 16-byte boundary; the pointer cast only satisfies the intrinsics'
    // parameter type.
    template <bool Aligned>
    static I32x4 load (const std::int32_t* p)
    {
        auto q = reinterpret_cast<const __m128i*> (p);
        return { Aligned ? _mm_load_si128 (q) : _mm_loadu_si128 (q) };
    }
    template <bool Aligned>
    void store (std::int32_t* p) const
    {
        auto q = reinterpret_cast<__m128i*> (p);
        if constexpr (Aligned)
            _mm_store_si128 (q, v);
        else
            _mm_storeu_si128 (q, v);
    }
    static I32x4 set1 (std::int32_t s) { return { _mm_set1_epi32 (s) }; }
    friend I32x4 operator+ (I32x4 a, I32x4 b) { return { _mm_add_epi32 (a.v, b.v) }; }
    // Keeps the low 32 bits of each product, so 65536 * 65536 gives 0. This instruction is the
    // part of the type that needs SSE4.1.
    friend I32x4 operator* (I32x4 a, I32x4 b) { return { _mm_mullo_epi32 (a.v, b.v) }; }
};

// foldLanes (KernelMath.h) of each of eight vectors into out[0..7], the same sums in the same tree:
// hadd adds neighbouring lanes, as the fold's first level does, then the pairs' sums.
inline void foldEight (const F32x4* v, float* out)
{
    // Each pass turns four vectors into four sums, so v must hold eight vectors and out eight
    // floats.
    for (int h = 0; h < 2; ++h)
    {
        const F32x4* w = v + 4 * h;
        const __m128 p01 = _mm_hadd_ps (w[0].v, w[1].v); // a0+a1 a2+a3 b0+b1 b2+b3
        const __m128 p23 = _mm_hadd_ps (w[2].v, w[3].v);
        // The second hadd completes each vector's sum in the order a, b, c, d: lanes 1 2 3 4
        // become 3 and 7, then 10. Regrouping the additions could change the rounding.
        _mm_storeu_ps (out + 4 * h, _mm_hadd_ps (p01, p23));
    }
}
} // namespace KYR_ISA_NS
