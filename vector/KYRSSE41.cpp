// KYRSSE41's kernels. Compiled with -msse4.1 (vector/CMakeLists.txt); everything below lives in
// namespace kyr_sse41.

#include "vector/KYRSSE41.h"

#include <cstdint>

#if ! defined (__SSE4_1__) || defined (__AVX__)
#error "KYRSSE41.cpp must be compiled with -msse4.1 and nothing wider"
#endif

#define KYR_ISA_NS kyr_sse41
#include "vector/kernels/Simd128.h"
#include "vector/kernels/KernelMath.h"

// The C library's vector exp, log, cos, sin and atan (libmvec) for this class's vectors: declarations of its
// documented vector-ABI entry points.
extern "C"
{
__m128d _ZGVbN2v_exp (__m128d);
__m128d _ZGVbN2v_log (__m128d);
__m128d _ZGVbN2v_cos (__m128d);
__m128d _ZGVbN2v_sin (__m128d);
__m128d _ZGVbN2v_atan (__m128d);
__m128 _ZGVbN4v_atanf (__m128);
__m128 _ZGVbN4v_expf (__m128);
__m128 _ZGVbN4v_logf (__m128);
}

namespace kyr_sse41
{
struct Isa
{
    using Float = F32x4;
    using Double = F64x2;
    using Int = I32x4;
    using WideFloat = F32x4;
    using WideDouble = F64x2;
    static constexpr bool fuseVector = false;
    static constexpr bool fuseScalar = false;
    static constexpr unsigned alignment = 16;
    static constexpr unsigned floatsPerVector = 4;
    static constexpr unsigned doublesPerVector = 2;
    static F64x2 exp (F64x2 x) { return { _ZGVbN2v_exp (x.v) }; }
    static F64x2 log (F64x2 x) { return { _ZGVbN2v_log (x.v) }; }
    static F64x2 cos (F64x2 x) { return { _ZGVbN2v_cos (x.v) }; }
    static F64x2 sin (F64x2 x) { return { _ZGVbN2v_sin (x.v) }; }
    static F64x2 atan (F64x2 x) { return { _ZGVbN2v_atan (x.v) }; }
    static F32x4 atan (F32x4 x) { return { _ZGVbN4v_atanf (x.v) }; }
    static F32x4 exp (F32x4 x) { return { _ZGVbN4v_expf (x.v) }; }
    static F32x4 log (F32x4 x) { return { _ZGVbN4v_logf (x.v) }; }
};
} // namespace kyr_sse41

#include "vector/kernels/ElementwiseKernels.h"
#include "vector/kernels/FilterKernels.h"
#include "vector/kernels/LookupKernels.h"

#define KYR_KERNEL_CLASS KYRSSE41
#include "vector/kernels/KernelDefinitions.inc"
