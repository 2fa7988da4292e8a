/*
 * Decodes UTF-8 and converts typeface units to pixels, to measure text or build its outline.
 * Measuring and outlining share the same steps: decode, look up a glyph per code point in the
 * resolved typeface, advance by its width, so their widths agree up to rounding. A
 * default-constructed font has no resolved typeface; its scales and widths are then 0 and its
 * paths empty.
 */
#include "platform/canvas/QMXFont.h"

#include <cmath>

namespace kyr::canvas
{
// Code point i occupies the bytes from offsets[i] up to offsets[i + 1]: "aé" gives offsets 0, 1,
// 3.
void QMXDecodeUtf8 (std::string_view utf8, std::vector<char32_t>& codePoints, std::vector<std::uint32_t>& offsets)
{
    codePoints.clear();
    offsets.clear();
    const auto* s = reinterpret_cast<const unsigned char*> (utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n)
    {
        offsets.push_back (static_cast<std::uint32_t> (i));
        const unsigned c = s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // Rejects a sequence cut off by the end of the text before any byte past it is read.
        bool valid = extra >= 0 && i + static_cast<std::size_t> (extra) < n;
        for (int k = 1; valid && k <= extra; ++k)
        {
            const unsigned cc = s[i + static_cast<std::size_t> (k)];
            valid = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        // Refuses overlong forms, surrogates and values beyond Unicode: C0 80 decodes to 0, below
        // the two-byte minimum 0x80. Testing valid first keeps extra = -1 from indexing the table.
        if (valid && (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (! valid)
        {
            codePoints.push_back (0xFFFD);
            // Stepping a single byte lets decoding resume at the next good character: E2 82 41
            // gives U+FFFD twice, then "A".
            ++i;
            continue;
        }
        codePoints.push_back (cp);
        i += static_cast<std::size_t> (extra) + 1;
    }
    offsets.push_back (static_cast<std::uint32_t> (n));
}

// mResolved reads the member, since the parameter has been moved from; this relies on mTypeface
// being declared first.
QMXFont::QMXFont (QMXTypefaceRef typeface, float size)
    : mTypeface (std::move (typeface)), mResolved (mTypeface != nullptr ? mTypeface : QMXTypeface::makeDefault())
{
    setSize (size);
}

void QMXFont::setSize (float size) noexcept
{
    if (std::isfinite (size) && size >= 0.0f)
        mSize = size;
}

void QMXFont::setScaleX (float scaleX) noexcept
{
    if (std::isfinite (scaleX) && scaleX > 0.0f)
        mScaleX = scaleX;
}

float QMXFont::unitScaleY() const noexcept
{
    return mResolved == nullptr ? 0.0f : mSize / static_cast<float> (mResolved->getUnitsPerEm());
}

float QMXFont::unitScaleX() const noexcept
{
    return mResolved == nullptr ? 0.0f : unitScaleY() * mScaleX * mResolved->getHorizontalScale();
}

float QMXFont::getCapHeight() const
{
    return mResolved == nullptr ? 0.0f : mResolved->getCapHeightUnits() * unitScaleY();
}

float QMXFont::measureText (std::string_view utf8) const
{
    if (mResolved == nullptr)
        return 0.0f;
    std::vector<char32_t> cps;
    std::vector<std::uint32_t> offsets;
    QMXDecodeUtf8 (utf8, cps, offsets);
    float units = 0.0f;
    for (const auto cp : cps)
    {
        std::uint32_t glyph = 0;
        mResolved->getGlyph (cp, glyph);
        units += mResolved->getAdvanceUnits (glyph);
    }
    return units * unitScaleX();
}

QMXPath QMXFont::textToPath (std::string_view utf8, float x, float y) const
{
    QMXPath path;
    if (mResolved == nullptr)
        return path;
    std::vector<char32_t> cps;
    std::vector<std::uint32_t> offsets;
    QMXDecodeUtf8 (utf8, cps, offsets);
    const float sx = unitScaleX(), sy = unitScaleY();
    for (const auto cp : cps)
    {
        std::uint32_t glyph = 0;
        mResolved->getGlyph (cp, glyph);
        // Font outlines have y pointing up and the canvas down, hence -sy: with sy 0.01 and y 50,
        // a point 700 units high lands at 43.
        path.addPath (mResolved->getGlyphPath (glyph), { sx, 0, x, 0, -sy, y });
        x += mResolved->getAdvanceUnits (glyph) * sx;
    }
    return path;
}
} // namespace kyr::canvas
