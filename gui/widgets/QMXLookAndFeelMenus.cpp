// The look and feel's pop-up menu rows and tooltips, drawn with the canvas.
#include "gui/core/QMXDrawWithSkia.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/text/QMXSkia.h"

#include <algorithm>
#include <cmath>

using namespace kyr::canvas;

namespace juce
{
namespace
{
constexpr int menuText = 0x1000600;
constexpr int menuHighlightedText = 0x1000800;
// QMXPopupMenu::CustomComponent::paint uses the same id as a literal, so the two have to change
// together.
constexpr int menuHighlight = 0x1000900;
constexpr int tooltipBackground = 0x1001b00;
constexpr int tooltipText = 0x1001c00;

std::string utf8Of (juce_wchar codePoint) { return String::charToString (codePoint).toStdString(); }

// Scales only the alpha byte and caps it at 255; the colour bytes stay as they are. Alpha 255 with
// factor 0.5 gives 127.5, which rounds to 128.
std::uint32_t withAlphaScaled (std::uint32_t argb, float factor)
{
    const auto alpha = std::min (255L, std::lround (static_cast<float> (argb >> 24) * factor));
    return (argb & 0x00ffffffu) | (static_cast<std::uint32_t> (alpha) << 24);
}

// Differs from QMXTextCache::plainStyle only in the font id, 2 instead of 0.
QMXTextStyle headerStyle (std::uint32_t colour) { return QMXTextStyle (2, 14.0f, colour, 0, 0xff111111u, 0.0f); }

// An item with id 0 counts as a submenu even when its menu is empty. An item with an id of its own
// needs at least one entry in the submenu that is not a separator.
bool hasSubMenu (const PopupMenu::Item& item)
{
    if (item.subMenu == nullptr)
        return false;
    if (item.itemID == 0)
        return true;
    for (PopupMenu::MenuItemIterator it (*item.subMenu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}
} // namespace

Font QMXLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    return Font (static_cast<float> (buttonHeight) * 0.7f);
}

void QMXLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int, int& idealWidth,
                                                           int& idealHeight, const PopupMenu::Options& options)
{
    getIdealMenuItemSize (text, isSeparator, idealWidth, idealHeight, options, false);
}

void QMXLookAndFeel::drawPopupMenuItemWithOptions (Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                                   const PopupMenu::Item& item, const PopupMenu::Options& options)
{
    const auto clip = g.getClipBounds();
    drawWithSkia (g, Rectangle<float> (0.0f, 0.0f, static_cast<float> (clip.getWidth()), static_cast<float> (clip.getHeight())),
                  [&] (QMXCanvas* canvas) { drawMenuItem (*canvas, area, isHighlighted, item, options, false); });
}

// Measures a row from its laid-out text. A text 60.5 wide and 17.2 high with no icon and a minimum
// width of 0 gives 60 + 34 = 94 by 17 + 4 = 21. With an icon, 30 is added in place of the minimum
// width, giving 124.
void QMXLookAndFeel::getIdealMenuItemSize (const String& text, bool isSeparator, int& idealWidth, int& idealHeight,
                                           const PopupMenu::Options& options, bool header)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    const auto utf8 = text.toStdString();
    // The colour is part of the cache key. Measuring in the normal text colour lets drawMenuItem
    // reuse this paragraph for an enabled, unhighlighted row without a colour of its own.
    const auto colour = mPalette.get (menuText).value;
    auto& paragraph = header ? mMenuCache.getParagraph (utf8, headerStyle (colour)) : mMenuCache.getParagraph (utf8, colour);
    idealHeight = static_cast<int> (paragraph.getHeight()) + (header ? 7 : 4);
    idealWidth = static_cast<int> (paragraph.getLongestLine()) + 34
                 + (menuIconForItem (text, header).empty() ? options.getMinimumWidth() : 30);
}

