// Points the fonts at the build tree's staged font files and a cache folder of the tests, before any
// test makes a typeface.
#include "gui/text/QMXFonts.h"

namespace
{
const bool foldersSet = []
{
    QMXFonts::setFontFolder (KYR_STAGED_FONT_DIR);
    QMXFonts::setCacheFolder (KYR_TEST_CACHE_DIR);
    return true;
}();
} // namespace

// Fontconfig, FreeType, Cairo and Pango keep their process-wide caches (configs, faces, scaled fonts)
// until the process ends, and so do X11 and its connection library for programs that open a display;
// the leak checker is told not to report what they still hold at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpango\nleak:libglib\nleak:libgobject\n"
           "leak:libX11.so\nleak:libxcb.so\nleak:libLLVM\nleak:swrast_dri.so\n";
}
