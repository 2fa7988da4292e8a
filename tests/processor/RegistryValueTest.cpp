/*
 * Exercises QMXRegistryValue, registryKeyPath and readRegistryString against a SettingsStore
 * rooted in a temporary folder of its own, so no case sees another's values. A value object
 * reports through lastOk() how its latest access went. Each check of it must therefore follow its
 * read directly, before the next read replaces the result.
 */
#include "processor/state/QMXRegistryValue.h"

#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* name;
    // Writes the value (or nothing); then the read of each form.
    std::function<void (QMXRegistryValue&)> write;
    // A read that fails yields 0 or an empty text, so the flags are needed to tell an empty string
    // that was stored from a value that is missing.
    int expectedInt;
    bool intOk;
    std::string expectedText;
    bool textOk;
};
} // namespace

TEST (RegistryValue, ReadsBackWhatWasWrittenInItsOwnForm)
{
    // Numbers and texts don't convert into each other: "1" read as a number fails with 0. In the
    // zero byte row the explicit length 5 gets all of ab, zero, cd into the string, and the read
    // ends at the zero with "ab".
    const Case cases[] {
        { "DWORD 300", [] (QMXRegistryValue& v) { v.writeInt (300); }, 300, true, "", false },
        { "negative DWORD", [] (QMXRegistryValue& v) { v.writeInt (-5); }, -5, true, "", false },
        { "SZ \"1\" through readInt", [] (QMXRegistryValue& v) { v.writeString ("1"); }, 0, false, "1", true },
        { "empty SZ", [] (QMXRegistryValue& v) { v.writeString (""); }, 0, false, "", true },
        { "SZ with a zero byte", [] (QMXRegistryValue& v) { v.writeString (std::string ("ab\0cd", 5)); }, 0, false, "ab", true },
        { "missing value", [] (QMXRegistryValue&) {}, 0, false, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const kyr::platform::SettingsStore store (folder.path());
        QMXRegistryValue value (registryKeyPath ("6102"), "Value", store);
        // Before the first access the flag is already false.
        EXPECT_FALSE (value.lastOk());
        c.write (value);

        EXPECT_EQ (value.readInt(), c.expectedInt);
        EXPECT_EQ (value.lastOk(), c.intOk);
        EXPECT_EQ (value.readString(), c.expectedText);
        EXPECT_EQ (value.lastOk(), c.textOk);
    }
}

TEST (RegistryValue, ANumberBeyondThirtyTwoBitsReadsAsTheWrongType)
{
    TemporaryFolder folder;
    const kyr::platform::SettingsStore store (folder.path());
    const auto key = registryKeyPath ("6102");
    // Writes the file directly to store a number wider than writeInt is used for here.
    // 1099511627776 is 2 to the power of 40, whose low 32 bits are all zero, so cutting it down
    // would also give 0; only lastOk() shows that the read was refused.
    TemporaryFolder::write (store.fileFor (key), R"({"Value":1099511627776})");
    QMXRegistryValue value (key, "Value", store);
    EXPECT_EQ (value.readInt(), 0);
    EXPECT_FALSE (value.lastOk());
}

TEST (RegistryValue, KeyPathsAndRoots)
{
    EXPECT_EQ (registryKeyPath (""), "SOFTWARE\\Corvantis");
    EXPECT_EQ (registryKeyPath ("6102"), "SOFTWARE\\Corvantis\\6102");

    TemporaryFolder folder;
    const kyr::platform::SettingsStore store (folder.path());
    ASSERT_TRUE (store.writeText ("SOFTWARE\\Driver", "Version", "31.0"));
    std::string out = "unchanged";
    EXPECT_TRUE (readRegistryString ("SOFTWARE\\Driver", "Version", out, QMXRegistryRoot::currentUser, store));
    EXPECT_EQ (out, "31.0");
    // Resetting the text lets the last check prove that failed reads leave the output alone;
    // otherwise "31.0" would still be in it. The value written above is found under currentUser
    // but not under localMachine.
    out = "unchanged";
    EXPECT_FALSE (readRegistryString ("SOFTWARE\\Driver", "Version", out, QMXRegistryRoot::localMachine, store));
    EXPECT_FALSE (readRegistryString ("SOFTWARE\\Driver", "Missing", out, QMXRegistryRoot::currentUser, store));
    EXPECT_EQ (out, "unchanged");
}

TEST (RegistryValue, AFailedWriteReportsAndKeepsTheStoredValue)
{
    TemporaryFolder folder;
    const auto key = registryKeyPath ("6102");
    QMXRegistryValue good (key, "Value", kyr::platform::SettingsStore (folder.path()));
    good.writeInt (1);
    ASSERT_TRUE (good.lastOk());

    // Addresses the same folder and key as good, but its writer gets a callable returning true,
    // with which the write fails. Reading through good then shows that 1 survived.
    QMXRegistryValue failing (key, "Value",
                              kyr::platform::SettingsStore (folder.path(), kyr::platform::AtomicFileWriter ([] (auto) { return true; })));
    failing.writeInt (2);
    EXPECT_FALSE (failing.lastOk());
    EXPECT_EQ (good.readInt(), 1);
}