// Lays the row out from both ends, with x as the left edge of the free space and free as its
// width. For W = 200 and an ordinary item, the margins leave x = 6 and free = 188, and the tick
// column makes that 20 and 174. A submenu arrow then takes 178 to 194 and an icon beside it 162 to
// 178. Only the area's size is used, so the canvas origin must be the row's top-left.
void QMXLookAndFeel::drawMenuItem (QMXCanvas& canvas, const Rectangle<int>& area, bool isHighlighted,
                                   const PopupMenu::Item& item, const PopupMenu::Options&, bool header)
{
    const int W = area.getWidth();
    const int H = area.getHeight();
    if (item.isSeparator)
    {
        // Keeps the red, green and blue of the menu text and replaces its alpha with 38, so
        // separators follow the palette but stay faint.
        QMXPaint line ((mPalette.get (menuText).value & 0x00ffffffu) | (38u << 24));
        line.setStyle (QMXPaintStyle::stroke);
        line.setStrokeWidth (1.0f);
        canvas.drawLine (10.0f, 5.0f, static_cast<float> (W - 10), 5.0f, line);
        return;
    }

    const bool subMenu = hasSubMenu (item);
    // A colour value of 0 means the item has none of its own and the palette's text colour
    // applies. On a highlighted, enabled row the highlighted text colour overrides both.
    const auto own = item.colour.getARGB();
    const auto base = own != 0 ? own : mPalette.get (menuText).value;
    // Inset by one on each side; the clamps keep very small rows from getting a negative size.
    const auto r = Rectangle<int> (1, 1, std::max (0, W - 2), std::max (0, H - 2));
    const float top = static_cast<float> (r.getY());
    const float bottom = static_cast<float> (r.getBottom());

    std::uint32_t t;
    if (isHighlighted && item.isEnabled)
    {
        canvas.drawRect (QMXRect::makeXYWH (static_cast<float> (r.getX()), top, static_cast<float> (r.getWidth()),
                                            static_cast<float> (r.getHeight())),
                         QMXPaint (mPalette.get (menuHighlight).value));
        t = mPalette.get (menuHighlightedText).value;
    }
    else
        t = withAlphaScaled (base, item.isEnabled ? 1.0f : 0.5f);

    // The side margin shrinks on narrow rows: W = 60 gives 3 instead of 5.
    const int d = std::min (5, W / 20);
    int x = r.getX() + d;
    int free = std::max (0, r.getWidth() - 2 * d);

    // The column is reserved whether or not the item is ticked, so the texts of ticked and
    // unticked rows line up.
    const int tick = std::min (free, header ? 4 : 14);
    if (item.isTicked)
        QMXSkia::drawSimpleText (canvas, { static_cast<float> (x - 2), top, static_cast<float> (x - 2 + tick), bottom },
                                 "\xe2\x9c\x94", 16.0f, t);
    free -= tick;
    x += tick;

    if (subMenu)
    {
        const int column = std::min (free, 16);
        // Taken off before the icon is placed, so x + free becomes the arrow's left edge and the
        // icon ends there.
        free -= column;
        QMXSkia::drawSimpleText (canvas, { static_cast<float> (x + free), top, static_cast<float> (x + free + column), bottom },
                                 utf8Of (0xE238), 16.0f, t);
    }

    if (const auto icon = menuIconForItem (item.text, header); ! icon.empty())
    {
        const int column = std::min (free, subMenu ? 16 : 30);
        QMXSkia::drawSimpleText (canvas, { static_cast<float> (x + free - column), top, static_cast<float> (x + free), bottom },
                                 icon, 14.0f, withAlphaScaled (t, 0.75f));
    }

    const auto utf8 = item.text.toStdString();
    // Text is not cut to the free width; the room for it comes from getIdealMenuItemSize. Dimmed
    // and highlighted colours make separate cache entries.
    auto& paragraph = header ? mMenuCache.getParagraph (utf8, headerStyle (t)) : mMenuCache.getParagraph (utf8, t);
    if (const auto record = paragraph.getRecord())
        record->paint (canvas, static_cast<float> (x), top + (header ? 3.0f : 1.0f));
}

// Picks the icon by the item's visible text, with case-sensitive matching, so rewording or
// translating an item drops its icon. Measuring and drawing both ask here, which keeps the
// reserved width in step with what is drawn. An empty result means no icon.
std::string QMXLookAndFeel::menuIconForItem (const String& text, bool header)
{
    if (header)
        return {};
    if (text == "MIDI Learn")
        return utf8Of (0xE120);
    if (text == "Diagnostics")
        return utf8Of (0xE11E);
    if (text == "Preferences")
        return utf8Of (0xE104);
    if (text == "Reset Meters")
        return utf8Of (0xE11F);
    if (text == "Language")
        return utf8Of (0xE11C);
    if (text.endsWith ("Manual"))
        return utf8Of (0xE11B);
    if (text.startsWith ("Copy as URL"))
        return utf8Of (0xE11D);
    return {};
}

Rectangle<int> QMXLookAndFeel::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // This paragraph is only measured, so its colour does not matter; paintTooltip looks the text
    // up again in the real colour. The extra 10 and 2 are the 5 and 1 that paintTooltip leaves
    // before the text, doubled for the far sides.
    auto& paragraph = mTooltipCache.getParagraph (tipText.toStdString(), 0u);
    const int w = static_cast<int> (paragraph.getLongestLine() + 10.0f);
    const int h = static_cast<int> (paragraph.getHeight() + 2.0f);

    // uiScale is a percentage: at 150 a parent area 1500 wide becomes 1000, rounded outwards to
    // whole units.
    const auto area = (parentArea.toFloat() / (static_cast<float> (uiScale.load()) * 0.01f)).getSmallestIntegerContainer();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    const int px = std::clamp (screenPos.x, area.getX(), std::max (area.getX(), area.getRight()));
    const int py = std::clamp (screenPos.y, area.getY(), std::max (area.getY(), area.getBottom()));

    Rectangle<int> result (px + 8, py + 18, w, h);
    // Each axis flips to the other side of the pointer by itself. With the right edge at 1000, px
    // 950 and w 100, the tip would end at 1058, so it moves to x = 842 and ends 8 before the
    // pointer.
    if (! area.contains (result))
    {
        if (px + 8 + w > area.getRight())
            result.setX (px - w - 8);
        if (py + 18 + h > area.getBottom())
            result.setY (py - h - 8);
    }
    return result;
}

void QMXLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    drawWithSkia (g, Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)),
                  [&] (QMXCanvas* canvas) { paintTooltip (*canvas, text, width, height); });
}

void QMXLookAndFeel::paintTooltip (QMXCanvas& canvas, const String& text, int width, int height)
{
    canvas.drawRect (QMXRect::makeXYWH (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)),
                     QMXPaint (mPalette.get (tooltipBackground).value));
    auto& paragraph = mTooltipCache.getParagraph (text.toStdString(), mPalette.get (tooltipText).value);
    if (const auto record = paragraph.getRecord())
        record->paint (canvas, 5.0f, 1.0f);
}
} // namespace juce
