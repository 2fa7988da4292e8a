#pragma once
// KYRAVX512F: AVX2FMA's kernels, with the listed hot kernels on 512-bit AVX-512F vectors (alignment 64).
// Compiled on its own with its instruction-set flags; everything it uses lives in namespace kyr_avx512f,
// so none of its code can be picked up by a narrower class.

#include "vector/KYRSIMD.h"

namespace kyr_avx512f
{
class KYRAVX512F final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_avx512f
