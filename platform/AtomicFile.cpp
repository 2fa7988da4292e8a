#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kyr::platform
{
namespace
{
AtomicWriteResult failure (const char* what, int error)
{
    return { false, std::string (what) + ": " + std::strerror (error) };
}

// Temporary files are "<target name>.tmp-<writer's process id>-...".
std::string temporaryPrefixFor (const std::filesystem::path& target) { return target.filename().string() + ".tmp-"; }

// A name beside the target that no other writer (thread or process) picks at the same time.
std::filesystem::path temporaryNameFor (const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter { 0 };
    thread_local std::minstd_rand random { std::random_device {}() };
    auto name = temporaryPrefixFor (target) + std::to_string (::getpid()) + "-" + std::to_string (counter.fetch_add (1)) + "-"
                + std::to_string (random());
    return target.parent_path() / name;
}

// Removes the temporary files beside target that writers which no longer run left behind (killed by
// the file-size limit, a crash or a power cut before they could clean up). Files of running processes
// are in use and stay; so does anything that only looks like ours.
void removeStaleTemporaries (const std::filesystem::path& target)
{
    const auto prefix = temporaryPrefixFor (target);
    std::error_code error;
    std::filesystem::directory_iterator entries (target.has_parent_path() ? target.parent_path() : ".", error);
    for (; ! error && entries != std::filesystem::directory_iterator(); entries.increment (error))
    {
        const auto name = entries->path().filename().string();
        if (name.compare (0, prefix.size(), prefix) != 0)
            continue;
        std::size_t end = prefix.size();
        long long pid = 0;
        while (end < name.size() && end - prefix.size() < 10 && name[end] >= '0' && name[end] <= '9')
            pid = pid * 10 + (name[end++] - '0');
        if (end == prefix.size() || end >= name.size() || name[end] != '-' || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill (static_cast<pid_t> (pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        if (std::filesystem::is_regular_file (std::filesystem::symlink_status (entries->path(), ignored)))
            std::filesystem::remove (entries->path(), ignored);
    }
}

// The file a write replaces: a symbolic link is followed to the file it names (which may not exist
// yet), so the link stays and its target gets the new contents. Empty after too many links.
std::filesystem::path followLinks (std::filesystem::path target, int& error)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        std::error_code ec;
        if (! std::filesystem::is_symlink (std::filesystem::symlink_status (target, ec)))
            return target;
        const auto link = std::filesystem::read_symlink (target, ec);
        if (ec)
        {
            error = ec.value();
            return {};
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    error = ELOOP;
    return {};
}
} // namespace

AtomicFileWriter::AtomicFileWriter (FaultHook faults) : mFaults (std::move (faults)) {}

AtomicWriteResult AtomicFileWriter::write (const std::filesystem::path& path, std::string_view bytes) const
{
    int linkError = 0;
    const auto target = followLinks (path, linkError);
    if (target.empty())
        return failure ("cannot follow the symbolic link", linkError);
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path (".");
    removeStaleTemporaries (target);

    // A replaced file keeps the permissions of the one it replaces.
    mode_t mode = 0644;
    struct stat existing {};
    if (::stat (target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        if (fails (AtomicWriteStep::createTemporary))
            return failure ("cannot create the temporary file", EACCES);
        temporary = temporaryNameFor (target);
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return failure ("cannot create the temporary file", errno);
    }
    if (fd < 0)
        return failure ("cannot create the temporary file", EEXIST);

    // From here every failure removes the temporary file before it reports.
    const auto abandon = [&] (const char* what, int error) {
        if (fd >= 0)
            ::close (fd);
        ::unlink (temporary.c_str());
        return failure (what, error);
    };

    if (::fchmod (fd, mode) != 0)
        return abandon ("cannot set the temporary file's permissions", errno);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0)
    {
        if (fails (AtomicWriteStep::write))
            return abandon ("cannot write the temporary file", ENOSPC);
        const auto written = ::write (fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return abandon ("cannot write the temporary file", errno);
        }
        // A short write is not an error: the rest goes out in the next round.
        data += written;
        left -= static_cast<std::size_t> (written);
    }

    if (fails (AtomicWriteStep::syncFile))
        return abandon ("cannot sync the temporary file", EIO);
    if (::fsync (fd) != 0)
        return abandon ("cannot sync the temporary file", errno);

    const bool closeFails = fails (AtomicWriteStep::closeFile);
    const int closeResult = ::close (fd);
    fd = -1;
    if (closeFails || closeResult != 0)
        return abandon ("cannot close the temporary file", closeFails ? EIO : errno);

    if (fails (AtomicWriteStep::rename))
        return abandon ("cannot replace the file", EACCES);
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return abandon ("cannot replace the file", errno);

    // The rename is only durable once the folder entry is on disk.
    if (fails (AtomicWriteStep::syncFolder))
        return failure ("replaced the file but cannot sync its folder", EIO);
    const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return failure ("replaced the file but cannot open its folder", errno);
    const int syncResult = ::fsync (folderFd);
    const int syncError = errno;
    ::close (folderFd);
    if (syncResult != 0)
        return failure ("replaced the file but cannot sync its folder", syncError);

    return { true, {} };
}

AtomicWriteResult writeFileAtomically (const std::filesystem::path& target, std::string_view bytes)
{
    return AtomicFileWriter().write (target, bytes);
}

AdvisoryFileLock::AdvisoryFileLock (const std::filesystem::path& lockFile)
{
    mFd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (mFd < 0)
        return;
    int result;
    do
        result = ::flock (mFd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        ::close (mFd);
        mFd = -1;
    }
}

AdvisoryFileLock::~AdvisoryFileLock()
{
    if (mFd >= 0)
        ::close (mFd); // closing the descriptor releases the lock
}
} // namespace kyr::platform
