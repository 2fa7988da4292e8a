/*
 * Turns data paths fixed at build time into paths for the running copy, by asking the loader for
 * this library's file, searching its ancestors and re-rooting the path there.
 */
#include "platform/InstalledData.h"

#include <dlfcn.h>

#include <system_error>

namespace kyr::platform
{
std::filesystem::path ownLibraryFile()
{
    Dl_info info {};
    // Looking up an address inside this code yields the module containing it, not the host program
    // that loaded it.
    if (dladdr (reinterpret_cast<const void*> (&ownLibraryFile), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    auto file = std::filesystem::weakly_canonical (info.dli_fname, error);
    return error ? std::filesystem::path (info.dli_fname) : file;
}

std::filesystem::path installedDataFolderFor (const std::filesystem::path& libraryFile,
                                              const std::filesystem::path& configuredFolder)
{
    if (libraryFile.is_absolute())
    {
        auto folder = libraryFile.parent_path();
        // For /usr/lib/vst3/A.vst3/Contents/x86_64-linux/A.so, level 0 tries the x86_64-linux
        // folder and level 5 tries /usr.
        for (int level = 0; level < dataSearchDepth; ++level)
        {
            // With an error code, an unreadable candidate counts as absent instead of throwing.
            std::error_code error;
            const auto candidate = folder / dataFolderBelowPrefix;
            if (std::filesystem::is_directory (candidate, error))
                return candidate;
            if (! folder.has_relative_path())
                break; // reached the root
            folder = folder.parent_path();
        }
    }
    return configuredFolder;
}

const std::filesystem::path& installedDataFolder()
{
    // Initialised once, thread-safely; a data folder created later goes unnoticed until restart.
    static const auto folder = installedDataFolderFor (ownLibraryFile(), KYR_DATA_DIR);
    return folder;
}

std::filesystem::path rebasedDataPath (const std::filesystem::path& configuredPath,
                                       const std::filesystem::path& configuredFolder,
                                       const std::filesystem::path& dataFolder)
{
    if (configuredPath.empty() || configuredFolder.empty())
        return configuredPath;
    const auto below = configuredPath.lexically_normal().lexically_relative (configuredFolder.lexically_normal());
    // An empty result means no lexical relation, such as absolute against relative; a leading ".."
    // means outside the folder.
    if (below.empty() || *below.begin() == ".." || below == ".")
        return configuredPath;
    return dataFolder / below;
}

std::filesystem::path installedDataPath (const std::filesystem::path& configuredPath)
{
    return rebasedDataPath (configuredPath, KYR_DATA_DIR, installedDataFolder());
}
} // namespace kyr::platform
