/*
 * Maps processor capabilities to one of two kernel tables: the two-argument forms decide, and the
 * argument-free forms pass them the running processor's level and keep the answer.
 */
#include "dsp/KYRSRCKernels.h"

#include "vector/KYRInstructionSet.h"

template <>
const KYRSRCKernelTable<float>& kyrSRCKernels<float> (int instructionSetLevel, bool hasFMA3) noexcept
{
    // Level 8 without FMA still gets SSE2, because the AVX2 table is compiled with fused
    // multiply-adds.
    return instructionSetLevel >= 8 && hasFMA3 ? kyr_src_avx2::floatKernels() : kyr_src_sse2::floatKernels();
}

template <>
const KYRSRCKernelTable<double>& kyrSRCKernels<double> (int instructionSetLevel, bool hasFMA3) noexcept
{
    return instructionSetLevel >= 8 && hasFMA3 ? kyr_src_avx2::doubleKernels() : kyr_src_sse2::doubleKernels();
}

template <>
const KYRSRCKernelTable<float>& kyrSRCKernels<float>() noexcept
{
    // Looked up on the first call only; later calls reuse the reference.
    static const KYRSRCKernelTable<float>& table = kyrSRCKernels<float> (vKYR_instructionSetLevel(), vKYR_hasFMA3());
    return table;
}

template <>
const KYRSRCKernelTable<double>& kyrSRCKernels<double>() noexcept
{
    static const KYRSRCKernelTable<double>& table = kyrSRCKernels<double> (vKYR_instructionSetLevel(), vKYR_hasFMA3());
    return table;
}
