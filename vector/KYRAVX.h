#pragma once
// KYRAVX: the kernels on 256-bit AVX vectors (128-bit for the integer kernels), without fused multiply-add.
// Compiled on its own with its instruction-set flags; everything it uses lives in namespace kyr_avx,
// so none of its code can be picked up by a narrower class.

#include "vector/KYRSIMD.h"

namespace kyr_avx
{
class KYRAVX final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_avx
