/*
 * Supplies typefaces for fourteen font ids from two font files and embedded font data. One table
 * drives both routes: typefaceForFontId builds a single typeface per id on demand, and
 * getFontCollection describes twelve of the ids as named families. Results are kept once built, so
 * the font and cache folders have to be set before the first request that reads them. A mutex
 * covers the folder strings, while function-local statics and once flags keep concurrent first
 * requests from building the same result twice.
 */
#include "gui/text/QMXFonts.h"

#include "data/fonts/QMXEmbeddedFonts.h"
#include "platform/InstalledData.h"
#include "definition/QMXProductTables.h"
#include "gui/text/QMXSkiaLoader.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace QMXFonts
{
namespace
{
using kyr::canvas::QMXTypeface;

enum class Source
{
    fileA,
    fileB,
    embeddedS,
    embeddedP,
    embeddedC
};

struct IdEntry
{
    const char* name;
    Source source;
    float wght, wdth, slnt;
};

// The position in the table is the font id, and getFontCollection picks rows by these numbers, so
// reordering changes what an id means. The axis values count for fileA rows; for the other sources
// the zeros are not used.
constexpr std::array<IdEntry, 14> idTable { {
    { "QMXTextRegular", Source::fileA, 600, 90, 0 },
    { "QMXTextItalic", Source::fileA, 500, 90, -10 },
    { "QMXTextBold", Source::fileA, 800, 100, 0 },
    { "QMXSymbols", Source::embeddedS, 0, 0, 0 },
    { "QMXNumbers", Source::embeddedS, 0, 0, 0 },
    { "QMXNumbersNarrow", Source::embeddedS, 0, 0, 0 },
    { "QMXPluginSymbols", Source::embeddedP, 0, 0, 0 },
    { "QMXTextBoldNarrow", Source::fileA, 800, 60, 0 },
    { "QMXTextBoldNumbers", Source::fileA, 800, 50, 0 },
    { "QMXTextNarrowest", Source::fileA, 500, 50, -10 },
    { "QMXTextTableNumbers", Source::fileA, 550, 80, 0 },
    { "QMXSwissNumbers", Source::fileA, 700, 50, 0 },
    { "QMXCustomEmbed", Source::embeddedC, 0, 0, 0 },
    { "QMXTextVariable", Source::fileB, 0, 0, 0 },
} };

// An id out of range becomes 0, not the nearest valid one: both -1 and 14 give the first row.
int clampId (int fontId)
{
    return fontId >= 0 && fontId < static_cast<int> (idTable.size()) ? fontId : 0;
}

// Function-local, so that folders set during another unit's static initialisation are kept.
struct Folders
{
    std::mutex mutex;
    std::string fontFolder;
    std::string cacheFolder;
};

Folders& folders()
{
    static Folders f;
    return f;
}

// The data-folder entry whose file name is the given one (matched by name, not by list position), in
// the data folder of this installation.
std::string installedPathNamed (const char* fileName)
{
    for (const char* path : variableTextFontPaths)
        if (std::filesystem::path (path).filename() == fileName)
            return kyr::platform::installedDataPath (path).string();
    return {};
}

// Locks the folder mutex itself, and std::mutex is not recursive, so a caller must not hold it. A
// font folder that has been set wins over the installed path, without a check that the file is
// there.
std::string fontFilePath (const char* fileName)
{
    const auto installed = installedPathNamed (fileName);
    std::lock_guard lock (folders().mutex);
    if (folders().fontFolder.empty())
        return installed;
    return (std::filesystem::path (folders().fontFolder) / fileName).string();
}

const QMXTypefaceRef& fileA()
{
    static const QMXTypefaceRef typeface = QMXTypeface::makeFromFile (fontFilePath (".textv.1"));
    return typeface;
}

const QMXTypefaceRef& fileB()
{
    static const QMXTypefaceRef typeface = QMXTypeface::makeFromFile (fontFilePath (".text2v.1"));
    return typeface;
}

// The first call creates all three typefaces, whichever is asked for. Any source but embeddedS or
// embeddedP yields c, so the file sources have to be sorted out beforehand, as typefaceForFontId
// does.
const QMXTypefaceRef& embedded (Source source)
{
    static const QMXTypefaceRef s = QMXTypeface::makeFromMemory (kyr::fonts::fontS());
    static const QMXTypefaceRef p = QMXTypeface::makeFromMemory (kyr::fonts::fontP());
    static const QMXTypefaceRef c = QMXTypeface::makeFromMemory (kyr::fonts::fontC());
    return source == Source::embeddedS ? s : source == Source::embeddedP ? p : c;
}

std::vector<QMXVariation> coordinatesOf (float wght, float wdth, float slnt)
{
    return { { QMXTypeface::tag ("wght"), wght }, { QMXTypeface::tag ("wdth"), wdth }, { QMXTypeface::tag ("slnt"), slnt } };
}

// An empty variable counts as unset, and the system's temporary folder is the last resort. This
// composes a path and creates no folder.
std::string defaultCacheFolder()
{
    if (const char* xdg = std::getenv ("XDG_CACHE_HOME"); xdg != nullptr && *xdg != 0)
        return std::string (xdg) + "/Corvantis/fonts";
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != 0)
        return std::string (home) + "/.cache/Corvantis/fonts";
    return (std::filesystem::temp_directory_path() / "Corvantis-fonts").string();
}
} // namespace

