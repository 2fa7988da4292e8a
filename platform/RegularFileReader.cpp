/*
 * Reads a regular file into memory up to a byte limit. The path is checked with stat, opened
 * without blocking and checked again through the descriptor before any byte is read. Once the
 * descriptor is open, every exit goes through closeAnd, so it is closed exactly once. A refusal
 * partway through drops the bytes gathered so far.
 */
#include "platform/RegularFileReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kyr::platform
{
namespace
{
FileReadResult refusal (FileReadStatus status, const std::filesystem::path& file, const std::string& reason)
{
    return { status, {}, file.string() + ": " + reason };
}

FileReadResult notRegular (const std::filesystem::path& file) { return refusal (FileReadStatus::notRegular, file, "not a regular file, not read"); }

FileReadResult tooLarge (const std::filesystem::path& file, std::size_t maxBytes)
{
    return refusal (FileReadStatus::tooLarge, file, "larger than " + std::to_string (maxBytes) + " bytes, not read");
}

FileReadResult unreadable (const std::filesystem::path& file, int error)
{
    return refusal (FileReadStatus::unreadable, file, std::string ("cannot be read: ") + std::strerror (error));
}
} // namespace

FileReadResult readRegularFile (const std::filesystem::path& file, std::size_t maxBytes)
{
    // The type is looked at before anything is opened: opening some devices already does something.
    struct stat info {};
    // ENOENT and ENOTDIR (a parent in the path is not a folder) give the default result, which is
    // already "missing" and carries no message. Other errors, such as EACCES, mean something may
    // be there.
    if (::stat (file.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadResult {} : unreadable (file, errno);
    if (! S_ISREG (info.st_mode))
        return notRegular (file);

    // Non-blocking, and checked again on the descriptor: the path may have been swapped for a FIFO since.
    const int fd = ::open (file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileReadResult {} : unreadable (file, errno);
    // The argument is built before this body runs, so unreadable (file, errno) reads errno before
    // close can overwrite it.
    const auto closeAnd = [fd] (FileReadResult result) {
        ::close (fd);
        return result;
    };
    if (::fstat (fd, &info) != 0)
        return closeAnd (unreadable (file, errno));
    if (! S_ISREG (info.st_mode))
        return closeAnd (notRegular (file));
    if (info.st_size < 0 || static_cast<std::uintmax_t> (info.st_size) > maxBytes)
        return closeAnd (tooLarge (file, maxBytes));

    FileReadResult result { FileReadStatus::ok, {}, {} };
    result.bytes.reserve (static_cast<std::size_t> (info.st_size));
    char buffer[1 << 16];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0)
        {
            // A signal arrived before any bytes were transferred, so the same read can simply be
            // repeated.
            if (errno == EINTR)
                continue;
            return closeAnd (unreadable (file, errno));
        }
        // Zero means end of file; a file that shrank since fstat ends here early and still counts
        // as ok.
        if (got == 0)
            break;
        // Counted while reading: a file that grows meanwhile is refused too.
        if (result.bytes.size() + static_cast<std::size_t> (got) > maxBytes)
            return closeAnd (tooLarge (file, maxBytes));
        result.bytes.append (buffer, static_cast<std::size_t> (got));
    }
    return closeAnd (std::move (result));
}
} // namespace kyr::platform
