/*
 * Provides the AVX counterparts of the 128-bit types, so the same templated kernels process twice
 * as many lanes per step. Values flow from load or set1 through the friend functions to store or
 * storeLanes, with comparison masks feeding select. Many AVX operations act on the two 128-bit
 * halves separately, which is why foldEight needs an extra step to join them. Under AVX2 the
 * gatherSegment overloads supply both table neighbours and the segment index at once, and the
 * table kernels pick them up when they exist.
 */
#pragma once
// 256-bit vector wrappers (AVX; I32x8 needs AVX2): F32x8, F64x4, I32x8. Same interface as the
// 128-bit wrappers in Simd128.h; see README.md in this folder.

#include <cstdint>
#include <immintrin.h>

#ifndef KYR_ISA_NS
#error "define KYR_ISA_NS (the kernel class's namespace) before including vector/kernels headers"
#endif

namespace KYR_ISA_NS
{
// Eight float lanes; lanes 0-3 form the low 128-bit half and lanes 4-7 the high half, a split that
// matters to foldEight.
struct F32x8
{
    using T = float;
    static constexpr unsigned lanes = 8;
    static constexpr unsigned bytes = 32;
    // Must stay the sole non-static member for the braced returns below to keep working.
    __m256 v;

    // The aligned form requires p on a 32-byte boundary, twice what the 128-bit types need, so an
    // array that suits F32x4 may still fault here.
    template <bool Aligned>
    static F32x8 load (const float* p) { return { Aligned ? _mm256_load_ps (p) : _mm256_loadu_ps (p) }; }
    template <bool Aligned>
    void store (float* p) const
    {
        if constexpr (Aligned)
            _mm256_store_ps (p, v);
        else
            _mm256_storeu_ps (p, v);
    }
    // Unaligned on purpose, since callers spill lanes into local arrays with no special alignment.
    void storeLanes (float* p) const { _mm256_storeu_ps (p, v); }
    static F32x8 set1 (float s) { return { _mm256_set1_ps (s) }; }
    static F32x8 zero() { return { _mm256_setzero_ps() }; }
    static F32x8 signMask() { return { _mm256_set1_ps (-0.0f) }; }

