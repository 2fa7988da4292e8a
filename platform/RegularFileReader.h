#pragma once
// Reading a whole file that outside hands may have placed: only a regular file is read, and what the path
// names is never opened in a way that can block (a FIFO waits for a writer, a device may never end), nor
// read past a size limit. Readers tell "missing" from "there but unreadable", so that writers never
// replace a file whose contents they could not see.

#include <cstddef>
#include <filesystem>
#include <string>

namespace kyr::platform
{
enum class FileReadStatus
{
    ok,
    missing,    // nothing at the path
    notRegular, // a folder, FIFO, device or socket
    unreadable, // there, but it cannot be opened or read (permissions, I/O error)
    tooLarge    // larger than the limit
};

struct FileReadResult
{
    FileReadStatus status = FileReadStatus::missing;
    std::string bytes;
    // The path and the reason when status is neither ok nor missing.
    std::string error;
    explicit operator bool() const noexcept { return status == FileReadStatus::ok; }
};

// The file's bytes when the path names a regular file (symbolic links followed) of at most maxBytes.
FileReadResult readRegularFile (const std::filesystem::path& file, std::size_t maxBytes);
} // namespace kyr::platform
