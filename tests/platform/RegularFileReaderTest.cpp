/*
 * Creates files, links and FIFOs in a fresh temporary folder and checks the status, bytes and
 * error text that readRegularFile returns for them. The first test walks a table of paths under a
 * hang guard; the other two pin the size limit and a file closed by its mode. Each test owns its
 * folder, so they can run in any order.
 */
#include "platform/RegularFileReader.h"

#include "tests/platform/TemporaryFolder.h"
#include "tests/support/HangGuard.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kyr::platform;

TEST (RegularFileReader, ReadsRegularFilesAndRefusesEverythingElseWithoutBlocking)
{
    TemporaryFolder folder;
    const auto regular = folder.path() / "regular";
    // The explicit length of 4 keeps the bytes a, zero, b and 0xff; a string built from the bare
    // literal would stop at the zero byte.
    TemporaryFolder::write (regular, std::string ("a\0b\xff", 4));
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink ("regular", folder.path() / "link");
    std::filesystem::create_symlink ("nowhere", folder.path() / "dangling");
    std::filesystem::create_symlink ("fifo", folder.path() / "link-to-fifo");

    struct Case
    {
        std::filesystem::path path;
        FileReadStatus status;
    };
    const Case cases[] {
        { regular, FileReadStatus::ok },
        { folder.path() / "link", FileReadStatus::ok },
        { folder.path() / "missing", FileReadStatus::missing },
        { folder.path() / "dangling", FileReadStatus::missing },
        { folder.path() / "missing" / "below", FileReadStatus::missing },
        { folder.path(), FileReadStatus::notRegular },
        // a FIFO without a writer blocks an ordinary open for ever
        { fifo, FileReadStatus::notRegular },
        { folder.path() / "link-to-fifo", FileReadStatus::notRegular },
        // a device that never ends
        { "/dev/zero", FileReadStatus::notRegular },
    };
    // Created before the first read so that it covers the whole table: a read that blocks on the
    // FIFO would never return by itself.
    testsupport::HangGuard guard ("reading the files of the table", 10000);
    for (const auto& c : cases)
    {
        // The limit of 1024 is far above the 4 bytes of the regular file, so size decides no case
        // here.
        const auto read = readRegularFile (c.path, 1024);
        EXPECT_EQ (read.status, c.status) << c.path;
        if (c.status == FileReadStatus::ok)
            EXPECT_EQ (read.bytes, std::string ("a\0b\xff", 4));
        else
            EXPECT_TRUE (read.bytes.empty());
        // A missing file is an ordinary outcome without error text. A refused one must name the
        // path as it was asked for, so for link-to-fifo that is the link, not its target.
        if (c.status == FileReadStatus::ok || c.status == FileReadStatus::missing)
            EXPECT_TRUE (read.error.empty()) << read.error;
        else
            EXPECT_NE (read.error.find (c.path.string()), std::string::npos) << read.error;
    }
}

TEST (RegularFileReader, TheSizeLimitIsInclusive)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "f";
    TemporaryFolder::write (file, std::string (100, 'x'));
    EXPECT_EQ (readRegularFile (file, 100).bytes.size(), 100u);
    const auto tooLarge = readRegularFile (file, 99);
    EXPECT_EQ (tooLarge.status, FileReadStatus::tooLarge);
    EXPECT_TRUE (tooLarge.bytes.empty());
}

TEST (RegularFileReader, AFileThatCannotBeOpenedIsUnreadableNotMissing)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "secret";
    TemporaryFolder::write (file, "x");
    ASSERT_EQ (::chmod (file.c_str(), 0000), 0);
    // mkdtemp creates the folder with mode 0700, which would stop another user before the file is
    // reached. With 0755 the file's own mode 0000 is the one obstacle left.
    ASSERT_EQ (::chmod (folder.path().c_str(), 0755), 0);
    const auto run = testsupport::runUnprivileged ([&] { return readRegularFile (file, 1024).status == FileReadStatus::unreadable; });
    EXPECT_EQ (run, testsupport::UnprivilegedRun::yes);
}
