#pragma once
// Filter, conversion, convolution, correlation and complex kernels, generic over the class's
// vector wrappers.
//
// PLACEHOLDER: the bodies below are to be replaced by the filter kernel work. Until then every
// operation stops the process with a message, so nothing can run on a missing kernel unnoticed.

#include <complex>

#include "vector/KYRSIMD.h"
#include "vector/kernels/KernelMath.h"
#include "vector/kernels/PendingKernel.h"

namespace KYR_ISA_NS
{
template <class Isa>
struct FilterKernels
{
    template <class T>
    static void vBiquad (T*, unsigned, const T*, T*, unsigned) { kyrPendingKernel ("vBiquad"); }
    template <class T>
    static void vSplitComplex (const std::complex<T>*, T*, T*, unsigned) { kyrPendingKernel ("vSplitComplex"); }
    template <class T>
    static void vDeinterleave (const T*, T*, T*, unsigned) { kyrPendingKernel ("vDeinterleave"); }
    template <class T>
    static void vConv (const T*, int, const T*, int, T*, int, unsigned, unsigned) { kyrPendingKernel ("vConv"); }
    template <class T>
    static void vCorrelateStrided (const T*, int, const T*, unsigned, T*, unsigned)
    {
        kyrPendingKernel ("vCorrelateStrided");
    }
    template <class T>
    static void vCorrelateStrided2 (const T*, const T*, int, const T*, unsigned, T*, T*, unsigned)
    {
        kyrPendingKernel ("vCorrelateStrided2");
    }
    template <class T>
    static void vComplexAdd (const T*, const T*, const T*, const T*, T*, T*, unsigned) { kyrPendingKernel ("vComplexAdd"); }
    template <class T>
    static void vComplexMulInPlace (KYRSplitComplex<T>*, const KYRSplitComplex<T>*, unsigned)
    {
        kyrPendingKernel ("vComplexMulInPlace");
    }
    template <class T>
    static void vComplexMul (const KYRSplitComplex<T>*, const KYRSplitComplex<T>*, KYRSplitComplex<T>*, unsigned)
    {
        kyrPendingKernel ("vComplexMul");
    }
    template <class T>
    static void vInterleavedComplexMul (const T*, const T*, T*, unsigned) { kyrPendingKernel ("vInterleavedComplexMul"); }
    template <class T>
    static void vComplexMulAcc (const T*, const T*, const T*, const T*, T*, T*, unsigned)
    {
        kyrPendingKernel ("vComplexMulAcc");
    }
    template <class T>
    static void vInterleavedComplexMulAcc (const T*, const T*, T*, unsigned)
    {
        kyrPendingKernel ("vInterleavedComplexMulAcc");
    }
    template <class T>
    static void vComplexDualMulAcc (const T*, const T*, const T*, const T*, const T*, const T*, T*, T*, T*, T*, unsigned)
    {
        kyrPendingKernel ("vComplexDualMulAcc");
    }
};
} // namespace KYR_ISA_NS
