#pragma once
// A typeface: font bytes (a file read once, or a memory block used in place), a face index, variation
// coordinates and a horizontal scale. It is only a handle: the HarfBuzz font and the glyph outlines
// behind it are made per thread on first use, so any thread may shape and draw with a shared typeface.

#include "platform/canvas/QMXPath.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct hb_font_t;
struct _cairo_font_face;

namespace kyr::canvas
{
struct QMXVariation
{
    std::uint32_t axis = 0; // four-letter tag, as QMXTypeface::tag makes it
    float value = 0.0f;
    friend bool operator== (const QMXVariation&, const QMXVariation&) = default;
};

class QMXTypeface
{
public:
    static constexpr std::uint32_t tag (const char (&t)[5]) noexcept
    {
        return (std::uint32_t (std::uint8_t (t[0])) << 24) | (std::uint32_t (std::uint8_t (t[1])) << 16)
             | (std::uint32_t (std::uint8_t (t[2])) << 8) | std::uint32_t (std::uint8_t (t[3]));
    }

    // null when the file is missing, unreadable or not a font
    static std::shared_ptr<const QMXTypeface> makeFromFile (const std::string& path, unsigned faceIndex = 0);
    // wraps the block without copying it: it must outlive every typeface made from it
    static std::shared_ptr<const QMXTypeface> makeFromMemory (std::span<const std::uint8_t> bytes, unsigned faceIndex = 0);
    // one shared typeface per file and index (null when it cannot be read)
    static std::shared_ptr<const QMXTypeface> makeFromFileShared (const std::string& path, unsigned faceIndex = 0);
    // the system's default sans-serif face (fontconfig), made once
    static std::shared_ptr<const QMXTypeface> makeDefault();
    // A face that has the character, asked of fontconfig with a family and weight (cached per
    // character); null when no installed font has it.
    static std::shared_ptr<const QMXTypeface> matchCharacter (const char* family, int weight, char32_t character);

    // A clone with the coordinates as its design position. Axes the font lacks are ignored;
    // an empty list returns the typeface itself.
    static std::shared_ptr<const QMXTypeface> withVariations (const std::shared_ptr<const QMXTypeface>& typeface,
                                                              std::span<const QMXVariation> coordinates);
    // a clone whose advances and outlines are scaled horizontally
    static std::shared_ptr<const QMXTypeface> withHorizontalScale (const std::shared_ptr<const QMXTypeface>& typeface,
                                                                   float scaleX);

    bool hasAxis (std::uint32_t axisTag) const;
    const std::vector<QMXVariation>& getVariations() const noexcept { return mVariations; }
    float getHorizontalScale() const noexcept { return mScaleX; }
    unsigned getUnitsPerEm() const noexcept { return mUnitsPerEm; }
    std::uint64_t getUniqueId() const noexcept { return mUniqueId; }
    std::span<const std::uint8_t> getBytes() const noexcept { return mBytes; }
    unsigned getFaceIndex() const noexcept { return mFaceIndex; }
    // family name from the font's name table
    std::string getFamilyName() const;

    // Font-unit metrics of the current design position (not horizontally scaled).
    float getCapHeightUnits() const;
    bool getGlyph (char32_t character, std::uint32_t& glyph) const;
    float getAdvanceUnits (std::uint32_t glyph) const;

    // This thread's HarfBuzz font, scaled to font units, with the variations set.
    hb_font_t* getThreadFont() const;
    // This thread's Cairo font face (FreeType, at the variations), owned by the typeface's thread objects.
    _cairo_font_face* getThreadCairoFace() const;
    // This thread's cached outline of a glyph in font units, y up (horizontal scale not applied).
    const QMXPath& getGlyphPath (std::uint32_t glyph) const;

    struct Private;
    QMXTypeface (std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes, unsigned faceIndex);

private:
    std::shared_ptr<const void> mOwner; // keeps a file's bytes alive (null for a static memory block)
    std::span<const std::uint8_t> mBytes;
    unsigned mFaceIndex = 0;
    unsigned mUnitsPerEm = 1000;
    std::vector<QMXVariation> mVariations;
    float mScaleX = 1.0f;
    std::uint64_t mUniqueId = 0;
};

using QMXTypefaceRef = std::shared_ptr<const QMXTypeface>;
} // namespace kyr::canvas
