#pragma once
// What every text drawer takes: font id, the font made from it, size, colour, alignment and an optional
// outline. Copying shares the typeface.

#include "platform/canvas/QMXFont.h"
#include "platform/canvas/QMXPaint.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class QMXTextStyle
{
public:
    // Alignment: 0 left, 1 centre, 2 right. Coordinates, when given, are applied on top of the id's typeface.
    QMXTextStyle (std::int32_t fontId, float size, std::uint32_t colour, std::int32_t alignment,
                  std::uint32_t outlineColour, float outlineWidth, std::span<const kyr::canvas::QMXVariation> coordinates = {});

    // antialiased fill in the style's colour
    kyr::canvas::QMXPaint makePaint() const;
    // cap height of the font at the size, in pixels
    float getCapHeight() const { return font.getCapHeight(); }
    // advance of the text without shaping
    float measureText (std::string_view utf8) const { return font.measureText (utf8); }

    // font id, then size, then colour (unsigned), then alignment
    std::strong_ordering operator<=> (const QMXTextStyle& other) const noexcept;
    bool operator== (const QMXTextStyle& other) const noexcept { return (*this <=> other) == 0; }

    std::int32_t fontId;
    kyr::canvas::QMXFont font;
    float size;
    std::uint32_t colour;
    std::int32_t alignment;
    std::uint32_t outlineColour;
    float outlineWidth;
};
