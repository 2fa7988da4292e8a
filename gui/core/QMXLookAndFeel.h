#pragma once
// juce::QMXLookAndFeel: the one look and feel shared by every editor of the process and installed as
// JUCE's default; it carries the colour theme (light and dark palettes) and the UI scale, and draws JUCE's
// pop-up menu items and tooltips with the canvas, their texts laid out once in two small caches.

#include "gui/controls/QMXControl.h"
#include "gui/core/QMXColorPalette.h"
#include "gui/widgets/QMXTextCache.h"
#include "platform/canvas/QMXCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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
class QMXLookAndFeel : public LookAndFeel_V4, public QMXControl::LookAndFeelMethods
{
public:
    // a light palette; use getShared() outside tests
    QMXLookAndFeel();

    // the accent of the control's parameter for the current theme mode; an index of 62 or more throws
    // std::out_of_range (defined with the controls' colours)
    Colour getControlColour (const QMXControl& control) override;

    // the shared instance, built when no editor holds one and installed as JUCE's default
    static std::shared_ptr<QMXLookAndFeel> getShared();

    // JUCE's setColour for every palette pair
    void applyPaletteToJuceColours();
    // moves each colour channel towards black or white by 1 − 1 / (1 + |amount|); a positive amount
    // darkens in light mode and brightens in dark mode; 0 and NaN change nothing
    std::uint32_t adjustColour (std::uint32_t argb, float amount) const;

    QMXColorPalette& getPalette() noexcept { return mPalette; }
    const QMXColorPalette& getPalette() const noexcept { return mPalette; }

    // JUCE's look-and-feel operations (message thread)
    Font getTextButtonFont (TextButton& button, int buttonHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const PopupMenu::Options& options) override;
    void drawPopupMenuItemWithOptions (Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                       const PopupMenu::Item& item, const PopupMenu::Options& options) override;
    Rectangle<int> getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea) override;
    void drawTooltip (Graphics& g, const String& text, int width, int height) override;

    // the size of a menu row; a header row is bold and a little taller
    void getIdealMenuItemSize (const String& text, bool isSeparator, int& idealWidth, int& idealHeight,
                               const PopupMenu::Options& options, bool header);
    // draws a menu row into the area, which sits at the canvas origin
    void drawMenuItem (kyr::canvas::QMXCanvas& canvas, const Rectangle<int>& area, bool isHighlighted,
                       const PopupMenu::Item& item, const PopupMenu::Options& options, bool header);
    void paintTooltip (kyr::canvas::QMXCanvas& canvas, const String& text, int width, int height);
    // the symbol-font glyph (UTF-8) shown beside a menu text; empty for none and for every header
    static std::string menuIconForItem (const String& text, bool header);

    QMXTextCache& getTooltipCache() noexcept { return mTooltipCache; }
    QMXTextCache& getMenuCache() noexcept { return mMenuCache; }

    std::atomic<int> themeMode { QMXThemeMode::light };
    std::atomic<int> uiScale { 100 };

private:
    QMXTextCache mTooltipCache { 2 };
    QMXTextCache mMenuCache { 20 };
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
