/*
 * Turns a preset file's bytes into preset and section records, and a changed document back into
 * bytes. Reading runs through readPresetFile: loadPresetText bounds the size, parsePresetDocument
 * checks the nesting before it parses, migrate gives an old document the current key, and
 * readSections appends to the caller's lists. Errors travel as exceptions and end there as a
 * status text, while a bad section or preset is only counted and passed over. Because files append
 * to the same lists, the order in which they are read is the order of the presets. A writer holds
 * the lock from its read through its write, as the migration does.
 */
#include "processor/state/QMXPresetFile.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "platform/InstalledData.h"
#include "platform/RegularFileReader.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace
{
using nlohmann::json;

std::string fileLabel (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Never returning is what lets callers end a switch case or a catch block with it and need no
// return value. The path comes first in the message, and readPresetFile looks for that prefix
// before adding its own.
[[noreturn]] void fail (const juce::File& file, const std::string& reason)
{
    throw std::runtime_error (fileLabel (file) + ": " + reason);
}

// 1-based line and column of a byte offset.
std::pair<std::size_t, std::size_t> lineAndColumn (const std::string& text, std::size_t offset)
{
    offset = std::min (offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
            ++column;
    }
    return { line, column };
}

// Refuses nesting beyond the limit before the parser builds anything. Brackets inside strings do not count.
void checkNesting (const std::string& text, const juce::File& file)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // The character after a backslash is consumed unseen, so an escaped quote does not end
            // the string and an escaped backslash does not escape the quote behind it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // With a limit of 64, the 65th bracket open at once is refused, and its own position
            // is reported.
            if (++depth > QMXPresetFiles::maxNestingDepth)
            {
                const auto [line, column] = lineAndColumn (text, i);
                fail (file, "line " + std::to_string (line) + ", column " + std::to_string (column)
                                + ": nested deeper than " + std::to_string (QMXPresetFiles::maxNestingDepth) + " levels");
            }
        }
        else if (c == '}' || c == ']')
            --depth;
    }
}

// An integer channel count; nothing for a number that no configuration can have (non-finite, beyond int).
std::optional<int> channelCount (const json& value)
{
    // Booleans count as numbers here: true is 1 and false is 0.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Tested before the integer case because the library also reports unsigned numbers as
    // integers; a value above the signed 64-bit range would turn negative if read there.
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t> (std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int> (v);
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int> (v);
    }
    if (value.is_number_float())
    {
        // The fraction is dropped, so 2.9 counts as 2. The range test must come before the cast,
        // since converting a non-finite or too large double to int is undefined.
        const double v = std::trunc (value.get<double>());
        if (! std::isfinite (v) || v < static_cast<double> (std::numeric_limits<int>::min())
            || v > static_cast<double> (std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int> (v);
    }
    throw std::runtime_error (std::string ("a \"channels\" entry is ") + value.type_name() + ", not a number");
}

// True when the preset names channel configurations and none of them is the processor's.
bool droppedByChannels (const json& preset, int inputChannels, int outputChannels)
{
    const auto channels = preset.find ("channels");
    // A missing or null list means the preset suits any configuration.
    if (channels == preset.end() || channels->is_null())
        return false;
    if (! channels->is_array())
        throw std::runtime_error ("\"channels\" is not an array");
    bool anyPair = false;
    for (const auto& element : *channels)
    {
        if (element.is_object() && element.size() == 2)
            throw std::runtime_error ("a \"channels\" entry is an object");
        // Entries that are not pairs are ignored and do not set anyPair, so a list without pairs,
        // such as an empty one, keeps the preset.
        if (! element.is_array() || element.size() != 2)
            continue;
        anyPair = true;
        const auto in = channelCount (element[0]);
        const auto out = channelCount (element[1]);
        // One match is enough, and later entries are then not looked at. On a 2 in, 2 out
        // processor [[1,1],[2,2]] is kept and [[1,1]] is dropped. A count that channelCount could
        // not represent matches nothing but still makes the entry a pair.
        if (in && out && *in == inputChannels && *out == outputChannels)
            return false;
    }
    return anyPair;
}

// Throws when the member exists but is not a string. nullIsAbsent decides whether an explicit null
// reads as empty or is such an error.
std::string optionalString (const json& object, const char* key, bool nullIsAbsent)
{
    const auto it = object.find (key);
    if (it == object.end() || (nullIsAbsent && it->is_null()))
        return {};
    return it->get<std::string>();
}

std::vector<KYRChecked<float>> readValues (const json& preset)
{
    // Entries stay unset until a usable number is found, so a caller can tell an absent value from
    // a stored zero.
    std::vector<KYRChecked<float>> values (kNumParameters);
    const auto v = preset.find ("values");
    if (v == preset.end() || ! v->is_object())
        return values;
    // Walking the members beats 62 lookups by built keys; only exact decimal indexes count ("07" does not).
    for (const auto& [key, member] : v->items())
    {
        if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] == '0') || ! member.is_number())
            continue;
        // Two characters at most keep i within 99 for digit keys: "12" gives 1, then 12. A
        // non-digit may wrap the unsigned arithmetic, but digits is then false and i is never used
        // as an index.
        unsigned i = 0;
        bool digits = true;
        for (const char c : key)
        {
            digits = digits && c >= '0' && c <= '9';
            i = i * 10 + static_cast<unsigned> (c - '0');
        }
        if (! digits || i >= static_cast<unsigned> (kNumParameters))
            continue;
        const double plain = member.get<double>();
        // Non-finite numbers and numbers beyond float count as absent, as do values the mapping
        // cannot place (logarithmic groups at or below zero).
        if (! std::isfinite (plain) || std::abs (plain) > static_cast<double> (std::numeric_limits<float>::max()))
            continue;
        // The file holds plain values, while the records hold normalised ones. The follow switch
        // below is therefore compared with 1.0 on the normalised scale.
        const float normalised = normaliseParameterValue (i, static_cast<float> (plain));
        if (std::isfinite (normalised))
            values[i] = normalised;
    }
    // A follower takes its leader's value while its switch is on.
    for (unsigned i = 0; i < static_cast<unsigned> (kNumParameters); ++i)
    {
        const auto& info = parameterInfos[i];
        if (! info.followedLeader.isValid())
            continue;
        const auto leader = info.followedLeader.get();
        const auto switchIndex = info.followSwitch;
        // The table's indexes are checked before they are used on values; an entry pointing
        // outside it leaves the follower's own value.
        if (leader < 0 || leader >= kNumParameters || switchIndex < 0 || switchIndex >= kNumParameters)
            continue;
        const auto& switchValue = values[static_cast<std::size_t> (switchIndex)];
        const auto& leaderValue = values[static_cast<std::size_t> (leader)];
        if (switchValue.isValid() && switchValue.get() == 1.0f && leaderValue.isValid())
            values[i] = leaderValue.get();
    }
    return values;
}

