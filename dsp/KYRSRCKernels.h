#pragma once
// Inner loops of the sample-rate converter's integer modes for short polyphase filters, written
// with SSE2 intrinsics (the x86-64 baseline, so they run on any processor the plug-in supports).
// Up-sampling multiplies only the real input samples, never the stuffed zeros; both directions
// multiply one tap into a whole vector of outputs, so no horizontal sums are needed.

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
    // {a0, b0, a1, b1} and {a2, b2, a3, b3}; the even and the odd lanes of {a, b}
    static V zipLow (V a, V b) noexcept { return _mm_unpacklo_ps (a, b); }
    static V zipHigh (V a, V b) noexcept { return _mm_unpackhi_ps (a, b); }
    static V evens (V a, V b) noexcept { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)); }
    static V odds (V a, V b) noexcept { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)); }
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
    static V zipLow (V a, V b) noexcept { return _mm_unpacklo_pd (a, b); }
    static V zipHigh (V a, V b) noexcept { return _mm_unpackhi_pd (a, b); }
    static V evens (V a, V b) noexcept { return _mm_unpacklo_pd (a, b); }
    static V odds (V a, V b) noexcept { return _mm_unpackhi_pd (a, b); }
};

// y[i x 2] = a[i], y[i x 2 + 1] = b[i] for i < n.
template <typename T>
inline void interleave2 (const T* a, const T* b, T* y, unsigned n) noexcept
{
    using S = Simd<T>;
    constexpr unsigned w = S::width;
    unsigned i = 0;
    for (; i + w <= n; i += w)
    {
        const auto va = S::load (a + i), vb = S::load (b + i);
        S::store (y + 2 * i, S::zipLow (va, vb));
        S::store (y + 2 * i + w, S::zipHigh (va, vb));
    }
    for (; i < n; ++i)
    {
        y[2 * i] = a[i];
        y[2 * i + 1] = b[i];
    }
}

// a[i] = x[i x 2], b[i] = x[i x 2 + 1] for i < n.
template <typename T>
inline void deinterleave2 (const T* x, T* a, T* b, unsigned n) noexcept
{
    using S = Simd<T>;
    constexpr unsigned w = S::width;
    unsigned i = 0;
    for (; i + w <= n; i += w)
    {
        const auto v0 = S::load (x + 2 * i), v1 = S::load (x + 2 * i + w);
        S::store (a + i, S::evens (v0, v1));
        S::store (b + i, S::odds (v0, v1));
    }
    for (; i < n; ++i)
    {
        a[i] = x[2 * i];
        b[i] = x[2 * i + 1];
    }
}

// Polyphase up-sampling with the phase taps laid out in rows: block b of `width` outputs is
// y[b x width + q] = sum over k < rowCount of rows[k x width + q] x x[b x step + k], width a
// multiple of the vector size. Each input sample is broadcast and multiplies a whole row, so the
// outputs of M blocks build up in M x G independent vectors and only real input samples are
// multiplied (the stuffed zeros never appear). With step 1 a row holds tap k of every phase; with
// step p it covers p input positions (p x factor = width), for factors below the vector size.
template <typename T, unsigned M, unsigned G>
inline void upsampleRowsBlock (const T* rows, unsigned width, unsigned rowCount, const T* x, unsigned step, T* y) noexcept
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
        const T* row = rows + size_t (k) * width;
        typename S::V r[G];
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            r[g] = S::load (row + g * w);
#pragma GCC unroll 8
        for (unsigned m = 0; m < M; ++m)
        {
            const auto s = S::broadcast (x + m * step + k);
#pragma GCC unroll 8
            for (unsigned g = 0; g < G; ++g)
                acc[m][g] = S::add (acc[m][g], S::mul (r[g], s));
        }
    }
#pragma GCC unroll 8
    for (unsigned m = 0; m < M; ++m)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            S::store (y + size_t (m) * width + g * w, acc[m][g]);
}

