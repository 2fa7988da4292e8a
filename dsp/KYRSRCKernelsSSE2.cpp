// The sample-rate converter's kernels for the x86-64 baseline (SSE2), in namespace kyr_src_sse2.
// Compiled without extra instruction-set flags (dsp/CMakeLists.txt).

#include "dsp/KYRSRCKernels.h"

#include <emmintrin.h>

#if defined(__AVX__)
#error "KYRSRCKernelsSSE2.cpp must be compiled for the x86-64 baseline"
#endif

namespace kyr_src_sse2
{
namespace
{
#include "dsp/KYRSRCKernels128.inc"

#include "dsp/KYRSRCKernels.inc"

constexpr KYRSRCKernelTable<float> kFloat = makeTable<F4, F4, float> ("SSE2");
constexpr KYRSRCKernelTable<double> kDouble = makeTable<D2, D2, double> ("SSE2");
} // namespace

const KYRSRCKernelTable<float>& floatKernels() noexcept
{
    return kFloat;
}

const KYRSRCKernelTable<double>& doubleKernels() noexcept
{
    return kDouble;
}
} // namespace kyr_src_sse2
