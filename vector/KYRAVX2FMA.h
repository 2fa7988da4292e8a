#pragma once
// KYRAVX2FMA: the kernels on 256-bit AVX2 vectors, fused multiply-add in vector parts and remainders.
// Compiled on its own with its instruction-set flags; everything it uses lives in namespace kyr_avx2fma,
// so none of its code can be picked up by a narrower class.

#include "vector/KYRSIMD.h"

namespace kyr_avx2fma
{
class KYRAVX2FMA final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_avx2fma
