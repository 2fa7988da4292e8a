/*
 * Builds a private fontconfig configuration whose generated rules redirect registered family names
 * to specific font files, and hands out Pango contexts over it. The constructor does all the
 * registration: it adds each usable file, collects one rule per name and loads the rules at the
 * end. Contexts are created on first request, in a thread-local table keyed by collection id,
 * while the variation coordinates stay outside fontconfig and are returned as text for the caller
 * to apply.
 */
#include "platform/canvas/QMXFontCollection.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace kyr::canvas
{
namespace
{
// Ids are not reused, so a new collection at a destroyed one's address cannot pick up that one's
// context from a thread's table.
std::atomic<std::uint64_t> nextCollectionId { 1 };

// Quotes pass through unchanged, so the result suits element text but not attribute values.
std::string xmlEscape (const std::string& s)
{
    std::string out;
    for (const char c : s)
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    return out;
}

// Writes the block unless the file already holds exactly these bytes; false when it cannot be written.
bool cacheBlock (const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::error_code ec;
    // A missing file sets ec and falls through to writing; the contents are read only when the
    // sizes agree.
    if (std::filesystem::file_size (path, ec) == bytes.size() && ! ec)
    {
        std::ifstream in (path, std::ios::binary);
        std::vector<char> existing ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (std::equal (existing.begin(), existing.end(), reinterpret_cast<const char*> (bytes.data())))
            return true;
    }
    std::filesystem::create_directories (path.parent_path(), ec);
    // write beside and rename, so a concurrent reader never sees half a font
    const auto temp = path.string() + ".part";
    {
        std::ofstream out (temp, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        if (! out)
            return false;
    }
    std::filesystem::rename (temp, path, ec);
    return ! ec;
}

// Looks at the first face in the file and its first family name; empty if fontconfig cannot read
// it.
std::string familyOfFile (const std::string& path)
{
    int count = 0;
    auto* pattern = FcFreeTypeQuery (reinterpret_cast<const FcChar8*> (path.c_str()), 0, nullptr, &count);
    std::string family;
    FcChar8* name = nullptr;
    // name points into the pattern, so it is copied before the pattern is destroyed.
    if (pattern != nullptr && FcPatternGetString (pattern, FC_FAMILY, 0, &name) == FcResultMatch)
        family = reinterpret_cast<const char*> (name);
    if (pattern != nullptr)
        FcPatternDestroy (pattern);
    return family;
}

// Owns one reference to each context and releases them when the thread ends, not when a collection
// is destroyed.
struct ThreadContexts
{
    std::unordered_map<std::uint64_t, PangoContext*> contexts;
    ~ThreadContexts()
    {
        for (auto& [id, context] : contexts)
            g_object_unref (context);
    }
};

thread_local ThreadContexts threadContexts;
} // namespace

QMXFontCollection::QMXFontCollection (std::span<const QMXFontFamilyEntry> entries, const std::string& cacheFolder)
    : mId (nextCollectionId.fetch_add (1))
{
    // This configuration is separate from fontconfig's current one, so fonts and rules added here
    // do not affect other users in the process.
    mConfig = FcInitLoadConfigAndFonts();
    std::string rules = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    std::map<std::string, std::string> added; // file -> its own family name
    for (const auto& entry : entries)
    {
        std::string path = entry.filePath;
        // A memory block takes precedence over filePath; if it cannot be cached, the empty path
        // makes the entry be skipped below.
        if (! entry.memory.empty())
        {
            const auto cached = std::filesystem::path (cacheFolder) / entry.cacheFileName;
            path = cacheBlock (cached, entry.memory) ? cached.string() : std::string();
        }
        if (path.empty() || ! std::filesystem::exists (path))
            continue;
        // Several names may share a file, say with different weights: it is added and queried
        // once, yet each name gets its own rule.
        auto it = added.find (path);
        if (it == added.end())
        {
            if (! FcConfigAppFontAddFile (mConfig, reinterpret_cast<const FcChar8*> (path.c_str())))
                continue;
            it = added.emplace (path, familyOfFile (path)).first;
        }
        if (it->second.empty())
            continue;
        // A request for "Body" backed by a file of family "Foo Sans" becomes a request for "Foo
        // Sans" in that very file, so an installed font of the same family does not take its
        // place.
        rules += "<match target=\"pattern\"><test name=\"family\"><string>" + xmlEscape (entry.familyName)
               + "</string></test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>"
               + xmlEscape (it->second) + "</string></edit><edit name=\"file\" mode=\"assign\" binding=\"strong\"><string>"
               + xmlEscape (path) + "</string></edit></match>\n";
        // Reached only once a rule exists, so isRegistered stays false for names whose entries
        // were all skipped.
        mVariations[entry.familyName] = entry.variations;
    }
    rules += "</fontconfig>\n";
    FcConfigParseAndLoadFromMemory (mConfig, reinterpret_cast<const FcChar8*> (rules.c_str()), FcTrue);
}

QMXFontCollection::~QMXFontCollection()
{
    // Gives up this object's reference; the configuration lasts as long as anything else still
    // holds one.
    FcConfigDestroy (mConfig);
}

std::string QMXFontCollection::variationsFor (const std::string& familyName) const
{
    auto it = mVariations.find (familyName);
    if (it == mVariations.end())
        return {};
    std::string out;
    char buffer[64];
    for (const auto& v : it->second)
    {
        // The axis tag packs four characters, highest byte first: 0x77676874 with value 600 prints
        // "wght=600". A comma precedes every item but the first.
        std::snprintf (buffer, sizeof (buffer), "%s%c%c%c%c=%g", out.empty() ? "" : ",", char (v.axis >> 24),
                       char (v.axis >> 16), char (v.axis >> 8), char (v.axis), double (v.value));
        out += buffer;
    }
    return out;
}

PangoContext* QMXFontCollection::getThreadContext() const
{
    // A new id inserts a null slot, which marks the context as not yet created. The table keeps
    // ownership, so callers borrow the pointer and must use it on this thread.
    auto& slot = threadContexts.contexts[mId];
    if (slot == nullptr)
    {
        // Asks for the FreeType backend explicitly, because the cast below needs a
        // fontconfig-based map and the platform default may be another kind.
        auto* map = pango_cairo_font_map_new_for_font_type (CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config (PANGO_FC_FONT_MAP (map), mConfig);
        slot = pango_font_map_create_context (map);
        g_object_unref (map); // the context holds it
    }
    return slot;
}
} // namespace kyr::canvas
