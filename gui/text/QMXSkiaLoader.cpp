/*
 * Starts fontconfig behind a once flag, so simultaneous first callers wait and then read the same
 * result.
 */
#include "gui/text/QMXSkiaLoader.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace QMXSkiaLoader
{
bool ensureStarted()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once (once, [] { started = FcInit() == FcTrue; });
    return started;
}
} // namespace QMXSkiaLoader
