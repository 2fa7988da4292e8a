#pragma once
// Stops the process when a kernel whose body has not arrived yet is called (placeholders only).

#include <cstdio>
#include <cstdlib>

#ifndef KYR_ISA_NS
#error "define KYR_ISA_NS (the kernel class's namespace) before including vector/kernels headers"
#endif

namespace KYR_ISA_NS
{
[[noreturn]] inline void kyrPendingKernel (const char* name)
{
    std::fprintf (stderr, "vKYR: kernel %s is not implemented yet\n", name);
    std::abort();
}
} // namespace KYR_ISA_NS
