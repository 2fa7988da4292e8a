#pragma once
// Instruction-set detection with cpuid and xgetbv, numbered like VCL's levels: 0 none, 1 SSE,
// 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 with POPCNT, 7 AVX with the OS saving the 256-bit
// state, 8 AVX2, 9 AVX-512F with the OS saving the opmask and ZMM state, 10 AVX-512 BW/DQ/VL.

// The processor's level (computed once).
int vKYR_instructionSetLevel();

// The processor reports FMA3; false below level 7 (without AVX the flag is useless).
bool vKYR_hasFMA3();
