#pragma once
// A typeface at a size: what shaping and text drawing take. An empty typeface stands for the system's
// default face.

#include "platform/canvas/QMXTypeface.h"

#include <string_view>
#include <vector>

namespace kyr::canvas
{
enum class QMXFontEdging
{
    alias,
    antiAlias,
    subpixelAntiAlias
};

enum class QMXFontHinting
{
    none,
    slight,
    normal,
    full
};

class QMXFont
{
public:
    QMXFont() = default;
    QMXFont (QMXTypefaceRef typeface, float size);

    // the typeface as given (may be empty) and the one actually used (never empty)
    const QMXTypefaceRef& getTypeface() const noexcept { return mTypeface; }
    const QMXTypefaceRef& getTypefaceOrDefault() const noexcept { return mResolved; }
    float getSize() const noexcept { return mSize; }
    // ignores a size that is not finite or is negative
    void setSize (float size) noexcept;
    float getScaleX() const noexcept { return mScaleX; }
    void setScaleX (float scaleX) noexcept;
    void setEdging (QMXFontEdging edging) noexcept { mEdging = edging; }
    QMXFontEdging getEdging() const noexcept { return mEdging; }
    void setHinting (QMXFontHinting hinting) noexcept { mHinting = hinting; }
    QMXFontHinting getHinting() const noexcept { return mHinting; }
    void setSubpixel (bool on) noexcept { mSubpixel = on; }
    bool isSubpixel() const noexcept { return mSubpixel; }

    // pixels per font unit horizontally (typeface and font scale included) and vertically
    float unitScaleX() const noexcept;
    float unitScaleY() const noexcept;
    // positive, in pixels
    float getCapHeight() const;
    // advance of the text's glyphs by the character map, no shaping (invalid UTF-8 counts as U+FFFD)
    float measureText (std::string_view utf8) const;
    // the outlines of the text's glyphs laid side by side from (x, y) on the baseline, no shaping
    QMXPath textToPath (std::string_view utf8, float x, float y) const;

    friend bool operator== (const QMXFont& a, const QMXFont& b) noexcept
    {
        return a.mTypeface == b.mTypeface && a.mSize == b.mSize && a.mScaleX == b.mScaleX;
    }

private:
    QMXTypefaceRef mTypeface;
    QMXTypefaceRef mResolved;
    float mSize = 12.0f;
    float mScaleX = 1.0f;
    QMXFontEdging mEdging = QMXFontEdging::antiAlias;
    QMXFontHinting mHinting = QMXFontHinting::normal;
    bool mSubpixel = false;
};

// Decodes UTF-8 into code points with the byte offset of each; malformed sequences become U+FFFD
// (one per bad byte). offsets gets one more entry: the text's size.
void QMXDecodeUtf8 (std::string_view utf8, std::vector<char32_t>& codePoints, std::vector<std::uint32_t>& offsets);
} // namespace kyr::canvas
