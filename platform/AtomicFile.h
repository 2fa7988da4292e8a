#pragma once
// Crash-safe file replacement for the settings and preset files: the new contents go to a temporary file
// beside the target, which is synced and renamed over the target, and then the folder is synced. Until
// the rename nothing touches the target, so any earlier failure leaves it byte-identical. An advisory
// lock lets processes serialise their read-modify-write cycles on one file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kyr::platform
{
enum class AtomicWriteStep
{
    createTemporary,
    write,
    syncFile,
    closeFile,
    rename,
    syncFolder
};

struct AtomicWriteResult
{
    bool ok = false;
    // What failed, with the system's reason; empty on success.
    std::string error;
    explicit operator bool() const noexcept { return ok; }
};

class AtomicFileWriter
{
public:
    // Called before each step; returning true makes that step fail as if the system had refused it.
    // Lets tests fail every step on purpose.
    using FaultHook = std::function<bool (AtomicWriteStep)>;

    explicit AtomicFileWriter (FaultHook faults = {});

    // Replaces target's contents by bytes. On failure before the rename the target is untouched and
    // the temporary file is removed. A failed folder sync after the rename is reported too: the new
    // contents are then in place but may not survive a power cut. A target that is a symbolic link is
    // written through: the file it names gets the contents and the link stays. Temporary files that
    // killed writers left beside the file are removed first.
    AtomicWriteResult write (const std::filesystem::path& target, std::string_view bytes) const;

private:
    bool fails (AtomicWriteStep step) const { return mFaults && mFaults (step); }

    FaultHook mFaults;
};

// Convenience for the usual case without fault injection.
AtomicWriteResult writeFileAtomically (const std::filesystem::path& target, std::string_view bytes);

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. Blocks until the
// lock is free. The lock file is created when missing and left in place: deleting it would let two
// processes lock different files.
class AdvisoryFileLock
{
public:
    explicit AdvisoryFileLock (const std::filesystem::path& lockFile);
    ~AdvisoryFileLock();

    AdvisoryFileLock (const AdvisoryFileLock&) = delete;
    AdvisoryFileLock& operator= (const AdvisoryFileLock&) = delete;

    bool isLocked() const noexcept { return mFd >= 0; }

private:
    int mFd = -1;
};
} // namespace kyr::platform
