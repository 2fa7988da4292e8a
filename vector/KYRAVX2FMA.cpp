// KYRAVX2FMA's kernels. Compiled with -mavx2 -mfma (vector/CMakeLists.txt); everything below lives in
// namespace kyr_avx2fma.

#include "vector/KYRAVX2FMA.h"

#include <cstdint>

#if ! defined (__AVX2__) || ! defined (__FMA__) || defined (__AVX512F__)
#error "KYRAVX2FMA.cpp must be compiled with -mavx2 -mfma and nothing wider"
#endif

#define KYR_ISA_NS kyr_avx2fma
#include "vector/kernels/Simd128.h"
#include "vector/kernels/Simd256.h"
#include "vector/kernels/KernelMath.h"

// The C library's vector exp, log, cos, sin and atan (libmvec) for this class's vectors: declarations of its
// documented vector-ABI entry points.
extern "C"
{
__m256d _ZGVdN4v_exp (__m256d);
__m256d _ZGVdN4v_log (__m256d);
__m256d _ZGVdN4v_cos (__m256d);
__m256d _ZGVdN4v_sin (__m256d);
__m256d _ZGVdN4v_atan (__m256d);
__m256 _ZGVdN8v_atanf (__m256);
__m256 _ZGVdN8v_expf (__m256);
__m256 _ZGVdN8v_logf (__m256);
}

namespace kyr_avx2fma
{
struct Isa
{
    using Float = F32x8;
    using Double = F64x4;
    using Int = I32x8;
    using WideFloat = F32x8;
    using WideDouble = F64x4;
    static constexpr bool fuseVector = true;
    static constexpr bool fuseScalar = true;
    static constexpr unsigned alignment = 32;
    static constexpr unsigned floatsPerVector = 8;
    static constexpr unsigned doublesPerVector = 4;
    static F64x4 exp (F64x4 x) { return { _ZGVdN4v_exp (x.v) }; }
    static F64x4 log (F64x4 x) { return { _ZGVdN4v_log (x.v) }; }
    static F64x4 cos (F64x4 x) { return { _ZGVdN4v_cos (x.v) }; }
    static F64x4 sin (F64x4 x) { return { _ZGVdN4v_sin (x.v) }; }
    static F64x4 atan (F64x4 x) { return { _ZGVdN4v_atan (x.v) }; }
    static F32x8 atan (F32x8 x) { return { _ZGVdN8v_atanf (x.v) }; }
    static F32x8 exp (F32x8 x) { return { _ZGVdN8v_expf (x.v) }; }
    static F32x8 log (F32x8 x) { return { _ZGVdN8v_logf (x.v) }; }
};
} // namespace kyr_avx2fma

#include "vector/kernels/ElementwiseKernels.h"
#include "vector/kernels/FilterKernels.h"
#include "vector/kernels/LookupKernels.h"

#define KYR_KERNEL_CLASS KYRAVX2FMA
#include "vector/kernels/KernelDefinitions.inc"
