#include "vector/KYRSIMD.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "vector/KYRAVX.h"
#include "vector/KYRAVX2FMA.h"
#include "vector/KYRAVX512F.h"
#include "vector/KYRAVXFMA.h"
#include "vector/KYRInstructionSet.h"
#include "vector/KYRSSE41.h"

KYRSIMD::~KYRSIMD() = default;

namespace
{
template <class T>
void argSort (const T* values, int* idx, unsigned n, bool ascending)
{
    for (unsigned k = 0; k < n; ++k)
        idx[k] = int (k);
    // NaNs are placed last: a plain < on them is no strict weak ordering, and the standard sort
    // may then run past the ends of the range.
    if (ascending)
        std::sort (idx, idx + n, [values] (int a, int b) {
            const T va = values[a], vb = values[b];
            return ! std::isnan (va) && (std::isnan (vb) || va < vb);
        });
    else
        std::sort (idx, idx + n, [values] (int a, int b) {
            const T va = values[a], vb = values[b];
            return ! std::isnan (va) && (std::isnan (vb) || va > vb);
        });
}
} // namespace

void KYRSIMD::vArgSort (const double* values, int* idx, unsigned n, bool ascending) const
{
    argSort (values, idx, n, ascending);
}

void KYRSIMD::vArgSort (const float* values, int* idx, unsigned n, bool ascending) const
{
    argSort (values, idx, n, ascending);
}

KYRSIMD* KYRSIMD::create (int cpuLevel, bool hasFMA3)
{
    if (cpuLevel >= 9 && hasFMA3)
        return new kyr_avx512f::KYRAVX512F();
    if (cpuLevel >= 8 && hasFMA3)
        return new kyr_avx2fma::KYRAVX2FMA();
    if (cpuLevel >= 7 && hasFMA3)
        return new kyr_avxfma::KYRAVXFMA();
    if (cpuLevel >= 7)
        return new kyr_avx::KYRAVX();
    if (cpuLevel >= 5)
        return new kyr_sse41::KYRSSE41();
    return nullptr;
}

std::unique_ptr<KYRSIMD> vKYR_createSIMD (int cpuLevel, bool hasFMA3)
{
    std::unique_ptr<KYRSIMD> simd (KYRSIMD::create (cpuLevel, hasFMA3));
    if (simd == nullptr)
        throw std::runtime_error ("vKYR: CPU does not support SSE3");
    return simd;
}

// Built on first use rather than by a start-up initialiser: an exception escaping a global
// constructor while a host loads the plug-in would terminate the host, whereas here it reaches the
// caller (the plug-in's creation), which fails cleanly. A failed attempt leaves nothing behind, so
// the next call tries (and throws) again. The object is deleted at exit and never replaced.
KYRSIMD* vKYR_simd()
{
    static const std::unique_ptr<KYRSIMD> instance =
        vKYR_createSIMD (vKYR_instructionSetLevel(), vKYR_hasFMA3());
    return instance.get();
}
