#pragma once
// 512-bit vector wrappers (AVX-512F): F32x16, F64x8. Only what the 512-bit kernels use:
// loads and stores, arithmetic, min/max and fused multiply-add (AVX-512F alone has no float bit
// operations or blends in the 256-bit style; kernels that need them stay on 256 bits).

#include <immintrin.h>

#ifndef KYR_ISA_NS
#error "define KYR_ISA_NS (the kernel class's namespace) before including vector/kernels headers"
#endif

namespace KYR_ISA_NS
{
struct F32x16
{
    using T = float;
    static constexpr unsigned lanes = 16;
    static constexpr unsigned bytes = 64;
    __m512 v;

    template <bool Aligned>
    static F32x16 load (const float* p) { return { Aligned ? _mm512_load_ps (p) : _mm512_loadu_ps (p) }; }
    template <bool Aligned>
    void store (float* p) const
    {
        if constexpr (Aligned)
            _mm512_store_ps (p, v);
        else
            _mm512_storeu_ps (p, v);
    }
    void storeLanes (float* p) const { _mm512_storeu_ps (p, v); }
    static F32x16 set1 (float s) { return { _mm512_set1_ps (s) }; }
    static F32x16 zero() { return { _mm512_setzero_ps() }; }

    friend F32x16 operator+ (F32x16 a, F32x16 b) { return { _mm512_add_ps (a.v, b.v) }; }
    friend F32x16 operator- (F32x16 a, F32x16 b) { return { _mm512_sub_ps (a.v, b.v) }; }
    friend F32x16 operator* (F32x16 a, F32x16 b) { return { _mm512_mul_ps (a.v, b.v) }; }
    friend F32x16 operator/ (F32x16 a, F32x16 b) { return { _mm512_div_ps (a.v, b.v) }; }
    // The zero-masked forms with a full mask: the plain ones trip a false uninitialised-value warning in g++ 12.
    friend F32x16 vmax (F32x16 p, F32x16 q) { return { _mm512_maskz_max_ps (__mmask16 (0xFFFF), p.v, q.v) }; }
    friend F32x16 vmin (F32x16 p, F32x16 q) { return { _mm512_maskz_min_ps (__mmask16 (0xFFFF), p.v, q.v) }; }
    friend F32x16 fmadd (F32x16 a, F32x16 b, F32x16 c) { return { _mm512_fmadd_ps (a.v, b.v, c.v) }; }
    friend F32x16 fmsub (F32x16 a, F32x16 b, F32x16 c) { return { _mm512_fmsub_ps (a.v, b.v, c.v) }; }
    friend F32x16 fnmadd (F32x16 a, F32x16 b, F32x16 c) { return { _mm512_fnmadd_ps (a.v, b.v, c.v) }; }
};

struct F64x8
{
    using T = double;
    static constexpr unsigned lanes = 8;
    static constexpr unsigned bytes = 64;
    __m512d v;

    template <bool Aligned>
    static F64x8 load (const double* p) { return { Aligned ? _mm512_load_pd (p) : _mm512_loadu_pd (p) }; }
    template <bool Aligned>
    void store (double* p) const
    {
        if constexpr (Aligned)
            _mm512_store_pd (p, v);
        else
            _mm512_storeu_pd (p, v);
    }
    void storeLanes (double* p) const { _mm512_storeu_pd (p, v); }
    static F64x8 set1 (double s) { return { _mm512_set1_pd (s) }; }
    static F64x8 zero() { return { _mm512_setzero_pd() }; }

    friend F64x8 operator+ (F64x8 a, F64x8 b) { return { _mm512_add_pd (a.v, b.v) }; }
    friend F64x8 operator- (F64x8 a, F64x8 b) { return { _mm512_sub_pd (a.v, b.v) }; }
    friend F64x8 operator* (F64x8 a, F64x8 b) { return { _mm512_mul_pd (a.v, b.v) }; }
    friend F64x8 operator/ (F64x8 a, F64x8 b) { return { _mm512_div_pd (a.v, b.v) }; }
    friend F64x8 vmax (F64x8 p, F64x8 q) { return { _mm512_maskz_max_pd (__mmask8 (0xFF), p.v, q.v) }; }
    friend F64x8 vmin (F64x8 p, F64x8 q) { return { _mm512_maskz_min_pd (__mmask8 (0xFF), p.v, q.v) }; }
    friend F64x8 fmadd (F64x8 a, F64x8 b, F64x8 c) { return { _mm512_fmadd_pd (a.v, b.v, c.v) }; }
    friend F64x8 fmsub (F64x8 a, F64x8 b, F64x8 c) { return { _mm512_fmsub_pd (a.v, b.v, c.v) }; }
    friend F64x8 fnmadd (F64x8 a, F64x8 b, F64x8 c) { return { _mm512_fnmadd_pd (a.v, b.v, c.v) }; }
};

// foldLanes (KernelMath.h) of each of eight vectors into out[0..7]: the upper half added onto the
// lower half lane by lane, then the 256-bit fold (Simd256.h, included first by the class).
inline void foldEight (const F32x16* v, float* out)
{
    F32x8 halves[8];
    for (int g = 0; g < 8; ++g)
    {
        // the zero-masked extracts with a full mask: the plain ones trip a false uninitialised-value
        // warning in g++ 12
        const __m512d both = _mm512_castps_pd (v[g].v);
        const __m256 low = _mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (__mmask8 (0xFF), both, 0));
        const __m256 high = _mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (__mmask8 (0xFF), both, 1));
        halves[g] = { _mm256_add_ps (low, high) };
    }
    foldEight (halves, out);
}
} // namespace KYR_ISA_NS
