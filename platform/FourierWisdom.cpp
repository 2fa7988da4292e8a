#include "platform/FourierWisdom.h"

#include <fftw3.h>

#include <atomic>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace kyr::platform
{
namespace
{
// Guarded by fourierPlannerMutex().
std::string& folderOverride()
{
    static std::string folder;
    return folder;
}

std::string& lateImportFolder()
{
    static std::string folder;
    return folder;
}

std::atomic<bool> lateImportPending { false };

bool fileExists (const std::string& path)
{
    struct stat info;
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::string (value) : std::string();
}

// Both precisions; true when both files were read. Needs the planner lock.
bool importBoth (const std::string& folder)
{
    const std::string d = fourierWisdomFile (folder, true), f = fourierWisdomFile (folder, false);
    const bool doubles = fileExists (d) && fftw_import_wisdom_from_filename (d.c_str()) != 0;
    const bool floats = fileExists (f) && fftwf_import_wisdom_from_filename (f.c_str()) != 0;
    return doubles && floats;
}

// $1 folder, $2 lengths. Each file goes to a name of its own first and is renamed when complete.
// "drob": the inverse may overwrite its input, as the transforms plan it (the tool's default keeps the
// input, and the planner does not use such wisdom for a request that allows overwriting).
constexpr const char* buildScript = R"(
dir=$1; sizes=$2
mkdir -p "$dir" || exit 1
build() {
    problems=""
    for n in $sizes; do problems="$problems rof$n drob$n"; done
    tmp="$dir/.$2.$$"
    if nice -n 19 "$1" -n -m -o "$tmp" $problems; then mv -f "$tmp" "$dir/$2"; else rm -f "$tmp"; return 1; fi
}
build fftw-wisdom fftw3-double.wisdom && build fftwf-wisdom fftw3-float.wisdom
)";
} // namespace

std::mutex& fourierPlannerMutex()
{
    static std::mutex m;
    return m;
}

std::string fourierWisdomFolder()
{
    const std::string injected = environment ("KYR_FFT_WISDOM_DIR");
    if (! injected.empty())
        return injected;
    {
        std::lock_guard<std::mutex> lock (fourierPlannerMutex());
        if (! folderOverride().empty())
            return folderOverride();
    }
    const std::string cache = environment ("XDG_CACHE_HOME");
    if (! cache.empty() && cache.front() == '/') // the XDG rule: a relative value is ignored
        return cache + "/Corvantis";
    return environment ("HOME") + "/.cache/Corvantis";
}

void setFourierWisdomFolder (const std::string& folder)
{
    std::lock_guard<std::mutex> lock (fourierPlannerMutex());
    folderOverride() = folder;
}

std::string fourierWisdomFile (const std::string& folder, bool doublePrecision)
{
    return folder + (doublePrecision ? "/fftw3-double.wisdom" : "/fftw3-float.wisdom");
}

std::vector<unsigned> fourierWisdomSizes()
{
    std::vector<unsigned> sizes;
    for (unsigned n = 64; n <= 32768; n *= 2)
        sizes.push_back (n);
    // the sample-rate converter's filter banks also use three times a power of two
    for (unsigned n = 192; n <= 12288; n *= 2)
        sizes.push_back (n);
    return sizes;
}

bool buildFourierWisdom (const std::string& folder, const std::vector<unsigned>& sizes, bool detached)
{
    std::string lengths;
    for (unsigned n : sizes)
        lengths += std::to_string (n) + " ";
    // Detached: the shell starts the build in the background and exits at once; the build is then
    // nobody's child here, so nothing has to wait for it.
    const std::string script = detached ? "(" + std::string (buildScript) + ") </dev/null >/dev/null 2>&1 &"
                                        : std::string (buildScript);
    std::string args[] = { "sh", "-c", script, "kyr-fft-wisdom", folder, lengths };
    char* argv[] = { args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                     nullptr };
    pid_t pid = 0;
    if (::posix_spawn (&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return false;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

FourierWisdomState loadFourierWisdom (const std::string& folder, bool spawnWhenMissing,
                                      const std::vector<unsigned>& sizes)
{
    bool imported = false;
    {
        std::lock_guard<std::mutex> lock (fourierPlannerMutex());
        imported = importBoth (folder);
        lateImportFolder() = folder;
        lateImportPending = ! imported;
    }
    if (imported)
        return FourierWisdomState::Imported;
    // measuring happens in another process, and never under the planner lock
    if (spawnWhenMissing && buildFourierWisdom (folder, sizes, true))
        return FourierWisdomState::BuildStarted;
    return FourierWisdomState::Failed;
}

FourierWisdomState startFourierWisdom()
{
    static const FourierWisdomState state = loadFourierWisdom (fourierWisdomFolder(), true);
    return state;
}

void forgetFourierWisdom()
{
    std::lock_guard<std::mutex> lock (fourierPlannerMutex());
    fftw_forget_wisdom();
    fftwf_forget_wisdom();
    lateImportPending = false;
}

void importLateFourierWisdom() noexcept
{
    if (! lateImportPending)
        return;
    try
    {
        const std::string& folder = lateImportFolder();
        if (fileExists (fourierWisdomFile (folder, true)) && fileExists (fourierWisdomFile (folder, false)))
            lateImportPending = ! importBoth (folder);
    }
    catch (...)
    {
        // a failed look keeps the estimate plans
    }
}
} // namespace kyr::platform
