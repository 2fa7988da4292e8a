// The data folder lookup beside a library file: the nearest <ancestor>/share/Corvantis within the
// search depth, else the configured folder.

#include "platform/InstalledData.h"
#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kyr::platform::installedDataFolderFor;

namespace
{
const fs::path configured = "/configured/share/Corvantis";
const fs::path vst3Library = "lib/vst3/Kyr Quenfel 3 R7.vst3/Contents/x86_64-linux/Kyr Quenfel 3 R7.so";
const fs::path vst2Library = "lib/vst/Kyr Quenfel 3 R7.so";
} // namespace

TEST (InstalledData, FindsTheDataFolderOfThePrefixAboveEitherLibrary)
{
    TemporaryFolder prefix;
    fs::create_directories (prefix.path() / "share/Corvantis");
    for (const auto& library : { vst3Library, vst2Library })
    {
        fs::create_directories ((prefix.path() / library).parent_path());
        EXPECT_EQ (installedDataFolderFor (prefix.path() / library, configured), prefix.path() / "share/Corvantis")
            << library;
    }
}

TEST (InstalledData, FallsBackToTheConfiguredFolder)
{
    TemporaryFolder prefix;
    fs::create_directories ((prefix.path() / vst3Library).parent_path());
    // no data folder in the prefix, a relative or empty library path, a data folder that is a file
    EXPECT_EQ (installedDataFolderFor (prefix.path() / vst3Library, configured), configured);
    EXPECT_EQ (installedDataFolderFor (vst3Library, configured), configured);
    EXPECT_EQ (installedDataFolderFor ({}, configured), configured);
    fs::create_directories (prefix.path() / "share");
    TemporaryFolder::write (prefix.path() / "share/Corvantis", "not a folder");
    EXPECT_EQ (installedDataFolderFor (prefix.path() / vst3Library, configured), configured);
}

TEST (InstalledData, NearestAncestorWinsAndTheSearchStopsAtItsDepth)
{
    TemporaryFolder root;
    // data both beside the bundle's lib folder and higher up: the nearer one is taken
    const auto prefix = root.path() / "a/b";
    fs::create_directories (prefix / "share/Corvantis");
    fs::create_directories (root.path() / "share/Corvantis");
    EXPECT_EQ (installedDataFolderFor (prefix / vst3Library, configured), prefix / "share/Corvantis");
    // a library more than the search depth below its prefix is not matched with it
    const auto deep = root.path() / "x/1/2/3/4/5/6/7/lib.so";
    fs::create_directories (root.path() / "x/share/Corvantis");
    EXPECT_EQ (installedDataFolderFor (deep, configured), configured);
}

TEST (InstalledData, ThisProgramIsItsOwnLibraryFile)
{
    const auto own = kyr::platform::ownLibraryFile();
    ASSERT_FALSE (own.empty());
    EXPECT_EQ (own.filename(), "test_platform");
}

TEST (InstalledData, RebasesOnlyPathsBelowTheConfiguredFolder)
{
    const fs::path found = "/opt/other/share/Corvantis";
    struct Case
    {
        fs::path configuredPath, expected;
    };
    const Case cases[] = {
        { configured / "v3.14.0/6102_i18n.gz", found / "v3.14.0/6102_i18n.gz" },
        { configured / ".assets/.textv.1", found / ".assets/.textv.1" },
        { "/configured/share/Corvantis/./.assets/../.assets/.text2v.1", found / ".assets/.text2v.1" },
        // a test's own file, a sibling folder that only shares the name's start, the folder itself
        { "/tmp/fonts/.textv.1", "/tmp/fonts/.textv.1" },
        { "/configured/share/CorvantisOld/.textv.1", "/configured/share/CorvantisOld/.textv.1" },
        { "/configured/share/Corvantis/../x.gz", "/configured/share/Corvantis/../x.gz" },
        { configured, configured },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kyr::platform::rebasedDataPath (c.configuredPath, configured, found), c.expected) << c.configuredPath;
}
