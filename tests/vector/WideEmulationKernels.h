#pragma once
// The widest kernel class's generic code with emulated 512-bit vectors, for testing it on
// processors without AVX-512 (needs AVX2 and FMA3). Owned by the caller.

#include "vector/KYRSIMD.h"

KYRSIMD* makeWideEmulationKernels();