// The reference points into a static array, so it stays valid after the call. Except for ids 10
// and 12, the same names label the entries of getFontCollection.
const std::string& familyName (int fontId)
{
    static const std::array<std::string, 14> names = []
    {
        QMXSkiaLoader::ensureStarted();
        std::array<std::string, 14> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = idTable[i].name;
        return n;
    }();
    return names[static_cast<std::size_t> (clampId (fontId))];
}

// An empty string goes back to the installed fonts. Typefaces and a collection already built keep
// the files they were made from.
void setFontFolder (const std::string& folder)
{
    std::lock_guard lock (folders().mutex);
    folders().fontFolder = folder;
}

std::string getFontFolder()
{
    std::lock_guard lock (folders().mutex);
    if (! folders().fontFolder.empty())
        return folders().fontFolder;
    // Runs with the mutex held, which works because installedPathNamed does not lock it;
    // fontFilePath in its place would deadlock.
    return std::filesystem::path (installedPathNamed (".textv.1")).parent_path().string();
}

void setCacheFolder (const std::string& folder)
{
    std::lock_guard lock (folders().mutex);
    folders().cacheFolder = folder;
}

// Gives null when the base file produced no typeface. Without a width axis, a width of 60 becomes
// a horizontal scale of 0.6; 100 needs no scaling, and 0 is passed over because it would mean a
// scale of zero.
QMXTypefaceRef loadVariableTypeface (float wght, float wdth, float slnt)
{
    const auto& base = fileA();
    if (base == nullptr)
        return nullptr;
    const auto coordinates = coordinatesOf (wght, wdth, slnt);
    auto typeface = applyVariations (base, coordinates);
    // Without a width axis the narrow instances are made narrow by scaling.
    if (! base->hasAxis (QMXTypeface::tag ("wdth")) && wdth > 0.0f && wdth != 100.0f)
        typeface = QMXTypeface::withHorizontalScale (typeface, wdth / 100.0f);
    return typeface;
}

QMXTypefaceRef applyVariations (const QMXTypefaceRef& typeface, std::span<const QMXVariation> coordinates)
{
    return QMXTypeface::withVariations (typeface, coordinates);
}

QMXTypefaceRef typefaceForFontId (int fontId)
{
    static std::array<std::once_flag, 14> once;
    static std::array<QMXTypefaceRef, 14> typefaces;
    const auto id = static_cast<std::size_t> (clampId (fontId));
    // One flag per id makes callers of the same id wait for the first one's result. A null result
    // is kept like any other and is not tried again.
    std::call_once (once[id],
                    [id]
                    {
                        const auto& entry = idTable[id];
                        switch (entry.source)
                        {
                            case Source::fileA: typefaces[id] = loadVariableTypeface (entry.wght, entry.wdth, entry.slnt); break;
                            case Source::fileB: typefaces[id] = fileB(); break;
                            default: typefaces[id] = embedded (entry.source); break;
                        }
                    });
    return typefaces[id];
}

std::shared_ptr<const kyr::canvas::QMXFontCollection> getFontCollection()
{
    static const std::shared_ptr<const kyr::canvas::QMXFontCollection> collection = []
    {
        QMXSkiaLoader::ensureStarted();
        // Copied in a block of its own so that the mutex is free again before the loop below,
        // where fontFilePath locks it.
        std::string cacheFolder;
        {
            std::lock_guard lock (folders().mutex);
            cacheFolder = folders().cacheFolder;
        }
        if (cacheFolder.empty())
            cacheFolder = defaultCacheFolder();
        std::vector<kyr::canvas::QMXFontFamilyEntry> entries;
        // ids 10 and 12 are left out: their names fall back to the system's fonts
        for (const int id : { 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 13, 11 })
        {
            const auto& e = idTable[static_cast<std::size_t> (id)];
            kyr::canvas::QMXFontFamilyEntry entry;
            entry.familyName = e.name;
            switch (e.source)
            {
                case Source::fileA:
                    entry.filePath = fontFilePath (".textv.1");
                    entry.variations = coordinatesOf (e.wght, e.wdth, e.slnt);
                    break;
                case Source::fileB: entry.filePath = fontFilePath (".text2v.1"); break;
                // Ids 3, 4 and 5 are three family names for the same embedded data, so they share
                // one cache file name.
                case Source::embeddedS:
                    entry.memory = kyr::fonts::fontS();
                    entry.cacheFileName = "KyrSymbolsS.ttf";
                    break;
                // Id 6 alone gets here, as the embeddedC row, id 12, is not in the list. Listing
                // that row would take a case of its own, or its name would be paired with fontP's
                // data.
                default:
                    entry.memory = kyr::fonts::fontP();
                    entry.cacheFileName = "KyrPluginSymbolsP.otf";
                    break;
            }
            entries.push_back (std::move (entry));
        }
        return std::make_shared<const kyr::canvas::QMXFontCollection> (entries, cacheFolder);
    }();
    return collection;
}
} // namespace QMXFonts
