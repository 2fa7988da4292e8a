// A stand-in for the 512-bit kernel class on processors without AVX-512: the same generic kernels
// and the same class rules as KYRAVX512F, with each 512-bit vector emulated by two 256-bit halves
// (same lane order, width and 64-byte alignment test). It runs the widest class's main-part and
// remainder splits, steps, lane folding and alignment choices here; only the 512-bit instructions
// themselves are left out. An aligned access to an address that is not 64-byte aligned traps, as
// the real instruction would fault. Compiled with -mavx2 -mfma (tests/vector/CMakeLists.txt).

#include "tests/vector/WideEmulationKernels.h"

#include <cstdint>

#define KYR_ISA_NS kyr_wide_emulation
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

namespace kyr_wide_emulation
{
template <class H>
struct Twice
{
    using T = typename H::T;
    static constexpr unsigned lanes = 2 * H::lanes;
    static constexpr unsigned bytes = 2 * H::bytes;
    H lo, hi;

    template <bool Aligned>
    static void checkAlignment (const T* p)
    {
        if (Aligned && reinterpret_cast<std::uintptr_t> (p) % bytes != 0)
            __builtin_trap();
    }
    template <bool Aligned>
    static Twice load (const T* p)
    {
        checkAlignment<Aligned> (p);
        return { H::template load<Aligned> (p), H::template load<Aligned> (p + H::lanes) };
    }
    template <bool Aligned>
    void store (T* p) const
    {
        checkAlignment<Aligned> (p);
        lo.template store<Aligned> (p);
        hi.template store<Aligned> (p + H::lanes);
    }
    void storeLanes (T* p) const
    {
        lo.storeLanes (p);
        hi.storeLanes (p + H::lanes);
    }
    static Twice set1 (T s) { return { H::set1 (s), H::set1 (s) }; }
    static Twice zero() { return { H::zero(), H::zero() }; }

    friend Twice operator+ (Twice a, Twice b) { return { a.lo + b.lo, a.hi + b.hi }; }
    friend Twice operator- (Twice a, Twice b) { return { a.lo - b.lo, a.hi - b.hi }; }
    friend Twice operator* (Twice a, Twice b) { return { a.lo * b.lo, a.hi * b.hi }; }
    friend Twice operator/ (Twice a, Twice b) { return { a.lo / b.lo, a.hi / b.hi }; }
    friend Twice vmax (Twice p, Twice q) { return { vmax (p.lo, q.lo), vmax (p.hi, q.hi) }; }
    friend Twice vmin (Twice p, Twice q) { return { vmin (p.lo, q.lo), vmin (p.hi, q.hi) }; }
    friend Twice fmadd (Twice a, Twice b, Twice c) { return { fmadd (a.lo, b.lo, c.lo), fmadd (a.hi, b.hi, c.hi) }; }
    friend Twice fmsub (Twice a, Twice b, Twice c) { return { fmsub (a.lo, b.lo, c.lo), fmsub (a.hi, b.hi, c.hi) }; }
    friend Twice fnmadd (Twice a, Twice b, Twice c) { return { fnmadd (a.lo, b.lo, c.lo), fnmadd (a.hi, b.hi, c.hi) }; }
    // the 512-bit fold's steps: halves added lane by lane, then the 256-bit fold of eight
    friend void foldEight (const Twice* v, T* out)
    {
        H halves[8];
        for (int g = 0; g < 8; ++g)
            halves[g] = v[g].lo + v[g].hi;
        foldEight (halves, out);
    }
};

// KYRAVX512F's rules with emulated 512-bit vectors.
struct Isa
{
    using Float = F32x8;
    using Double = F64x4;
    using Int = I32x8;
    using WideFloat = Twice<F32x8>;
    using WideDouble = Twice<F64x4>;
    static constexpr bool fuseVector = true;
    static constexpr bool fuseScalar = true;
    static constexpr unsigned alignment = 64;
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

class KYRWideEmulation final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_wide_emulation

#include "vector/kernels/ElementwiseKernels.h"
#include "vector/kernels/FilterKernels.h"
#include "vector/kernels/LookupKernels.h"

#define KYR_KERNEL_CLASS KYRWideEmulation
#include "vector/kernels/KernelDefinitions.inc"

KYRSIMD* makeWideEmulationKernels()
{
    return new kyr_wide_emulation::KYRWideEmulation();
}
