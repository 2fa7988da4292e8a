#pragma once
// One-shot text drawing in the symbols font (id 3): plain glyphs without shaping, or shaped text drawn as
// a path scaled about its centre. Meant for rarely drawn text: both do their work on every call.

#include "platform/canvas/QMXCanvas.h"

#include <cstdint>
#include <string_view>

namespace QMXSkia
{
// Centred horizontally by the measured width, baseline at the centre plus half the cap height;
// returns (0, -cap height, measured width, 0).
kyr::canvas::QMXRect drawSimpleText (kyr::canvas::QMXCanvas& canvas, const kyr::canvas::QMXRect& rect, std::string_view utf8,
                                     float size, std::uint32_t colour);
// Centres the shaped text in the rectangle and fills its outline scaled by scale about the text's
// centre; returns the unscaled, centred text bounds.
kyr::canvas::QMXRect drawScaledText (kyr::canvas::QMXCanvas& canvas, const kyr::canvas::QMXRect& rect, std::string_view utf8,
                                     float size, std::uint32_t colour, float scale);
} // namespace QMXSkia
