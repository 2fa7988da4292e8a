#pragma once
// juce::QMXLookAndFeel: the one look and feel shared by every editor of the process and installed as
// JUCE's default; it carries the colour theme (light and dark palettes) and the UI scale.

#include "gui/core/QMXColorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace QMXThemeMode
{
enum : int
{
    light = 0,
    dark = 1,
    notSet = 2 // from construction until the editor first sets the theme
};
} // namespace QMXThemeMode

namespace juce
{
class QMXLookAndFeel : public LookAndFeel_V4
{
public:
    // a light palette; use getShared() outside tests
    QMXLookAndFeel();

    // the shared instance, built when no editor holds one and installed as JUCE's default
    static std::shared_ptr<QMXLookAndFeel> getShared();

    // JUCE's setColour for every palette pair
    void applyPaletteToJuceColours();
    // moves each colour channel towards black or white by 1 − 1 / (1 + |amount|); a positive amount
    // darkens in light mode and brightens in dark mode; 0 and NaN change nothing
    std::uint32_t adjustColour (std::uint32_t argb, float amount) const;

    QMXColorPalette& getPalette() noexcept { return mPalette; }
    const QMXColorPalette& getPalette() const noexcept { return mPalette; }

    std::atomic<int> themeMode { QMXThemeMode::light };
    std::atomic<int> uiScale { 100 };

private:
    QMXColorPalette mPalette;
};

// What the shared pointer owns; the handed-out pointer aliases its member.
struct QMXLookAndFeelWrapper
{
    QMXLookAndFeelWrapper();
    ~QMXLookAndFeelWrapper();

    QMXLookAndFeel lookAndFeel;
};
} // namespace juce
