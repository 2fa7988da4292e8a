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
