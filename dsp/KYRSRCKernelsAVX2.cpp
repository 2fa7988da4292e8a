// The sample-rate converter's kernels with AVX2 and FMA (256-bit vectors, fused multiply-adds), in
// namespace kyr_src_avx2. Compiled with -mavx2 -mfma (dsp/CMakeLists.txt) and chosen at run time
// only on processors that have both (kyrSRCKernels).

#include "dsp/KYRSRCKernels.h"

#include <immintrin.h>

#if ! defined(__AVX2__) || ! defined(__FMA__) || defined(__AVX512F__)
#error "KYRSRCKernelsAVX2.cpp must be compiled with -mavx2 -mfma and nothing wider"
#endif

namespace kyr_src_avx2
{
namespace
{
// the pair shuffles of the interleaving stay 128 bits wide (VEX-encoded here)
#include "dsp/KYRSRCKernels128.inc"

struct F8
{
    using V = __m256;
    static constexpr unsigned width = 8;
    static V zero() noexcept { return _mm256_setzero_ps(); }
    static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static V broadcast (const float* p) noexcept { return _mm256_broadcast_ss (p); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V madd (V acc, V a, V b) noexcept { return _mm256_fmadd_ps (a, b, acc); }
    static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
    static V swapPairs (V a) noexcept { return _mm256_permute_ps (a, 0xB1); }
};

struct D4
{
    using V = __m256d;
    static constexpr unsigned width = 4;
    static V zero() noexcept { return _mm256_setzero_pd(); }
    static V load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static V broadcast (const double* p) noexcept { return _mm256_broadcast_sd (p); }
    static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    static V madd (V acc, V a, V b) noexcept { return _mm256_fmadd_pd (a, b, acc); }
    static void store (double* p, V v) noexcept { _mm256_storeu_pd (p, v); }
    static V swapPairs (V a) noexcept { return _mm256_permute_pd (a, 0x5); }
};

#include "dsp/KYRSRCKernels.inc"

constexpr KYRSRCKernelTable<float> kFloat = makeTable<F8, F4, float> ("AVX2+FMA");
constexpr KYRSRCKernelTable<double> kDouble = makeTable<D4, D2, double> ("AVX2+FMA");
} // namespace

const KYRSRCKernelTable<float>& floatKernels() noexcept
{
    return kFloat;
}

const KYRSRCKernelTable<double>& doubleKernels() noexcept
{
    return kDouble;
}
} // namespace kyr_src_avx2