// One preset element of the section that will get index sectionIndex; nothing when the channel filter
// drops it. Throws on an element that cannot be read (no name, a malformed "channels").
std::optional<QMXPreset> readPreset (const json& p, const QMXPresetFileEntry& entry, std::uint32_t sectionIndex,
                                     int inputChannels, int outputChannels)
{
    QMXPreset preset;
    preset.sectionIndex = sectionIndex;
    // The name is read before the channel filter runs, so a nameless preset is reported as skipped
    // even if the filter would have dropped it.
    preset.name = juce::String::fromUTF8 (p.at ("name").get<std::string>().c_str());
    // A null note reads as empty, whereas a null uuid throws and the preset is skipped.
    preset.note = juce::String::fromUTF8 (optionalString (p, "note", true).c_str());
    preset.uuid = juce::String::fromUTF8 (optionalString (p, "uuid", false).c_str());
    preset.source = entry.source;
    if (droppedByChannels (p, inputChannels, outputChannels))
        return std::nullopt;
    preset.values = readValues (p);
    return preset;
}

// What reading a file passed over: the elements that could not be read.
struct SkippedEntries
{
    std::size_t count = 0;
    std::string first;

    void add (const std::string& where, const std::exception& e)
    {
        // Only the first reason is kept, so the status stays one short line however many entries
        // fail.
        if (count++ == 0)
            first = where + ": " + e.what();
    }
};

