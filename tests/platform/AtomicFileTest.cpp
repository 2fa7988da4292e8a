#include "platform/AtomicFile.h"

#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kyr::platform;

namespace
{
std::size_t filesIn (const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (folder))
        ++n;
    return n;
}
} // namespace

TEST (AtomicFile, WritesNewAndReplacesExistingFiles)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "presets.json";
    ASSERT_TRUE (writeFileAtomically (target, "first").ok);
    EXPECT_EQ (TemporaryFolder::read (target), "first");

    ::chmod (target.c_str(), 0600);
    const std::string big (1 << 20, 'x');
    const auto result = writeFileAtomically (target, big);
    EXPECT_TRUE (result.ok) << result.error;
    EXPECT_EQ (TemporaryFolder::read (target), big);
    struct stat info {};
    ASSERT_EQ (::stat (target.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // Nothing but the target is left behind.
    EXPECT_EQ (filesIn (folder.path()), 1u);

    EXPECT_TRUE (writeFileAtomically (target, "").ok);
    EXPECT_EQ (TemporaryFolder::read (target), "");
}

TEST (AtomicFile, AFailureAtAnyStepBeforeTheRenameLeavesTheTargetByteIdentical)
{
    const AtomicWriteStep steps[] { AtomicWriteStep::createTemporary, AtomicWriteStep::write, AtomicWriteStep::syncFile,
                                    AtomicWriteStep::closeFile, AtomicWriteStep::rename };
    for (const auto failing : steps)
    {
        SCOPED_TRACE (static_cast<int> (failing));
        TemporaryFolder folder;
        const auto target = folder.path() / "settings.json";
        const std::string original = "{\"kept\":1}\n\x01\xff";
        TemporaryFolder::write (target, original);

        AtomicFileWriter writer ([failing] (AtomicWriteStep step) { return step == failing; });
        const auto result = writer.write (target, "replacement");
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.error.empty());
        EXPECT_EQ (TemporaryFolder::read (target), original);
        // The temporary file is gone too.
        EXPECT_EQ (filesIn (folder.path()), 1u);
    }
}

TEST (AtomicFile, AFailedFolderSyncIsReportedAfterTheNewContentsAreInPlace)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "settings.json";
    TemporaryFolder::write (target, "old");
    AtomicFileWriter writer ([] (AtomicWriteStep step) { return step == AtomicWriteStep::syncFolder; });
    const auto result = writer.write (target, "new");
    EXPECT_FALSE (result.ok);
    EXPECT_NE (result.error.find ("folder"), std::string::npos) << result.error;
    EXPECT_EQ (TemporaryFolder::read (target), "new");
}

TEST (AtomicFile, AMissingFolderIsReported)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "missing" / "settings.json";
    const auto result = writeFileAtomically (target, "x");
    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (std::filesystem::exists (target));
}