    friend F32x8 operator+ (F32x8 a, F32x8 b) { return { _mm256_add_ps (a.v, b.v) }; }
    friend F32x8 operator- (F32x8 a, F32x8 b) { return { _mm256_sub_ps (a.v, b.v) }; }
    friend F32x8 operator* (F32x8 a, F32x8 b) { return { _mm256_mul_ps (a.v, b.v) }; }
    friend F32x8 operator/ (F32x8 a, F32x8 b) { return { _mm256_div_ps (a.v, b.v) }; }
    // Gives q when either operand is a NaN, so a value to be cleaned of NaN goes first and the
    // bound second; the same holds for vmin.
    friend F32x8 vmax (F32x8 p, F32x8 q) { return { _mm256_max_ps (p.v, q.v) }; }
    friend F32x8 vmin (F32x8 p, F32x8 q) { return { _mm256_min_ps (p.v, q.v) }; }
    friend F32x8 vabs (F32x8 a) { return { _mm256_andnot_ps (signMask().v, a.v) }; }
    friend F32x8 vneg (F32x8 a) { return { _mm256_xor_ps (signMask().v, a.v) }; }
    // Joins the magnitude bits of mag with the sign bit of sgn; a zero or NaN in sgn still
    // contributes its sign.
    friend F32x8 vcopysign (F32x8 mag, F32x8 sgn)
    {
        return { _mm256_or_ps (_mm256_andnot_ps (signMask().v, mag.v), _mm256_and_ps (signMask().v, sgn.v)) };
    }
    friend F32x8 vfloor (F32x8 a) { return { _mm256_floor_ps (a.v) }; }
    friend F32x8 vtrunc (F32x8 a) { return { _mm256_round_ps (a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    // Ties go to even and the thread's rounding mode is ignored: -0.5 gives -0 and 1.5 gives 2.
    friend F32x8 vroundEven (F32x8 a) { return { _mm256_round_ps (a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    // The OQ predicates are ordered and quiet: a NaN operand makes the lane false, and a quiet NaN
    // raises no invalid-operation flag. Negating a comparison is therefore not the same as using
    // its opposite, as cmpLT and cmpGE are both false for a NaN.
    friend F32x8 cmpLT (F32x8 a, F32x8 b) { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
    friend F32x8 cmpLE (F32x8 a, F32x8 b) { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
    friend F32x8 cmpGT (F32x8 a, F32x8 b) { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
    friend F32x8 cmpGE (F32x8 a, F32x8 b) { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
    // Takes ifTrue where the mask lane's top bit is set and ifFalse elsewhere; both inputs are
    // already computed, so it cannot guard a memory read.
    friend F32x8 select (F32x8 mask, F32x8 ifFalse, F32x8 ifTrue) { return { _mm256_blendv_ps (ifFalse.v, ifTrue.v, mask.v) }; }
    friend F32x8 bitAnd (F32x8 a, F32x8 b) { return { _mm256_and_ps (a.v, b.v) }; }
    friend F32x8 bitOr (F32x8 a, F32x8 b) { return { _mm256_or_ps (a.v, b.v) }; }
    friend F32x8 bitXor (F32x8 a, F32x8 b) { return { _mm256_xor_ps (a.v, b.v) }; }
#ifdef __FMA__
    // One rounding for a * b + c. The guard tests FMA separately because AVX alone does not
    // include it.
    friend F32x8 fmadd (F32x8 a, F32x8 b, F32x8 c) { return { _mm256_fmadd_ps (a.v, b.v, c.v) }; }
    friend F32x8 fmsub (F32x8 a, F32x8 b, F32x8 c) { return { _mm256_fmsub_ps (a.v, b.v, c.v) }; }
    friend F32x8 fnmadd (F32x8 a, F32x8 b, F32x8 c) { return { _mm256_fnmadd_ps (a.v, b.v, c.v) }; }
#endif
};

// Four double lanes, following the same rules as F32x8.
struct F64x4
{
    using T = double;
    static constexpr unsigned lanes = 4;
    static constexpr unsigned bytes = 32;
    __m256d v;

    // Needs a 32-byte boundary in the aligned form, as for F32x8.
    template <bool Aligned>
    static F64x4 load (const double* p) { return { Aligned ? _mm256_load_pd (p) : _mm256_loadu_pd (p) }; }
    template <bool Aligned>
    void store (double* p) const
    {
        if constexpr (Aligned)
            _mm256_store_pd (p, v);
        else
            _mm256_storeu_pd (p, v);
    }
    void storeLanes (double* p) const { _mm256_storeu_pd (p, v); }
    static F64x4 set1 (double s) { return { _mm256_set1_pd (s) }; }
    static F64x4 zero() { return { _mm256_setzero_pd() }; }
    static F64x4 signMask() { return { _mm256_set1_pd (-0.0) }; }

    friend F64x4 operator+ (F64x4 a, F64x4 b) { return { _mm256_add_pd (a.v, b.v) }; }
    friend F64x4 operator- (F64x4 a, F64x4 b) { return { _mm256_sub_pd (a.v, b.v) }; }
    friend F64x4 operator* (F64x4 a, F64x4 b) { return { _mm256_mul_pd (a.v, b.v) }; }
    friend F64x4 operator/ (F64x4 a, F64x4 b) { return { _mm256_div_pd (a.v, b.v) }; }
    // The second operand wins on a NaN here too, so vmax (t, zero) maps a NaN t to 0.
    friend F64x4 vmax (F64x4 p, F64x4 q) { return { _mm256_max_pd (p.v, q.v) }; }
    friend F64x4 vmin (F64x4 p, F64x4 q) { return { _mm256_min_pd (p.v, q.v) }; }
    friend F64x4 vabs (F64x4 a) { return { _mm256_andnot_pd (signMask().v, a.v) }; }
    friend F64x4 vneg (F64x4 a) { return { _mm256_xor_pd (signMask().v, a.v) }; }
    friend F64x4 vcopysign (F64x4 mag, F64x4 sgn)
    {
        return { _mm256_or_pd (_mm256_andnot_pd (signMask().v, mag.v), _mm256_and_pd (signMask().v, sgn.v)) };
    }
    friend F64x4 vfloor (F64x4 a) { return { _mm256_floor_pd (a.v) }; }
    friend F64x4 vtrunc (F64x4 a) { return { _mm256_round_pd (a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    friend F64x4 vroundEven (F64x4 a) { return { _mm256_round_pd (a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    friend F64x4 cmpLT (F64x4 a, F64x4 b) { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
    friend F64x4 cmpLE (F64x4 a, F64x4 b) { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
    friend F64x4 cmpGT (F64x4 a, F64x4 b) { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
    friend F64x4 cmpGE (F64x4 a, F64x4 b) { return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) }; }
    friend F64x4 select (F64x4 mask, F64x4 ifFalse, F64x4 ifTrue) { return { _mm256_blendv_pd (ifFalse.v, ifTrue.v, mask.v) }; }
    friend F64x4 bitAnd (F64x4 a, F64x4 b) { return { _mm256_and_pd (a.v, b.v) }; }
    friend F64x4 bitOr (F64x4 a, F64x4 b) { return { _mm256_or_pd (a.v, b.v) }; }
    friend F64x4 bitXor (F64x4 a, F64x4 b) { return { _mm256_xor_pd (a.v, b.v) }; }
#ifdef __FMA__
    // Fused, as in F32x8: the product is not rounded before c is added.
    friend F64x4 fmadd (F64x4 a, F64x4 b, F64x4 c) { return { _mm256_fmadd_pd (a.v, b.v, c.v) }; }
    friend F64x4 fmsub (F64x4 a, F64x4 b, F64x4 c) { return { _mm256_fmsub_pd (a.v, b.v, c.v) }; }
    friend F64x4 fnmadd (F64x4 a, F64x4 b, F64x4 c) { return { _mm256_fnmadd_pd (a.v, b.v, c.v) }; }
#endif
};

#ifdef __AVX2__
// Eight int32 lanes; arithmetic wraps modulo 2^32.
struct I32x8
{
    using T = std::int32_t;
    static constexpr unsigned lanes = 8;
    static constexpr unsigned bytes = 32;
    __m256i v;

    // The aligned form needs a 32-byte boundary; the cast leaves the address unchanged.
    template <bool Aligned>
    static I32x8 load (const std::int32_t* p)
    {
        auto q = reinterpret_cast<const __m256i*> (p);
        return { Aligned ? _mm256_load_si256 (q) : _mm256_loadu_si256 (q) };
    }
    template <bool Aligned>
    void store (std::int32_t* p) const
    {
        auto q = reinterpret_cast<__m256i*> (p);
        if constexpr (Aligned)
            _mm256_store_si256 (q, v);
        else
            _mm256_storeu_si256 (q, v);
    }
    static I32x8 set1 (std::int32_t s) { return { _mm256_set1_epi32 (s) }; }
    friend I32x8 operator+ (I32x8 a, I32x8 b) { return { _mm256_add_epi32 (a.v, b.v) }; }
    // Low 32 bits of each product. The 256-bit integer add and multiply are AVX2 instructions,
    // hence the guard around the whole type.
    friend I32x8 operator* (I32x8 a, I32x8 b) { return { _mm256_mullo_epi32 (a.v, b.v) }; }
};
#endif

// foldLanes (KernelMath.h) of each of eight vectors into out[0..7], the same sums in the same tree:
// two levels of hadd form each 128-bit half's neighbour sums, then the halves are added.
inline void foldEight (const F32x8* v, float* out)
{
    // hadd pairs lanes inside each half only. With v[0] holding 1 to 8, the low half starts 3 7
    // and the high half 11 15.
    const __m256 p01 = _mm256_hadd_ps (v[0].v, v[1].v); // per half: a0+a1 a2+a3 b0+b1 b2+b3
    const __m256 p23 = _mm256_hadd_ps (v[2].v, v[3].v);
    const __m256 p45 = _mm256_hadd_ps (v[4].v, v[5].v);
    const __m256 p67 = _mm256_hadd_ps (v[6].v, v[7].v);
    // For the same v[0], lane 0 becomes 10 and lane 4 becomes 26, the two half sums still to be
    // added.
    const __m256 q0 = _mm256_hadd_ps (p01, p23); // per half: (a0+a1)+(a2+a3) .. d, for lanes 0-3 and 4-7
    const __m256 q1 = _mm256_hadd_ps (p45, p67);
    // 0x20 joins the low halves of q0 and q1: the sums of lanes 0-3 for vectors 0 to 7, in order.
    const __m256 low = _mm256_permute2f128_ps (q0, q1, 0x20);
    // 0x31 joins the high halves likewise, so each vector's two half sums now sit in the same
    // lane.
    const __m256 high = _mm256_permute2f128_ps (q0, q1, 0x31);
    // The last level of the tree, 10 + 26 = 36 in the example; out needs no special alignment.
    _mm256_storeu_ps (out, _mm256_add_ps (low, high));
}

#if defined (__AVX2__)
// Table segments by hardware gathers (AVX2): in each lane j = min (trunc (c), lastSegment), lo =
// table[j], hi = table[j + 1] and base = j, for positions c in [0, lastSegment + 1] (no NaN) - the
// values the table kernels otherwise pick lane by lane.
// (The masked gathers with every lane on and a zero source: the plain ones trip a false
// uninitialised-value warning in g++ 12.)
inline void gatherSegment (const double* table, F64x4 c, int lastSegment, F64x4& lo, F64x4& hi, F64x4& base)
{
    // The minimum keeps j + 1 inside the table when c sits on the last entry. With five entries
    // and lastSegment 3, c = 4 truncates to 4 and is held at 3, so base is 3 and c - base is 1,
    // which lands on table[4].
    const __m128i j = _mm_min_epi32 (_mm256_cvttpd_epi32 (c.v), _mm_set1_epi32 (lastSegment));
    // The gather loads a lane when its mask's top bit is set, so all-ones lanes load everywhere
    // and the zero source never shows in the result.
    const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
    // Indices count elements, and the scale of 8 turns them into byte offsets for double.
    lo = { _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table, j, all, 8) };
    // Shifting the base pointer by one entry reuses j to fetch each upper neighbour.
    hi = { _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table + 1, j, all, 8) };
    base = { _mm256_cvtepi32_pd (j) };
}

// Same steps for eight float lanes. LookupKernels.h detects these overloads by testing whether the
// call compiles, so changing the parameters would quietly send that type back to the lane-by-lane
// loops.
inline void gatherSegment (const float* table, F32x8 c, int lastSegment, F32x8& lo, F32x8& hi, F32x8& base)
{
    const __m256i j = _mm256_min_epi32 (_mm256_cvttps_epi32 (c.v), _mm256_set1_epi32 (lastSegment));
    const __m256 all = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
    // The scale is 4 here, the size of a float.
    lo = { _mm256_mask_i32gather_ps (_mm256_setzero_ps(), table, j, all, 4) };
    hi = { _mm256_mask_i32gather_ps (_mm256_setzero_ps(), table + 1, j, all, 4) };
    base = { _mm256_cvtepi32_ps (j) };
}
#endif
} // namespace KYR_ISA_NS
