#pragma once
// KYRSSE41: the kernels on 128-bit SSE4.1 vectors, without fused multiply-add.
// Compiled on its own with its instruction-set flags; everything it uses lives in namespace kyr_sse41,
// so none of its code can be picked up by a narrower class.

#include "vector/KYRSIMD.h"

namespace kyr_sse41
{
class KYRSSE41 final : public KYRSIMD
{
public:
#include "vector/kernels/KernelOverrides.inc"
};
} // namespace kyr_sse41
