#include "platform/SettingsStore.h"

#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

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
    const std::string garbage = "{\"Scale\":3,";

    // A failed write keeps the corrupt file as it was.
    const SettingsStore failing (root, AtomicFileWriter ([] (AtomicWriteStep s) { return s == AtomicWriteStep::rename; }));
    TemporaryFolder::write (failing.fileFor (key), garbage);
    EXPECT_FALSE (failing.readNumber (key, "Scale"));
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
    int found = 0;
    for (int i = 0; i < writes; ++i)
        for (const char* prefix : { "a", "b" })
            found += store.readNumber (key, prefix + std::to_string (i)) == i ? 1 : 0;
    EXPECT_EQ (found, 2 * writes);
}
