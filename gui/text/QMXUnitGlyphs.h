#pragma once
// Unit texts ("dB", "kHz", ...) and note signs mapped to the marks of the symbols font.

#include <string>

namespace QMXUnitGlyphs
{
// Glyph set 1 or 2 picks the smaller marks (falling back to set 0 where a set has none); any other
// set is set 0. A text found nowhere comes back unchanged. The match is exact and case-sensitive.
std::string forUnit (const std::string& unitText, int glyphSet);
} // namespace QMXUnitGlyphs
