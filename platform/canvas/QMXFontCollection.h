#pragma once
// A private fontconfig set-up for paragraph layout: font files and memory blocks registered under
// family names of our own (with the variation coordinates each name stands for), on top of the
// system's fonts, which serve as fallback. Memory blocks are written once to a cache folder, since
// fontconfig reads fonts from files. Each thread lays out with a Pango font map of its own.

#include "platform/canvas/QMXTypeface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct _FcConfig;
struct _PangoContext;

namespace kyr::canvas
{
struct QMXFontFamilyEntry
{
    std::string familyName;
    std::string filePath;                 // a font file, or
    std::span<const std::uint8_t> memory; // a block written to the cache folder under cacheFileName
    std::string cacheFileName;
    std::vector<QMXVariation> variations;
};

class QMXFontCollection
{
public:
    // Entries whose file is missing (or whose block cannot be cached) are left out: their names fall back.
    QMXFontCollection (std::span<const QMXFontFamilyEntry> entries, const std::string& cacheFolder);
    ~QMXFontCollection();
    QMXFontCollection (const QMXFontCollection&) = delete;
    QMXFontCollection& operator= (const QMXFontCollection&) = delete;

    bool isRegistered (const std::string& familyName) const { return mVariations.count (familyName) != 0; }
    // "wght=600,slnt=0" for a registered family with coordinates, else empty
    std::string variationsFor (const std::string& familyName) const;
    // this thread's Pango context over the collection
    _PangoContext* getThreadContext() const;

private:
    _FcConfig* mConfig = nullptr;
    std::map<std::string, std::vector<QMXVariation>> mVariations;
    std::uint64_t mId;
};
} // namespace kyr::canvas