// An element that cannot be read (a section without a name, a preset without one, a malformed
// "channels") is skipped and reading goes on with the next one: one bad entry must not hide the
// presets after it. The element stays in the file, since every change rewrites the parsed document.
void readSections (const json& q, const QMXPresetFileEntry& entry, int inputChannels, int outputChannels,
                   QMXPresetLists& lists, SkippedEntries& skipped)
{
    const auto sections = q.find ("sections");
    if (sections == q.end())
        return;
    // Thrown outside the per-entry handlers, so it ends the reading of this file and becomes its
    // status.
    if (! sections->is_array())
        throw std::runtime_error ("\"sections\" is not an array");

    std::uint32_t sectionPosition = 0;
    for (const auto& s : *sections)
    {
        // Counts each element of the file's array, including skipped and unlisted ones, because
        // later changes find the section in the document by this position. If the first section
        // has no name, the second gets file position 1 but list index 0.
        const auto filePosition = sectionPosition++;
        const auto where = "section " + std::to_string (filePosition + 1);
        juce::String name;
        const json* presets = nullptr;
        try
        {
            name = juce::String::fromUTF8 (s.at ("section").get<std::string>().c_str());
            if (const auto found = s.find ("presets"); found != s.end())
            {
                if (! found->is_array())
                    throw std::runtime_error ("\"presets\" is not an array");
                // Points into the document, which stays unchanged while its sections are read.
                presets = &*found;
            }
        }
        catch (const std::exception& e)
        {
            skipped.add (where, e);
            continue;
        }

        // Both indexes are taken before any preset is added. sectionIndex is the place the section
        // will have if it keeps a preset; if it keeps none, the next section gets the same index.
        const auto first = static_cast<std::uint32_t> (lists.presets.size());
        const auto sectionIndex = static_cast<std::uint32_t> (lists.sections.size());
        if (presets != nullptr)
        {
            std::uint32_t position = 0;
            for (const auto& p : *presets)
            {
                // Advanced before reading, so a preset that throws or is filtered out still takes
                // up its position in the file.
                const auto presetPosition = position++;
                try
                {
                    if (auto preset = readPreset (p, entry, sectionIndex, inputChannels, outputChannels))
                    {
                        preset->fileSection = filePosition;
                        preset->filePosition = presetPosition;
                        // Added only once it is complete, so a failed element leaves no partial
                        // record behind.
                        lists.presets.push_back (std::move (*preset));
                    }
                }
                catch (const std::exception& e)
                {
                    skipped.add ("preset " + std::to_string (presetPosition + 1) + " of " + where, e);
                }
            }
        }
        // A section left without presets is not listed.
        const auto count = static_cast<std::uint32_t> (lists.presets.size()) - first;
        // The section covers the presets from first up to, but not including, first + count. With
        // 3 presets listed before and 2 kept here, it holds first 3, count 2 and end 5.
        if (count > 0)
            lists.sections.push_back ({ name, false, first, count, first + count, entry.source });
    }
}

// Migrates an old document in place; true when it was old.
bool migrate (json& document)
{
    // The current key marks a document as migrated, so a second call changes nothing.
    if (! document.is_object() || ! document.contains (productCode) || document.contains (pluginCode))
        return false;
    // Copies the content and leaves the old key in place.
    document[pluginCode] = document.at (productCode);
    return true;
}
} // namespace

juce::File QMXPresetLocations::userFileIn (const juce::File& documentsFolder)
{
    const auto folder = documentsFolder.getFullPathName();
    // The empty file returned here reads as an empty text in loadPresetText and makes
    // writePresetDocument throw.
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || documentsFolder == juce::File ("/"))
        return {};
    return documentsFolder.getChildFile ("Corvantis").getChildFile ("KyrUserPresets.json");
}

juce::File QMXPresetLocations::factoryFileIn (const juce::File& dataFolder)
{
    const auto folder = dataFolder.getFullPathName();
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return {};
    return dataFolder.getChildFile (pluginCode).getChildFile ("QMPresets.json");
}

