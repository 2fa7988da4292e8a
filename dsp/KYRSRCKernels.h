#pragma once
// Inner loops of the sample-rate converter's integer modes, written with SSE2 intrinsics (the
// x86-64 baseline, so they run on any processor the plug-in supports): dot products over a
// contiguous window for several channels at once, and the polyphase up-sampler that multiplies
// only the real input samples, never the stuffed zeros, with one vector of outputs per tap.

#include <emmintrin.h>

#include <cstddef>

namespace KYRSRCKernels
{
template <typename T>
struct Simd;

template <>
struct Simd<float>
{
    using V = __m128;
    static constexpr unsigned width = 4;
    static V zero() noexcept { return _mm_setzero_ps(); }
    static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static V broadcast (const float* p) noexcept { return _mm_load1_ps (p); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
    static float sum (V v) noexcept
    {
        const V s = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (s, _mm_shuffle_ps (s, s, 1)));
    }
};

template <>
struct Simd<double>
{
    using V = __m128d;
    static constexpr unsigned width = 2;
    static V zero() noexcept { return _mm_setzero_pd(); }
    static V load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static V broadcast (const double* p) noexcept { return _mm_load1_pd (p); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static void store (double* p, V v) noexcept { _mm_storeu_pd (p, v); }
    static double sum (V v) noexcept { return _mm_cvtsd_f64 (_mm_add_sd (v, _mm_unpackhi_pd (v, v))); }
};

// y[c] = sum over j < n of h[j] x x[c][j] for C channels that share the taps; two accumulators
// per channel keep the adds' latency hidden.
template <typename T, unsigned C>
inline void dot (const T* h, const T* const* x, unsigned n, T* y) noexcept
{
    using S = Simd<T>;
    constexpr unsigned w = S::width;
    typename S::V a[C], b[C];
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c)
        a[c] = b[c] = S::zero();
    unsigned j = 0;
    for (; j + 2 * w <= n; j += 2 * w)
    {
        const auto h0 = S::load (h + j), h1 = S::load (h + j + w);
#pragma GCC unroll 8
        for (unsigned c = 0; c < C; ++c)
        {
            a[c] = S::add (a[c], S::mul (h0, S::load (x[c] + j)));
            b[c] = S::add (b[c], S::mul (h1, S::load (x[c] + j + w)));
        }
    }
    if (j + w <= n)
    {
        const auto h0 = S::load (h + j);
#pragma GCC unroll 8
        for (unsigned c = 0; c < C; ++c)
            a[c] = S::add (a[c], S::mul (h0, S::load (x[c] + j)));
        j += w;
    }
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c)
    {
        T s = S::sum (S::add (a[c], b[c]));
        for (unsigned k = j; k < n; ++k)
            s += h[k] * x[c][k];
        y[c] = s;
    }
}

// Integer down-sampling of C channels: y[c][k] = sum over j < n of h[j] x x[c][k x factor + j].
template <typename T, unsigned C>
inline void decimate (const T* h, unsigned n, const T* const* x, unsigned factor, T* const* y, unsigned count) noexcept
{
    for (unsigned k = 0; k < count; ++k)
    {
        const T* window[C];
        T out[C];
#pragma GCC unroll 8
        for (unsigned c = 0; c < C; ++c)
            window[c] = x[c] + size_t (k) * factor;
        dot<T, C> (h, window, n, out);
#pragma GCC unroll 8
        for (unsigned c = 0; c < C; ++c)
            y[c][k] = out[c];
    }
}

// Polyphase up-sampling by `factor` with the phase taps laid out tap-major: rows[k x factor + r]
// is phase r's tap k, so y[m x factor + r] = sum over k < rowCount of rows[k x factor + r] x
// x[m + k]. Needs factor to be a multiple of the vector width. Each input sample is broadcast and
// multiplies a whole row, so G outputs of M inputs build up in G x M independent vectors.
template <typename T, unsigned M, unsigned G>
inline void upsampleRowsBlock (const T* rows, unsigned factor, unsigned rowCount, const T* x, T* y) noexcept
{
    using S = Simd<T>;
    constexpr unsigned w = S::width;
    typename S::V acc[M][G];
#pragma GCC unroll 8
    for (unsigned m = 0; m < M; ++m)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            acc[m][g] = S::zero();
    for (unsigned k = 0; k < rowCount; ++k)
    {
        const T* row = rows + size_t (k) * factor;
        typename S::V r[G];
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            r[g] = S::load (row + g * w);
#pragma GCC unroll 8
        for (unsigned m = 0; m < M; ++m)
        {
            const auto s = S::broadcast (x + m + k);
#pragma GCC unroll 8
            for (unsigned g = 0; g < G; ++g)
                acc[m][g] = S::add (acc[m][g], S::mul (r[g], s));
        }
    }
#pragma GCC unroll 8
    for (unsigned m = 0; m < M; ++m)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            S::store (y + size_t (m) * factor + g * w, acc[m][g]);
}

template <typename T>
inline void upsampleRows (const T* rows, unsigned factor, unsigned rowCount, const T* x, T* y, unsigned inputs) noexcept
{
    constexpr unsigned w = Simd<T>::width;
    const unsigned vectors = factor / w;
    unsigned m = 0;
    if (vectors == 1)
        for (; m + 4 <= inputs; m += 4)
            upsampleRowsBlock<T, 4, 1> (rows, factor, rowCount, x + m, y + size_t (m) * factor);
    else if (vectors == 2)
        for (; m + 2 <= inputs; m += 2)
            upsampleRowsBlock<T, 2, 2> (rows, factor, rowCount, x + m, y + size_t (m) * factor);
    else if (vectors == 3)
        for (; m + 1 <= inputs; ++m)
            upsampleRowsBlock<T, 1, 3> (rows, factor, rowCount, x + m, y + size_t (m) * factor);
    for (; m < inputs; ++m)
    {
        // groups of four vectors, then single vectors, of the outputs of one input position
        unsigned v = 0;
        for (; v + 4 <= vectors; v += 4)
            upsampleRowsBlock<T, 1, 4> (rows + v * w, factor, rowCount, x + m, y + size_t (m) * factor + v * w);
        for (; v < vectors; ++v)
            upsampleRowsBlock<T, 1, 1> (rows + v * w, factor, rowCount, x + m, y + size_t (m) * factor + v * w);
    }
}
} // namespace KYRSRCKernels
