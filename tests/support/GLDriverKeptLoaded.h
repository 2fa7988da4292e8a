#pragma once
// Included by every test program that opens an OpenGL context, under AddressSanitizer.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

namespace glTestSupport
{
// An OpenGL context loads Mesa's software driver (which brings LLVM) and unloads it when the context
// goes. The driver keeps a few small allocations for the life of the process; once it is unloaded,
// LeakSanitizer can no longer tell whose they are and no suppression matches them. Keeping the driver
// loaded lets the programs' "leak:swrast_dri.so" and "leak:libLLVM" suppressions recognise them.
inline const bool glDriverKeptLoaded = []
{
    bool kept = false;
    for (const char* name : { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1" })
        kept = ::dlopen (name, RTLD_LAZY | RTLD_NODELETE) != nullptr || kept;
    return kept;
}();
} // namespace glTestSupport
#endif
