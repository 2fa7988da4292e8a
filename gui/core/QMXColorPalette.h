#pragma once
// juce::QMXColorPalette: a fixed set of colour ids (sorted) with atomically changeable ARGB values,
// readable from the render thread without locks. Also builds the framework's light and dark themes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace juce
{
using QMXColourPairs = std::vector<std::pair<int, std::uint32_t>>;

class QMXColorPalette
{
public:
    struct Lookup
    {
        std::uint32_t value = 0;
        bool found = false;
    };

    // the ids of the pairs (sorted, unique) with their values; a repeated id keeps its last value
    explicit QMXColorPalette (const QMXColourPairs& pairs);
    QMXColorPalette (const QMXColorPalette&) = delete;
    QMXColorPalette& operator= (const QMXColorPalette&) = delete;

    // an id the palette was not built with changes nothing
    void set (int id, std::uint32_t argb) noexcept;
    void setAll (const QMXColourPairs& pairs) noexcept;
    Lookup get (int id) const noexcept;
    QMXColourPairs toPairs() const;
    std::size_t size() const noexcept { return ids.size(); }

    // base entries followed by the entries of the mode (0 light, 1 dark, anything else light)
    static QMXColourPairs defaultPaletteForMode (int mode);
    // the 9 base entries without a mode, else the 14 entries of the mode
    static QMXColourPairs buildThemeEntries (std::optional<int> mode);

private:
    std::ptrdiff_t indexOf (int id) const noexcept;

    std::vector<int> ids;
    std::unique_ptr<std::atomic<std::uint32_t>[]> colours;
};
} // namespace juce