QMXPresetLocations QMXPresetLocations::standard()
{
    return { userFileIn (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
             factoryFileIn (juce::File (juce::String (kyr::platform::installedDataFolder().string()))) };
}

juce::File presetLockFileFor (const juce::File& file)
{
    // Locking a sibling instead of the preset file itself works before the preset file exists. For
    // "a.json" the lock file is ".a.json.lock".
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

std::string loadPresetText (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};
    // Only a regular file is opened, and never in a way that blocks: a FIFO or a device at the path
    // would otherwise hold up the plug-in's constructor for ever.
    auto read = kyr::platform::readRegularFile (file.getFullPathName().toStdString(), static_cast<std::size_t> (QMXPresetFiles::maxFileBytes));
    switch (read.status)
    {
        // The move is explicit because a member of a local object is not moved from automatically
        // on return.
        case kyr::platform::FileReadStatus::ok: return std::move (read.bytes);
        case kyr::platform::FileReadStatus::missing: return {};
        case kyr::platform::FileReadStatus::tooLarge:
            fail (file, "larger than " + std::to_string (QMXPresetFiles::maxFileBytes / (1024 * 1024)) + " MiB, not read");
        case kyr::platform::FileReadStatus::notRegular: fail (file, "not a regular file, not read");
        // This case leaves the switch and throws the reader's own message; readPresetFile puts the
        // path in front if it is not there.
        case kyr::platform::FileReadStatus::unreadable: break;
    }
    throw std::runtime_error (read.error);
}

nlohmann::json parsePresetDocument (const std::string& text, const juce::File& file)
{
    // The parser would reject an empty text as an error, but here it stands for a missing or empty
    // file.
    if (text.empty())
        return {};
    checkNesting (text, file);
    try
    {
        return json::parse (text);
    }
    catch (const json::parse_error& e)
    {
        // The library counts the failing byte from 1.
        const auto [line, column] = lineAndColumn (text, e.byte > 0 ? e.byte - 1 : 0);
        fail (file, "line " + std::to_string (line) + ", column " + std::to_string (column) + ": " + e.what());
    }
}

std::string presetDocumentText (const nlohmann::json& document)
{
    // Non-ASCII text is written as UTF-8, and invalid bytes become the replacement character,
    // where the library's default would throw and block the save.
    const auto dumped = document.dump (4, ' ', false, json::error_handler_t::replace);
    std::string text;
    text.reserve (dumped.size() + dumped.size() / 16);
    for (std::size_t i = 0; i < dumped.size(); ++i)
    {
        // The library escapes line breaks inside strings, so the raw ones found here are layout
        // and can be widened to CRLF without touching any value.
        if (dumped[i] == '\n' && (i == 0 || dumped[i - 1] != '\r'))
            text += '\r';
        text += dumped[i];
    }
    return text;
}

void writePresetDocument (const juce::File& file, const nlohmann::json& document,
                          const kyr::platform::AtomicFileWriter& writer)
{
    if (file.getFullPathName().isEmpty())
        throw std::runtime_error ("no user preset folder: the documents folder is unknown");
    const auto folder = file.getParentDirectory();
    // The folder is created on the first write, so nothing appears on disk for a user who only
    // reads presets.
    if (! folder.isDirectory() && ! folder.createDirectory())
        fail (file, "its folder cannot be created");
    const auto result = writer.write (file.getFullPathName().toStdString(), presetDocumentText (document));
    if (! result)
        fail (file, "not written: " + result.error);
}

juce::String readPresetFile (const QMXPresetFileEntry& entry, int inputChannels, int outputChannels,
                             QMXPresetLists& lists, const kyr::platform::AtomicFileWriter& writer)
{
    try
    {
        auto document = parsePresetDocument (loadPresetText (entry.file), entry.file);
        if (migrate (document))
        {
            // Written back once under the lock; when the folder is read-only the migrated document is
            // still listed, and the next reading migrates it again.
            try
            {
                kyr::platform::AdvisoryFileLock lock (presetLockFileFor (entry.file).getFullPathName().toStdString());
                // Read again under the lock, since another process may have migrated or changed
                // the file after the first read. Then migrate returns false, nothing is written
                // and the newer content is used.
                auto current = parsePresetDocument (loadPresetText (entry.file), entry.file);
                if (migrate (current))
                    writePresetDocument (entry.file, current, writer);
                // Reached only when nothing threw, so after a failed lock, read or write document
                // still holds the copy migrated in memory.
                document = std::move (current);
            }
            catch (const std::exception&)
            {
            }
        }
        // A missing or empty file arrives here as null and is not an error.
        if (! document.is_object())
            return {};
        const auto q = document.find (pluginCode);
        if (q == document.end() || ! q->is_object())
            return {};
        const auto favorite = q->find ("favorite");
        // Taken before the sections, so the favorite is kept even if "sections" turns out to be
        // malformed.
        if (favorite != q->end() && favorite->is_string())
            lists.favorites.push_back (juce::String::fromUTF8 (favorite->get<std::string>().c_str()));
        SkippedEntries skipped;
        readSections (*q, entry, inputChannels, outputChannels, lists, skipped);
        if (skipped.count == 0)
            return {};
        return entry.file.getFullPathName() + ": " + juce::String (skipped.count) + (skipped.count == 1 ? " entry" : " entries")
               + " skipped, the first " + juce::String::fromUTF8 (skipped.first.c_str());
    }
    catch (const std::exception& e)
    {
        const juce::String what (juce::CharPointer_UTF8 (e.what()));
        const auto label = entry.file.getFullPathName();
        // Records appended before the exception stay in lists. The path is added only when the
        // message does not already begin with it.
        return what.startsWith (label) ? what : label + ": " + what;
    }
}
