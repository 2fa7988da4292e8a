// KYRAVX512F's kernels. Compiled with -mavx512f -mfma (vector/CMakeLists.txt); everything below lives in
// namespace kyr_avx512f.

#include "vector/KYRAVX512F.h"

#include <cstdint>

#if ! defined (__AVX512F__) || ! defined (__FMA__)
#error "KYRAVX512F.cpp must be compiled with -mavx512f -mfma"
#endif

#define KYR_ISA_NS kyr_avx512f
#include "vector/kernels/Simd128.h"
#include "vector/kernels/Simd256.h"
#include "vector/kernels/Simd512.h"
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

namespace kyr_avx512f
{
struct Isa
{
    using Float = F32x8; // most kernels run the 256-bit forms of KYRAVX2FMA
    using Double = F64x4;
    using Int = I32x8;
    using WideFloat = F32x16; // the listed hot kernels run on 512 bits
    using WideDouble = F64x8;
    static constexpr bool fuseVector = true;
    static constexpr bool fuseScalar = true;
    static constexpr unsigned alignment = 64; // suits both vector forms
    static constexpr unsigned floatsPerVector = 16;
    static constexpr unsigned doublesPerVector = 8;
    static F64x4 exp (F64x4 x) { return { _ZGVdN4v_exp (x.v) }; }
    static F64x4 log (F64x4 x) { return { _ZGVdN4v_log (x.v) }; }
    static F64x4 cos (F64x4 x) { return { _ZGVdN4v_cos (x.v) }; }
    static F64x4 sin (F64x4 x) { return { _ZGVdN4v_sin (x.v) }; }
    static F64x4 atan (F64x4 x) { return { _ZGVdN4v_atan (x.v) }; }
    static F32x8 atan (F32x8 x) { return { _ZGVdN8v_atanf (x.v) }; }
    static F32x8 exp (F32x8 x) { return { _ZGVdN8v_expf (x.v) }; }
    static F32x8 log (F32x8 x) { return { _ZGVdN8v_logf (x.v) }; }
};
} // namespace kyr_avx512f

#include "vector/kernels/ElementwiseKernels.h"
#include "vector/kernels/FilterKernels.h"
#include "vector/kernels/LookupKernels.h"

#define KYR_KERNEL_CLASS KYRAVX512F
#include "vector/kernels/KernelDefinitions.inc"
