#include "vector/KYRInstructionSet.h"

#include <cpuid.h>
#include <cstdint>

namespace
{
struct CpuidResult
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidResult cpuid (unsigned leaf, unsigned subleaf = 0)
{
    CpuidResult r;
    if (! __get_cpuid_count (leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx))
        return {};
    return r;
}

bool bit (unsigned word, int index) { return ((word >> index) & 1u) != 0; }

// The OS-enabled register state (XCR0); only valid when OSXSAVE is set.
std::uint64_t xcr0()
{
    unsigned lo = 0, hi = 0;
    __asm__ volatile ("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t (hi) << 32) | lo;
}

int detectLevel()
{
    const unsigned maxLeaf = __get_cpuid_max (0, nullptr);
    if (maxLeaf < 1)
        return 0;
    const CpuidResult f1 = cpuid (1);
    if (! bit (f1.edx, 0)) // no x87 unit: not a usable processor
        return 0;
    if (! bit (f1.edx, 23) || ! bit (f1.edx, 15) || ! bit (f1.edx, 24) || ! bit (f1.edx, 25)) // MMX, CMOV, FXSR, SSE
        return 0;
    int level = 1;
    if (! bit (f1.edx, 26)) return level; // SSE2
    level = 2;
    if (! bit (f1.ecx, 0)) return level;  // SSE3
    level = 3;
    if (! bit (f1.ecx, 9)) return level;  // SSSE3
    level = 4;
    if (! bit (f1.ecx, 19)) return level; // SSE4.1
    level = 5;
    if (! bit (f1.ecx, 23)) return level; // POPCNT
    if (! bit (f1.ecx, 20)) return level; // SSE4.2
    level = 6;
    if (! bit (f1.ecx, 27)) return level; // OSXSAVE: xgetbv usable
    const std::uint64_t state = xcr0();
    if ((state & 0x6) != 0x6) return level; // XMM and YMM state saved by the OS
    if (! bit (f1.ecx, 28)) return level;   // AVX
    level = 7;
    if (maxLeaf < 7) return level;
    const CpuidResult f7 = cpuid (7, 0);
    if (! bit (f7.ebx, 5)) return level; // AVX2
    level = 8;
    if (! bit (f7.ebx, 16)) return level;     // AVX-512F
    if ((state & 0xE0) != 0xE0) return level; // opmask, upper ZMM halves and ZMM16-31 saved
    level = 9;
    if (! bit (f7.ebx, 31) || ! bit (f7.ebx, 30) || ! bit (f7.ebx, 17)) return level; // VL, BW, DQ
    return 10;
}
} // namespace

int vKYR_instructionSetLevel()
{
    static const int level = detectLevel();
    return level;
}

bool vKYR_hasFMA3()
{
    if (vKYR_instructionSetLevel() < 7)
        return false;
    return bit (cpuid (1).ecx, 12);
}
