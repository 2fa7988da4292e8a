/*
 * Keeps colours in an array of atomics that runs parallel to a sorted id list, so a lookup is a
 * binary search followed by one atomic load. The id list is settled in the constructor and stays
 * as it is, which is what lets readers search it without a lock while writers change values. The
 * theme tables at the end supply id and colour pairs, either to build a palette or to overwrite
 * the values of an existing one.
 */
#include "gui/core/QMXColorPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace juce
{
QMXColorPalette::QMXColorPalette (const QMXColourPairs& pairs)
{
    ids.reserve (pairs.size());
    for (const auto& p : pairs)
        ids.push_back (p.first);
    // indexOf needs ascending ids, and std::unique removes only neighbouring duplicates, so the
    // sort has to precede both.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    colours = std::make_unique<std::atomic<std::uint32_t>[]> (ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        colours[i].store (0);
    // Runs over the pairs in their original order, which is why the last value of a repeated id
    // wins.
    setAll (pairs);
}

// Returns the shared index into ids and colours, or -1; lower_bound yields the first id not below
// the wanted one, so equality still has to be tested.
std::ptrdiff_t QMXColorPalette::indexOf (int id) const noexcept
{
    const auto it = std::lower_bound (ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id)
        return -1;
    return it - ids.begin();
}

void QMXColorPalette::set (int id, std::uint32_t argb) noexcept
{
    if (const auto i = indexOf (id); i >= 0)
        colours[static_cast<std::size_t> (i)].store (argb);
}

// Each value is stored atomically but the group is not: a reader running meanwhile can see some
// new colours beside some old ones.
void QMXColorPalette::setAll (const QMXColourPairs& pairs) noexcept
{
    for (const auto& p : pairs)
        set (p.first, p.second);
}

// The found flag tells an unknown id apart from a stored fully transparent black, since both have
// the value 0.
QMXColorPalette::Lookup QMXColorPalette::get (int id) const noexcept
{
    if (const auto i = indexOf (id); i >= 0)
        return { colours[static_cast<std::size_t> (i)].load(), true };
    return {};
}

QMXColourPairs QMXColorPalette::toPairs() const
{
    QMXColourPairs pairs;
    pairs.reserve (ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        pairs.emplace_back (ids[i], colours[i].load());
    return pairs;
}

namespace
{
std::uint32_t withAlpha (std::uint32_t rgb, std::uint8_t alpha) { return (rgb & 0xffffffu) | (std::uint32_t (alpha) << 24); }
std::uint32_t grey (float v) { return Colour (0.0f, 0.0f, v, (uint8) 255).getARGB(); }
std::uint32_t hsb (float h, float s, float b, std::uint8_t a) { return Colour (h, s, b, (uint8) a).getARGB(); }

// the accent's hue with its saturation capped, at full brightness
std::uint32_t tintOf (std::uint32_t accent, float maxSaturation)
{
    // The cap matters for the light theme: accent has a saturation of 165/210, about 0.79, and is
    // cut to 0.4, while darkAccent, also about 0.79, stays below its cap of 0.8.
    const Colour a (accent);
    return hsb (a.getHue(), std::min (maxSaturation, a.getSaturation()), 1.0f, 140);
}

constexpr std::uint32_t accent = 0xffd22d72;
constexpr std::uint32_t darkAccent = 0xffa8245b;
constexpr std::uint32_t white = 0xffffffff;
constexpr std::uint32_t black = 0xff000000;

// Moves each channel towards 255, leaving the share keep of its distance, and makes the result
// opaque. For the blue of accent, 114 with keep 0.8 gives 255 - 141 * 0.8 = 142.2, cut to 142.
std::uint32_t mixedWithWhite (std::uint32_t argb, float keep)
{
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const auto c = static_cast<float> ((argb >> shift) & 0xffu);
        out |= static_cast<std::uint32_t> (255.0f - (255.0f - c) * keep) << shift;
    }
    return out;
}
} // namespace

QMXColourPairs QMXColorPalette::buildThemeEntries (std::optional<int> mode)
{
    if (! mode.has_value())
        return {
            { 0x3000001, accent },
            { 0x3000002, 0xff7e1b45 },
            { 0x3000003, withAlpha (white, 242) },
            { 0x3000004, withAlpha (white, 191) },
            { 0x1006502, white },
            { 0x1000205, mixedWithWhite (accent, 0.8f) },
            { 0x1000206, white },
            { 0x1000201, white },
            { 0x1000202, hsb (0.5472222f, 0.67f, 0.78f, 102) },
        };

    // Both modes list the same 14 ids. Keep them matched: set ignores an id the palette lacks, so
    // an id present in one mode only could not be switched on later through setAll.
    if (*mode == 1)
        return {
            { 0x3000005, withAlpha (white, 217) },
            { 0x3000006, grey (0.05f) },
            { 0x300000b, 0xff1a1a1a },
            { 0x3000007, tintOf (darkAccent, 0.8f) },
            { 0x3000008, grey (0.225f) },
            { 0x3000009, grey (0.165f) },
            { 0x1000600, withAlpha (white, 217) },
            { 0x1000800, withAlpha (white, 217) },
            { 0x1000900, hsb (0.5972222f, 0.75f, 1.0f, 166) },
            { 0x1000700, grey (0.165f) },
            { 0x1001b00, grey (0.22f) },
            { 0x1001c00, withAlpha (white, 217) },
            { 0x1000401, withAlpha (white, 38) },
            { 0x1000400, grey (0.65f) },
        };

    return {
        { 0x3000005, withAlpha (black, 217) },
        { 0x3000006, grey (0.95f) },
        { 0x300000b, 0xfff7f7f7 },
        { 0x3000007, tintOf (accent, 0.4f) },
        { 0x3000008, grey (0.95f) },
        { 0x3000009, grey (0.95f) },
        { 0x1000600, withAlpha (black, 217) },
        { 0x1000800, withAlpha (black, 217) },
        { 0x1000900, hsb (0.5972222f, 0.8f, 1.0f, 76) },
        { 0x1000700, grey (0.95f) },
        { 0x1001b00, grey (0.95f) },
        { 0x1001c00, withAlpha (black, 217) },
        { 0x1000401, withAlpha (black, 38) },
        { 0x1000400, grey (0.45f) },
    };
}

// The base and mode ids do not overlap, so the result has 23 distinct ids, and applying the other
// mode's entries later leaves the base colours alone.
QMXColourPairs QMXColorPalette::defaultPaletteForMode (int mode)
{
    auto pairs = buildThemeEntries (std::nullopt);
    const auto modeEntries = buildThemeEntries (mode);
    pairs.insert (pairs.end(), modeEntries.begin(), modeEntries.end());
    return pairs;
}
} // namespace juce