template <typename T>
inline void upsampleRows (const T* rows, unsigned width, unsigned rowCount, const T* x, unsigned step, T* y,
                          unsigned blocks) noexcept
{
    constexpr unsigned w = Simd<T>::width;
    const unsigned vectors = width / w;
    unsigned b = 0;
    if (vectors == 1)
        for (; b + 4 <= blocks; b += 4)
            upsampleRowsBlock<T, 4, 1> (rows, width, rowCount, x + b * step, step, y + size_t (b) * width);
    else if (vectors == 2)
        for (; b + 2 <= blocks; b += 2)
            upsampleRowsBlock<T, 2, 2> (rows, width, rowCount, x + b * step, step, y + size_t (b) * width);
    for (; b < blocks; ++b)
    {
        // groups of four vectors, then single vectors, of one block's outputs
        const T* xb = x + b * step;
        T* yb = y + size_t (b) * width;
        unsigned v = 0;
        for (; v + 4 <= vectors; v += 4)
            upsampleRowsBlock<T, 1, 4> (rows + v * w, width, rowCount, xb, step, yb + v * w);
        for (; v < vectors; ++v)
            upsampleRowsBlock<T, 1, 1> (rows + v * w, width, rowCount, xb, step, yb + v * w);
    }
}
// Integer down-sampling in the same transposed form: y[m] = sum over r < factor, k < phaseLength of
// phases[r x phaseLength + k] x x[(m + k) x factor + r]. Each phase's input stream is first
// gathered into streams (factor x (count + phaseLength - 1) values); samples at or beyond
// `available` (which only meet the phases' zero padding) are taken as zero and never read. Then
// every tap multiplies a vector of consecutive outputs, so no horizontal sums are needed.
template <typename T>
inline void decimateRows (const T* phases, unsigned factor, unsigned phaseLength, const T* x, unsigned available,
                          T* streams, T* y, unsigned count) noexcept
{
    using S = Simd<T>;
    constexpr unsigned w = S::width;
    const unsigned streamLength = count + phaseLength - 1;
    for (unsigned r = 0; r < factor; ++r)
    {
        T* stream = streams + size_t (r) * streamLength;
        const unsigned readable = r < available ? (available - r + factor - 1) / factor : 0;
        const unsigned take = readable < streamLength ? readable : streamLength;
        const T* src = x + r;
        for (unsigned t = 0; t < take; ++t)
            stream[t] = src[size_t (t) * factor];
        for (unsigned t = take; t < streamLength; ++t)
            stream[t] = T (0);
    }

    unsigned m = 0;
    for (; m + 4 * w <= count; m += 4 * w)
    {
        typename S::V acc[4] = { S::zero(), S::zero(), S::zero(), S::zero() };
        for (unsigned r = 0; r < factor; ++r)
        {
            const T* g = phases + size_t (r) * phaseLength;
            const T* stream = streams + size_t (r) * streamLength + m;
            for (unsigned k = 0; k < phaseLength; ++k)
            {
                const auto tap = S::broadcast (g + k);
#pragma GCC unroll 4
                for (unsigned i = 0; i < 4; ++i)
                    acc[i] = S::add (acc[i], S::mul (tap, S::load (stream + k + i * w)));
            }
        }
#pragma GCC unroll 4
        for (unsigned i = 0; i < 4; ++i)
            S::store (y + m + i * w, acc[i]);
    }
    for (; m + w <= count; m += w)
    {
        auto acc = S::zero();
        for (unsigned r = 0; r < factor; ++r)
        {
            const T* g = phases + size_t (r) * phaseLength;
            const T* stream = streams + size_t (r) * streamLength + m;
            for (unsigned k = 0; k < phaseLength; ++k)
                acc = S::add (acc, S::mul (S::broadcast (g + k), S::load (stream + k)));
        }
        S::store (y + m, acc);
    }
    for (; m < count; ++m)
    {
        // the same sum in the same order as one lane of the vector loops
        T sum = T (0);
        for (unsigned r = 0; r < factor; ++r)
            for (unsigned k = 0; k < phaseLength; ++k)
                sum += phases[size_t (r) * phaseLength + k] * streams[size_t (r) * streamLength + m + k];
        y[m] = sum;
    }
}
} // namespace KYRSRCKernels
