// Linked into every test program: before main, the plug-in's FFT wisdom folder becomes the build tree's
// folder of empty wisdom files, so a processor built by a test (or a plug-in a host test loads) neither
// writes wisdom into the user's home nor starts a measuring process. A test that needs other wisdom
// sets KYR_FFT_WISDOM_DIR itself before it builds a processor.
#include <cstdlib>

namespace
{
[[maybe_unused]] const bool wisdomFolderSet = [] { return setenv ("KYR_FFT_WISDOM_DIR", KYR_TEST_FFT_WISDOM_DIR, 1) == 0; }();
} // namespace
