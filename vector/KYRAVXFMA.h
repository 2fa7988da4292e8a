#pragma once
// KYRAVXFMA: the AVX kernels with fused multiply-add in their vector parts only (remainders round twice).
// Compiled on its own with its instruction-set flags; everything it uses lives in namespace kyr_avxfma,
// so none of its code can be picked up by a narrower class.

#include "vector/KYRSIMD.h"

namespace kyr_avxfma
{
class KYRAVXFMA final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_avxfma
