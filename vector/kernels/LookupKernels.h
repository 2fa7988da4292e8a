#pragma once
// Lookup, polynomial, waveform and sorting kernels, generic over the class's vector wrappers.
//
// PLACEHOLDER: the bodies below are to be replaced by the lookup kernel work. Until then every
// operation stops the process with a message, so nothing can run on a missing kernel unnoticed.

#include "vector/kernels/KernelMath.h"
#include "vector/kernels/PendingKernel.h"

namespace KYR_ISA_NS
{
template <class Isa>
struct LookupKernels
{
    template <class T>
    static void vQuadInterp (const T*, const T*, T*, unsigned) { kyrPendingKernel ("vQuadInterp"); }
    template <class T>
    static void vPoly (const T*, const T*, unsigned, T*, unsigned) { kyrPendingKernel ("vPoly"); }
    template <class T>
    static void vArgSort (const T*, int*, unsigned, bool) { kyrPendingKernel ("vArgSort"); }
    template <class T>
    static void vTableLookup (const T*, T, T, const T*, unsigned, T*, unsigned) { kyrPendingKernel ("vTableLookup"); }
    template <class T>
    static void vTableLookupExtrapolated (const T*, T, T, const T*, unsigned, T*, unsigned)
    {
        kyrPendingKernel ("vTableLookupExtrapolated");
    }
    template <class T>
    static void vLowerBound (const T*, T, T*, unsigned) { kyrPendingKernel ("vLowerBound"); }
    template <class T>
    static void vSignedThreshold (const T*, T, T, T*, unsigned) { kyrPendingKernel ("vSignedThreshold"); }
    template <class T>
    static void vMinMagnitude (const T*, T, T*, unsigned) { kyrPendingKernel ("vMinMagnitude"); }
    template <class T>
    static void vTriangle (const T*, T, T, T*, unsigned) { kyrPendingKernel ("vTriangle"); }
    template <class T>
    static void vUnitTriangle (const T*, T*, unsigned) { kyrPendingKernel ("vUnitTriangle"); }
};
} // namespace KYR_ISA_NS
