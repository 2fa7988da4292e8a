/*
 * Makes the font once, in the constructor, from the id's shared typeface and any coordinates;
 * drawing and measuring then use that font. The fields are public, but changing fontId or size
 * later does not rebuild the font, so a different font or size needs a new style.
 */
#include "gui/text/QMXTextStyle.h"

#include "gui/text/QMXFonts.h"

QMXTextStyle::QMXTextStyle (std::int32_t fontIdIn, float sizeIn, std::uint32_t colourIn, std::int32_t alignmentIn,
                            std::uint32_t outlineColourIn, float outlineWidthIn, std::span<const kyr::canvas::QMXVariation> coordinates)
    : fontId (fontIdIn),
      font (QMXFonts::applyVariations (QMXFonts::typefaceForFontId (fontIdIn), coordinates), sizeIn),
      size (sizeIn),
      colour (colourIn),
      alignment (alignmentIn),
      outlineColour (outlineColourIn),
      outlineWidth (outlineWidthIn)
{
    // Without hinting the outlines keep their shape at every size, and subpixel positioning lets
    // glyphs sit at fractional positions instead of snapping to whole pixels.
    font.setEdging (kyr::canvas::QMXFontEdging::subpixelAntiAlias);
    font.setHinting (kyr::canvas::QMXFontHinting::none);
    font.setSubpixel (true);
}

kyr::canvas::QMXPaint QMXTextStyle::makePaint() const
{
    kyr::canvas::QMXPaint paint (colour);
    paint.setAntiAlias (true);
    return paint;
}

std::strong_ordering QMXTextStyle::operator<=> (const QMXTextStyle& other) const noexcept
{
    if (auto c = fontId <=> other.fontId; c != 0)
        return c;
    // sizes are finite in practice; a NaN orders as equal to keep the order strict-weak
    if (size < other.size)
        return std::strong_ordering::less;
    if (other.size < size)
        return std::strong_ordering::greater;
    if (auto c = colour <=> other.colour; c != 0)
        return c;
    // The outline and the variation coordinates take no part, so styles differing only there
    // compare equal, also through operator==.
    return alignment <=> other.alignment;
}
