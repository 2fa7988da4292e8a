#pragma once
// For test programs with windows under Xvfb: JUCE installs its X error handlers only in stand-alone
// applications. Without a window manager Xvfb rejects a few window-manager properties, and Xlib's
// default handler would end the process.

#include <dlfcn.h>

namespace kyrtest
{
inline int ignoreXError (void*, void*) { return 0; }

inline void installXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (&ignoreXError);
}
} // namespace kyrtest
