/*
 * Checks that writing a file swaps in the new contents whole or leaves the old ones untouched.
 * Each test works in its own temporary folder, reads the target back after a write and in most
 * cases lists the folder to show that no temporary file stayed behind. Failures are brought about
 * in two ways: a callback handed to AtomicFileWriter makes a chosen step fail, and a forked child
 * is killed in the middle of a write. The remaining tests cover file permissions, a missing folder
 * and symbolic links.
 */
#include "platform/AtomicFile.h"

#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kyr::platform;

namespace
{
// Counts the direct entries of the folder, subfolders included, without going into them.
std::size_t filesIn (const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (folder))
        ++n;
    return n;
}

std::vector<std::string> namesIn (const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted to be comparable with
    // a fixed list.
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

TEST (AtomicFile, WritesNewAndReplacesExistingFiles)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "presets.json";
    ASSERT_TRUE (writeFileAtomically (target, "first").ok);
    EXPECT_EQ (TemporaryFolder::read (target), "first");

    ::chmod (target.c_str(), 0600);
    // 1 << 20 is 1,048,576 bytes, long enough that contents cut short by a partial write would
    // show in the comparison.
    const std::string big (1 << 20, 'x');
    const auto result = writeFileAtomically (target, big);
    EXPECT_TRUE (result.ok) << result.error;
    EXPECT_EQ (TemporaryFolder::read (target), big);
    struct stat info {};
    ASSERT_EQ (::stat (target.c_str(), &info), 0);
    // The contents arrive in a new file renamed over the old one, so the old mode has to be
    // carried over to it. The mask 0777 strips the file type bits and leaves the permissions.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // Nothing but the target is left behind.
    EXPECT_EQ (filesIn (folder.path()), 1u);

    EXPECT_TRUE (writeFileAtomically (target, "").ok);
    EXPECT_EQ (TemporaryFolder::read (target), "");
}

TEST (AtomicFile, AFailureAtAnyStepBeforeTheRenameLeavesTheTargetByteIdentical)
{
    // The steps up to and including the rename. The folder sync is left out because it comes after
    // the rename, when the old contents are already gone; the next test covers it.
    const AtomicWriteStep steps[] { AtomicWriteStep::createTemporary, AtomicWriteStep::write, AtomicWriteStep::syncFile,
                                    AtomicWriteStep::closeFile, AtomicWriteStep::rename };
    for (const auto failing : steps)
    {
        SCOPED_TRACE (static_cast<int> (failing));
        TemporaryFolder folder;
        const auto target = folder.path() / "settings.json";
        // The control byte and the byte 0xff, which is not valid UTF-8, show that the contents are
        // kept as bytes and not as text.
        const std::string original = "{\"kept\":1}\n\x01\xff";
        TemporaryFolder::write (target, original);

        // The callback is asked at each step, and returning true makes that step fail.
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
    // A result that is not ok therefore does not prove that the old contents are still there: here
    // the rename has happened and just the sync of the folder failed.
    EXPECT_FALSE (result.ok);
    EXPECT_NE (result.error.find ("folder"), std::string::npos) << result.error;
    EXPECT_EQ (TemporaryFolder::read (target), "new");
}

TEST (AtomicFile, AMissingFolderIsReported)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "missing" / "settings.json";
    // The parent folder is not created on the way; the write fails instead.
    const auto result = writeFileAtomically (target, "x");
    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (std::filesystem::exists (target));
}

