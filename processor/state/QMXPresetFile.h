#pragma once
// Preset files: where the user and factory files lie, how one file is read into preset and section
// records, and how a document is written back. Files are outside input: every read is bounded in size
// and nesting, never throws and records why it stopped; every write is atomic and serialised across
// processes by an advisory lock beside the file.

#include "platform/AtomicFile.h"
#include "processor/state/QMXPreset.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QMXPresetFiles
{
inline constexpr std::uint32_t factorySource = 0;
inline constexpr std::uint32_t userSource = 1;
// Larger files are refused unread.
inline constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;
// The schema needs eight levels; the margin is for foreign keys the file may carry.
inline constexpr int maxNestingDepth = 64;
} // namespace QMXPresetFiles

// The two preset files. An empty path means the file is unavailable (no documents folder).
struct QMXPresetLocations
{
    juce::File userFile;
    juce::File factoryFile;

    // <documents>/Corvantis/KyrUserPresets.json; an empty or relative documents folder leaves the user
    // file unavailable rather than pointing at the filesystem root.
    static juce::File userFileIn (const juce::File& documentsFolder);
    // <data folder>/QNR7/QMPresets.json.
    static juce::File factoryFileIn (const juce::File& dataFolder);
    // The user's documents folder and the data folder of this installation (see InstalledData.h).
    static QMXPresetLocations standard();
};

// One entry of the controller's file list.
struct QMXPresetFileEntry
{
    std::uint32_t source = 0;
    juce::File file;
};

// What reading the files appends to.
struct QMXPresetLists
{
    std::vector<QMXPreset> presets;
    std::vector<QMXPresetSection> sections;
    std::vector<juce::String> favorites;
};

// The lock file that serialises changes of a preset file across processes.
juce::File presetLockFileFor (const juce::File& file);

// The file's bytes, "" for a missing file. Throws std::runtime_error naming the file when it is larger
// than the limit, is not a regular file (a FIFO or device is never opened for reading) or cannot be read.
std::string loadPresetText (const juce::File& file);

// The parsed document; an empty text gives null. Throws std::runtime_error naming the file, line and
// column on a parse error, and refuses nesting deeper than the limit.
nlohmann::json parsePresetDocument (const std::string& text, const juce::File& file);

// The document as written: indent 4, CRLF line ends, no byte-order mark, no final line break.
std::string presetDocumentText (const nlohmann::json& document);

// Writes the document atomically. Throws std::runtime_error naming the file and the reason; the file
// is then unchanged. The caller holds the file's lock.
void writePresetDocument (const juce::File& file, const nlohmann::json& document,
                          const kyr::platform::AtomicFileWriter& writer);

// Reads one file into lists, keeping the processor's main bus channel counts for the channel filter.
// An entry that cannot be read is skipped and the rest is listed. Never throws: returns "" when
// everything was read (or the file is missing or empty), else why reading stopped or what was skipped.
// An old file keyed "6102" is migrated and written back once; it is listed even when that write fails.
juce::String readPresetFile (const QMXPresetFileEntry& entry, int inputChannels, int outputChannels,
                             QMXPresetLists& lists, const kyr::platform::AtomicFileWriter& writer);
