/*
 * Exercises SettingsStore on real files: how a key becomes a file name, which JSON values read
 * back, and what happens to a file that is corrupt, unreadable, a FIFO or written by two processes
 * at once. The tests write through the store, change the file or its mode behind its back, then
 * check both the store's answers and what is left on disk. A failed write is provoked through an
 * AtomicFileWriter that is told to fail at one step.
 */
#include "platform/SettingsStore.h"

#include "tests/platform/TemporaryFolder.h"
#include "tests/support/HangGuard.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kyr::platform;

namespace
{
const std::string key = "SOFTWARE\\Corvantis\\6102";
} // namespace

TEST (SettingsStore, KeyPathsMapToEscapedFilesInsideTheRoot)
{
    const SettingsStore store ("/tmp/root");
    EXPECT_EQ (store.fileFor (key), std::filesystem::path ("/tmp/root/SOFTWARE.Corvantis.6102.json"));
    // Backslashes separate the parts of a key and become dots, so a dot inside a part has to be
    // escaped: ".." turns into %2E%2E and the slash into %2F. The whole key stays one file name
    // directly under the root.
    EXPECT_EQ (store.fileFor ("..\\..\\etc/passwd"), std::filesystem::path ("/tmp/root/%2E%2E.%2E%2E.etc%2Fpasswd.json"));
    EXPECT_TRUE (store.fileFor ("").empty());
}

TEST (SettingsStore, ValuesKeepTheirFormAndOtherTypesReadAsNotFound)
{
    TemporaryFolder folder;
    const SettingsStore store (folder.path() / "Corvantis");
    EXPECT_FALSE (store.readNumber (key, "Missing"));

    ASSERT_TRUE (store.writeNumber (key, "Scale", -7));
    ASSERT_TRUE (store.writeText (key, "Name", "x"));
    EXPECT_EQ (store.readNumber (key, "Scale"), -7);
    EXPECT_EQ (store.readText (key, "Name"), "x");
    EXPECT_FALSE (store.readText (key, "Scale"));
    EXPECT_FALSE (store.readNumber (key, "Name"));

    // Writes the file directly to bring in values of other types. 1099511627776 is 2^40 and
    // 4294967295 is 2^32 - 1, both above the signed 32-bit maximum of 2147483647; they must read
    // as not found, not wrapped to a number such as -1.
    TemporaryFolder::write (store.fileFor (key), R"({"big":1099511627776,"float":1.5,"flag":true,"list":[1],"max":4294967295})");
    for (const char* name : { "big", "float", "flag", "list", "max" })
    {
        EXPECT_FALSE (store.readNumber (key, name)) << name;
        EXPECT_FALSE (store.readText (key, name)) << name;
    }
    EXPECT_FALSE (store.writeText (key, "Bad", "\xff\xfe")) << "text that is not UTF-8 is refused";
    EXPECT_FALSE (store.writeNumber ("", "Scale", 1));
}

TEST (SettingsStore, ACorruptFileReadsAsEmptyAndIsKeptAsideOnTheNextWrite)
{
    TemporaryFolder folder;
    const auto root = folder.path() / "Corvantis";
    std::filesystem::create_directories (root);
    // The JSON ends after the comma, so even the Scale entry, which looks complete, must not be
    // read.
    const std::string garbage = "{\"Scale\":3,";

    // A failed write keeps the corrupt file as it was.
    const SettingsStore failing (root, AtomicFileWriter ([] (AtomicWriteStep s) { return s == AtomicWriteStep::rename; }));
    TemporaryFolder::write (failing.fileFor (key), garbage);
    EXPECT_FALSE (failing.readNumber (key, "Scale"));
    // The predicate answers true at the rename step, which makes this write fail there, before the
    // new content takes the file's name.
    EXPECT_FALSE (failing.writeNumber (key, "Other", 1));
    EXPECT_EQ (TemporaryFolder::read (failing.fileFor (key)), garbage);

    const SettingsStore store (root);
    ASSERT_TRUE (store.writeNumber (key, "Other", 1));
    EXPECT_EQ (store.readNumber (key, "Other"), 1);
    EXPECT_FALSE (store.readNumber (key, "Scale"));
    EXPECT_EQ (TemporaryFolder::read (store.fileFor (key).string() + ".corrupt"), garbage);
}

