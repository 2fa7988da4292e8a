/*
 * Finds a unit text by a linear scan of a small constant table and returns the mark of the wanted
 * set, or the text itself when no row matches.
 */
#include "gui/text/QMXUnitGlyphs.h"

#include <array>

namespace QMXUnitGlyphs
{
namespace
{
// set1 and set2 may be null, but set0 must be filled in every row because forUnit falls back to it
// unchecked.
struct Entry
{
    const char* unit;
    const char* set1;
    const char* set2;
    const char* set0;
};

constexpr std::array<Entry, 11> table { {
    { "dB/Oct", "\uEB00", "\uEC00", "\uE800" },
    { "kHz", "\uEB01", "\uEC01", "\uE801" },
    { "Hz", "\uEB02", "\uEC02", "\uE802" },
    { "dB", "\uEB03", "\uEC03", "\uE803" },
    { "%", "\uEB04", "\uEC04", "\uE804" },
    { "s", "\uEB05", "\uEC05", "\uE805" },
    { "ms", "\uEB06", "\uEC06", "\uE806" },
    { "BPM", nullptr, nullptr, "\uE808" },
    { "x", nullptr, nullptr, "\uE809" },
    { "#", nullptr, nullptr, "\u266F" },
    { "b", nullptr, nullptr, "\u266D" },
} };
} // namespace

std::string forUnit (const std::string& unitText, int glyphSet)
{
    for (const auto& e : table)
        if (unitText == e.unit)
        {
            const char* mark = glyphSet == 1 ? e.set1 : glyphSet == 2 ? e.set2 : nullptr;
            return mark != nullptr ? mark : e.set0;
        }
    return unitText;
}
} // namespace QMXUnitGlyphs
