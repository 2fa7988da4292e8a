#pragma once
// KYRSIMD: the array-kernel interface through which all array arithmetic of the system runs.
// One implementation per instruction set (KYRSSE41 .. KYRAVX512F); the process uses one object of
// them, reached through vKYR_simd() and chosen from the processor's instruction set on first use.
//
// Conventions of every operation: raw caller-owned arrays, an unsigned 32-bit count n (< 2^31),
// nothing checked, nothing allocated; an output may be the same array as an input but must not
// overlap it partly. Results are not bit-identical across the classes (vector width and fused
// multiply-add change rounding and the grouping of sums).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

// The split form of a complex array: two arrays of T.
template <typename T>
struct KYRSplitComplex
{
    T* re;
    T* im;
};

class KYRSIMD
{
public:
    // A new kernel object for the instruction-set level (see vKYR_instructionSetLevel) and the
    // FMA3 flag, owned by the caller; null when no implementation fits (level below 5).
    static KYRSIMD* create (int cpuLevel, bool hasFMA3);

    // The class's vector rules.
    virtual unsigned alignment() const = 0;
    virtual bool isAligned (const float* p) const = 0;
    virtual bool isAligned (const double* p) const = 0;
    virtual unsigned doublesPerVector() const = 0;
    virtual unsigned floatsPerVector() const = 0;
    virtual unsigned denormalFlushBits() const = 0;

    // The kernel operations.
#define KYR_SIMD_KERNEL(ret, family, name, params, args) virtual ret name params const = 0;
#include "vector/KYRSIMDKernels.inc"
#undef KYR_SIMD_KERNEL

    // idx[0..n) = the indices 0..n-1 ordered by values[idx[k]], ascending or descending, NaNs last.
    // Sorting gains nothing from vectors: one definition for every class, in an ordinary
    // translation unit (KYRSIMD.cpp), so no instruction-set-specific copy of the standard
    // library's sort can exist.
    void vArgSort (const double* values, int* idx, unsigned n, bool ascending) const;
    void vArgSort (const float* values, int* idx, unsigned n, bool ascending) const;

    // Defined in KYRSIMD.cpp, which then holds the interface's only vtable and type information:
    // an inline destructor would be emitted into every kernel class's object, compiled with that
    // class's instruction-set flags.
    virtual ~KYRSIMD();
};

// The process-wide kernel object: created on first use (thread-safe) for this processor, never
// replaced, deleted at exit. Throws std::runtime_error "vKYR: CPU does not support SSE3" when the
// processor lacks SSE4.1 (and again on every later call), so creating whatever needs it fails cleanly.
KYRSIMD* vKYR_simd();

// The kernel object for a given level and FMA3 flag, or the exception vKYR_simd() throws when there
// is none. Kept apart from vKYR_simd() so the failure path can be exercised on any machine.
std::unique_ptr<KYRSIMD> vKYR_createSIMD (int cpuLevel, bool hasFMA3);