TEST (SettingsStore, TwoProcessesWritingDifferentValuesKeepBoth)
{
    TemporaryFolder folder;
    const SettingsStore store (folder.path() / "Corvantis");
    constexpr int writes = 40;

    pid_t children[2] {};
    for (int c = 0; c < 2; ++c)
    {
        children[c] = ::fork();
        ASSERT_GE (children[c], 0);
        if (children[c] == 0)
        {
            bool ok = true;
            for (int i = 0; i < writes; ++i)
                ok = store.writeNumber (key, (c == 0 ? "a" : "b") + std::to_string (i), i) && ok;
            ::_exit (ok ? 0 : 1);
        }
    }
    for (auto child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    // A process that wrote back an older reading of the file would drop the other's values, and
    // the count would fall below 2 * 40 = 80.
    int found = 0;
    for (int i = 0; i < writes; ++i)
        for (const char* prefix : { "a", "b" })
            found += store.readNumber (key, prefix + std::to_string (i)) == i ? 1 : 0;
    EXPECT_EQ (found, 2 * writes);
}

// Another user's settings file, or one whose mode was set to 000, cannot be read: its values must not
// be replaced by a file holding only the new one.
TEST (SettingsStore, AFileThatCannotBeReadIsNeverReplaced)
{
    TemporaryFolder folder;
    const auto root = folder.path() / "Corvantis";
    const SettingsStore store (root);
    ASSERT_TRUE (store.writeNumber (key, "Scale", 3));
    ASSERT_TRUE (store.writeText (key, "Name", "mine"));
    const auto file = store.fileFor (key);
    const auto before = TemporaryFolder::read (file);
    // The child may create files in the folder and take the lock; only the settings file is closed to it.
    ASSERT_EQ (::chmod (folder.path().c_str(), 0777), 0);
    ASSERT_EQ (::chmod (root.c_str(), 0777), 0);
    ASSERT_EQ (::chmod ((file.string() + ".lock").c_str(), 0666), 0);
    ASSERT_EQ (::chmod (file.c_str(), 0000), 0);

    // The bool of the lambda comes back as yes or no: the write has to report failure, and the
    // negated read below has to find nothing.
    const auto wrote = testsupport::runUnprivileged ([&] { return store.writeNumber (key, "Other", 1); });
    EXPECT_EQ (wrote, testsupport::UnprivilegedRun::no);
    const auto readsNothing = testsupport::runUnprivileged ([&] { return ! store.readNumber (key, "Scale"); });
    EXPECT_EQ (readsNothing, testsupport::UnprivilegedRun::yes);

    EXPECT_EQ (TemporaryFolder::read (file), before);
    struct stat info {};
    ASSERT_EQ (::stat (file.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0u);
    // A count of 2 also rules out a .corrupt copy and a leftover temporary file: an unreadable
    // file is not treated as a corrupt one.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (root), std::filesystem::directory_iterator {}), 2) << "only the file and its lock";
}

TEST (SettingsStore, AFifoAtTheFileIsNeitherWaitedForNorReplaced)
{
    TemporaryFolder folder;
    const SettingsStore store (folder.path() / "Corvantis");
    // Nothing has been written through this store yet, and mkfifo does not create parent folders.
    std::filesystem::create_directories (store.root());
    const auto file = store.fileFor (key);
    ASSERT_EQ (::mkfifo (file.c_str(), 0644), 0);
    testsupport::HangGuard guard ("the settings store on a FIFO", 10000);
    EXPECT_FALSE (store.readNumber (key, "Scale"));
    EXPECT_FALSE (store.writeNumber (key, "Scale", 1));
    EXPECT_EQ (std::filesystem::status (file).type(), std::filesystem::file_type::fifo);
}
