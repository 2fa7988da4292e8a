#pragma once
// Where the installed data files (factory presets, fonts, translations) are found. A plug-in looks
// beside its own library file first, so a copy installed under another prefix or DESTDIR, or moved
// with its data, finds its own files; otherwise it uses the folder fixed when the build was configured.

#include <filesystem>

namespace kyr::platform
{
// The data folder's place below an installation prefix.
inline constexpr const char* dataFolderBelowPrefix = "share/Corvantis";
// How many folders above the library file are searched: enough for a VST3 bundle
// (<prefix>/lib/vst3/<name>.vst3/Contents/<arch>-linux/<name>.so) and one level to spare.
inline constexpr int dataSearchDepth = 6;

// The shared library (or program) that holds this code; empty when the loader does not say.
std::filesystem::path ownLibraryFile();

// The first folder <ancestor>/share/Corvantis that exists, for the ancestors of libraryFile from
// its own folder upwards (at most dataSearchDepth of them), else configuredFolder.
std::filesystem::path installedDataFolderFor (const std::filesystem::path& libraryFile,
                                              const std::filesystem::path& configuredFolder);

// installedDataFolderFor (ownLibraryFile(), KYR_DATA_DIR), worked out once.
const std::filesystem::path& installedDataFolder();

// A file named by its configured place below configuredFolder, moved to the same place below
// dataFolder; a path outside configuredFolder (a test's own file, say) is kept as it is.
std::filesystem::path rebasedDataPath (const std::filesystem::path& configuredPath,
                                       const std::filesystem::path& configuredFolder,
                                       const std::filesystem::path& dataFolder);

// Where an installed data file (one of the KYR_DATA_DIR paths of the product tables) really is:
// rebasedDataPath (configuredPath, KYR_DATA_DIR, installedDataFolder()).
std::filesystem::path installedDataPath (const std::filesystem::path& configuredPath);
} // namespace kyr::platform