TEST (AtomicFile, ASymbolicLinkIsWrittenThroughAndStays)
{
    TemporaryFolder folder;
    std::filesystem::create_directories (folder.path() / "real");
    const auto target = folder.path() / "real" / "presets.json";
    TemporaryFolder::write (target, "old");
    ::chmod (target.c_str(), 0600);
    const auto link = folder.path() / "presets.json";
    // A relative link target is resolved from the folder that holds the link, not from the working
    // directory. The second link points to the first, so a write through it has to follow two
    // steps: second.json, presets.json, real/presets.json.
    std::filesystem::create_symlink ("real/presets.json", link);
    const auto second = folder.path() / "second.json";
    std::filesystem::create_symlink ("presets.json", second);

    for (const auto& [path, text] : { std::pair { link, "new" }, std::pair { second, "through two links" } })
    {
        const auto result = writeFileAtomically (path, text);
        ASSERT_TRUE (result.ok) << result.error;
        // Renaming onto the link's own path would put a regular file in place of the link, so the
        // path must be resolved before the write.
        EXPECT_TRUE (std::filesystem::is_symlink (path));
        EXPECT_EQ (TemporaryFolder::read (target), text);
    }
    struct stat info {};
    ASSERT_EQ (::stat (target.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // The temporary file was made beside the real file, and nothing was left anywhere.
    EXPECT_EQ (namesIn (folder.path() / "real"), std::vector<std::string> { "presets.json" });
    EXPECT_EQ (namesIn (folder.path()), (std::vector<std::string> { "presets.json", "real", "second.json" }));

    // A link to a file not there yet creates it; a loop of links is refused and stays.
    const auto dangling = folder.path() / "dangling.json";
    std::filesystem::create_symlink ("real/later.json", dangling);
    ASSERT_TRUE (writeFileAtomically (dangling, "later").ok);
    EXPECT_TRUE (std::filesystem::is_symlink (dangling));
    EXPECT_EQ (TemporaryFolder::read (folder.path() / "real" / "later.json"), "later");
    const auto loop = folder.path() / "loop.json";
    // The link points to itself, so following it never reaches a file.
    std::filesystem::create_symlink ("loop.json", loop);
    EXPECT_FALSE (writeFileAtomically (loop, "x").ok);
    EXPECT_TRUE (std::filesystem::is_symlink (loop));
}

TEST (AtomicFile, TheNextWriteClearsTemporaryFilesThatAKilledWriterLeft)
{
    TemporaryFolder folder;
    const auto target = folder.path() / "settings.json";
    TemporaryFolder::write (target, "old");

    // A writer killed by the file-size limit (SIGXFSZ) half way through its temporary file.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The limits are set in the child and leave the test process alone. Writing past 4096
        // bytes raises SIGXFSZ, which ends the process by default, and the core limit of 0 keeps a
        // core file from appearing.
        const rlimit noCore { 0, 0 }, small { 4096, 4096 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        ::setrlimit (RLIMIT_FSIZE, &small);
        // The write of 1 MiB is meant not to return. If it does, the _exit ends the child without
        // running the parent's destructors or exit handlers, and the signal check below fails.
        writeFileAtomically (target, std::string (1 << 20, 'x'));
        ::_exit (0);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist, and the file it
    // left could pass for one of a running writer.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << status;
    const auto left = namesIn (folder.path());
    ASSERT_EQ (left.size(), 2u) << "the killed writer's temporary file";
    // The shorter name settings.json sorts first, so the temporary file is at index 1. Its name is
    // made of the target's name, .tmp- and the writer's process id; rfind from position 0 tests
    // for that beginning.
    EXPECT_EQ (left[1].rfind ("settings.json.tmp-" + std::to_string (child) + "-", 0), 0u) << left[1];
    EXPECT_EQ (TemporaryFolder::read (target), "old");

    // Files of running writers (this process, process 1) and of other targets are not ours to clear.
    const std::string keep[] { "settings.json.tmp-" + std::to_string (::getpid()) + "-9-9", "settings.json.tmp-1-9-9",
                               "other.json.tmp-" + std::to_string (child) + "-9-9", "settings.json.tmp-x-9-9" };
    for (const auto& name : keep)
        TemporaryFolder::write (folder.path() / name, "someone's");

    ASSERT_TRUE (writeFileAtomically (target, "new").ok);
    EXPECT_EQ (TemporaryFolder::read (target), "new");
    // Expected are the four kept files and the target. The child's own temporary file is not among
    // them, so the comparison also proves that it was cleared.
    auto expected = std::vector<std::string> (std::begin (keep), std::end (keep));
    expected.push_back ("settings.json");
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (namesIn (folder.path()), expected);
}
