// Menu rows, tooltips and the text caches of the look and feel.
#include "gui/core/QMXLookAndFeel.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kyr::canvas;
using kyr::gui::test::makeSurface;

namespace
{
// Draws single menu rows into surfaces of their own, so tests can check pixels without opening a
// menu. The options' minimum width of 45 reappears in the expected item widths.
struct MenuLook : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::QMXLookAndFeel look;
    juce::PopupMenu::Options options = juce::PopupMenu::Options().withMinimumWidth (45);

    juce::PopupMenu::Item item (const juce::String& text)
    {
        juce::PopupMenu::Item i (text);
        // JUCE keeps id 0 for a menu closed without a choice, so a real item needs another value.
        i.itemID = 1;
        return i;
    }

    // Each call returns a new surface, so rows drawn in different states can be compared. Several
    // tests rely on pixels the look leaves alone reading 0.
    std::unique_ptr<QMXSurface> draw (const juce::PopupMenu::Item& i, bool highlighted, int w = 200, int h = 24, bool header = false)
    {
        auto surface = makeSurface (w, h);
        look.drawMenuItem (*surface->getCanvas(), { 0, 0, w, h }, highlighted, i, options, header);
        return surface;
    }

    // The value is packed ARGB, so shifting it right by 24 gives the alpha.
    std::uint32_t palette (int id) const { return look.getPalette().get (id).value; }
};

// the largest alpha of the pixels in the columns [x0, x1)
int maxAlpha (const QMXSurface& s, int x0 = 0, int x1 = -1)
{
    // A negative x1 stands for the surface's full width. An empty range returns 0, the same as
    // columns without ink.
    int best = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = x0; x < (x1 < 0 ? s.width() : x1); ++x)
            best = std::max (best, static_cast<int> (s.getPixel (x, y) >> 24));
    return best;
}

// A row counts once if at least one of its pixels has a non-zero alpha, however faint.
int inkedRows (const QMXSurface& s)
{
    int rows = 0;
    for (int y = 0; y < s.height(); ++y)
    {
        bool inked = false;
        for (int x = 0; x < s.width(); ++x)
            inked = inked || (s.getPixel (x, y) >> 24) != 0;
        rows += inked ? 1 : 0;
    }
    return rows;
}
} // namespace

TEST_F (MenuLook, SeparatorMeasuresFiftyByEightAndDrawsOnlyItsLine)
{
    int w = 0, h = 0;
    look.getIdealMenuItemSize ("ignored", true, w, h, options, false);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    auto sep = item ("Separated");
    sep.isSeparator = true;
    // The tick here and the highlight passed to draw would both leave marks on a normal row, so
    // they show that the separator ignores them.
    sep.isTicked = true;
    const auto surface = draw (sep, true, 100, 12);
    // one 1-pixel line along y = 5 from x 10 to 90 in the menu text colour at alpha 38, nothing else
    // (no fill, no text, no tick)
    EXPECT_EQ (inkedRows (*surface), 1);
    // A line centred on the edge y = 5 may land in the pixel row above or below it, so either is
    // accepted; the check above has already established that there is just one.
    const int row = (surface->getPixel (50, 4) >> 24) != 0 ? 4 : 5;
    EXPECT_EQ (surface->getPixel (50, row) >> 24, 38u);
    EXPECT_EQ (surface->getPixel (5, row) >> 24, 0u);
    EXPECT_EQ (surface->getPixel (95, row) >> 24, 0u);
    EXPECT_LE (maxAlpha (*surface), 38);
}

TEST_F (MenuLook, IdealSizesFollowTheTextIconAndHeaderRules)
{
    struct Case
    {
        const char* text;
        bool header;
        int extraHeight;
        int extraWidth;
    };
    const Case cases[] = {
        { "Undo Change", false, 4, 45 /* the options' minimum width */ },
        { "Preferences", false, 4, 30 /* the icon column instead */ },
        { "Preferences", true, 7, 45 /* headers have no icon: the minimum width again */ },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        int w = 0, h = 0;
        // Sizes are compared with the paragraph measured from the look's own cache, so no font
        // metrics are written down here. The casts drop fractions: a plain text 60.7 wide with the
        // minimum width gives 60 + 34 + 45 = 139, and with an icon 60 + 34 + 30 = 124.
        look.getIdealMenuItemSize (c.text, false, w, h, options, c.header);
        // The style has to match the one the look measures with, or the two widths would come from
        // different text.
        const auto style = c.header ? QMXTextStyle (2, 14.0f, palette (0x1000600), 0, 0xff111111u, 0.0f)
                                    : QMXTextCache::plainStyle (palette (0x1000600));
        auto& p = look.getMenuCache().getParagraph (c.text, style);
        EXPECT_EQ (h, static_cast<int> (p.getHeight()) + c.extraHeight);
        EXPECT_EQ (w, static_cast<int> (p.getLongestLine()) + 34 + c.extraWidth);
    }
    // a bold header is wider than the same regular text
    int hw = 0, hh = 0, rw = 0, rh = 0;
    look.getIdealMenuItemSize ("Tape Mode Settings", false, hw, hh, options, true);
    look.getIdealMenuItemSize ("Tape Mode Settings", false, rw, rh, options, false);
    EXPECT_GT (hw, rw);
}

// The disabled row is drawn both plain and highlighted, and both must look alike. With a text
// alpha of 217 the expected value is (217 + 1) / 2 = 109, give or take 1.
TEST_F (MenuLook, DisabledItemIsHalfAlphaAndNeverFilled)
{
    auto enabled = item ("Reset");
    auto disabled = item ("Reset");
    disabled.isEnabled = false;

    const auto normal = draw (enabled, false);
    const auto off = draw (disabled, false);
    const auto offHighlighted = draw (disabled, true);
    const int textAlpha = static_cast<int> (palette (0x1000600) >> 24); // 217
    EXPECT_EQ (maxAlpha (*normal), textAlpha);
    EXPECT_NEAR (maxAlpha (*off), (textAlpha + 1) / 2, 1);
    EXPECT_NEAR (maxAlpha (*offHighlighted), (textAlpha + 1) / 2, 1);
    // corners stay empty: no fill
    EXPECT_EQ (offHighlighted->getPixel (2, 2), 0u);
    // Both points lie two pixels in from a corner, so the one-pixel margin around a highlight
    // would not account for them being empty.
    EXPECT_EQ (offHighlighted->getPixel (197, 21), 0u);
}

TEST_F (MenuLook, HighlightedItemFillsWithTheHighlightColourInsideOnePixel)
{
    const auto surface = draw (item ("Reset"), true);
    const auto fill = palette (0x1000900);
    // Surface pixels hold colours multiplied by their alpha, so the palette value is converted
    // before comparing. Adding 127 rounds the division: a channel of 200 at alpha 128 gives (25600
    // + 127) / 255 = 100.
    const auto premultiplied = [] (std::uint32_t argb)
    {
        const auto a = argb >> 24;
        auto ch = [&] (int shift) { return ((((argb >> shift) & 0xffu) * a + 127) / 255) << shift; };
        return (a << 24) | ch (16) | ch (8) | ch (0);
    };
    // A point near the right end, clear of the short text, so it shows the fill alone.
    const auto got = surface->getPixel (190, 20);
    EXPECT_EQ (got >> 24, fill >> 24);
    // Alpha must match exactly, but each colour channel may differ by 1, as the renderer can round
    // the multiplication differently.
    for (int shift : { 0, 8, 16 })
        EXPECT_NEAR (static_cast<int> ((got >> shift) & 0xff), static_cast<int> ((premultiplied (fill) >> shift) & 0xff), 1);
    EXPECT_EQ (surface->getPixel (0, 0), 0u);
    EXPECT_EQ (surface->getPixel (199, 23), 0u);
}

TEST_F (MenuLook, TickedItemShowsTheCheckMarkInItsTickColumn)
{
    auto ticked = item ("Option");
    ticked.isTicked = true;
    const auto withTick = draw (ticked, false);
    // The two rows differ in isTicked alone, so ink in the tick column can come from nothing but
    // the mark.
    const auto without = draw (item ("Option"), false);
    // tick column: x from d + 1 - 2 = 4 to 4 + 14 (d = min (5, 200 / 20) = 5)
    EXPECT_EQ (maxAlpha (*without, 0, 18), 0);
    EXPECT_GT (maxAlpha (*withTick, 0, 18), 100);
}

// Eviction goes by insertion order, not by last use. If reading refreshed an entry, item 0 would
// survive the twenty-first insertion and item 1 would go instead.
TEST_F (MenuLook, TwentyFirstTextEvictsTheFirstInsertedEvenWhenReadLater)
{
    // A cache of the test's own starts empty, so the count does not depend on what the look has
    // already measured.
    QMXTextCache cache (20);
    const auto style = QMXTextCache::plainStyle (0xff000000u);
    for (int i = 0; i < 20; ++i)
        cache.getParagraph ("item " + std::to_string (i), style);
    // reading the first again does not make it younger
    auto& first = cache.getParagraph ("item 0", style);
    EXPECT_GT (first.getLongestLine(), 0.0f);
    EXPECT_EQ (cache.size(), 20);

    cache.getParagraph ("item 20", style);
    EXPECT_EQ (cache.size(), 20);
    EXPECT_FALSE (cache.contains ("item 0", style));
    EXPECT_TRUE (cache.contains ("item 1", style));
    EXPECT_TRUE (cache.contains ("item 20", style));
    // the same text in another colour is another entry
    cache.getParagraph ("item 20", QMXTextCache::plainStyle (0xff0000ffu));
    // The recoloured text is the twenty-second insertion, so the next oldest entry, item 1, is
    // pushed out.
    EXPECT_FALSE (cache.contains ("item 1", style));
}

TEST_F (MenuLook, TooltipBoundsSitBelowRightAndFlipAtTheEdges)
{
    auto& p = look.getTooltipCache().getParagraph ("Drive", 0u);
    // The tooltip adds 10 to the text's width and 2 to its height, and the fraction is dropped
    // after adding.
    const int w = static_cast<int> (p.getLongestLine() + 10.0f);
    const int h = static_cast<int> (p.getHeight() + 2.0f);
    const juce::Rectangle<int> area (0, 0, 800, 600);

    // The usual place is 8 right of and 18 below the point: (20, 30) gives (28, 48). When that
    // would cross an edge, the tooltip ends 8 before the point on that axis only.
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 20, 30 }, area), juce::Rectangle<int> (28, 48, w, h));
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 795, 30 }, area), juce::Rectangle<int> (795 - w - 8, 48, w, h));
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 20, 595 }, area), juce::Rectangle<int> (28, 595 - h - 8, w, h));
    // A point outside the area is first pulled back to its edge, here to (800, 600), and then
    // flipped as usual.
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 900, 700 }, area), juce::Rectangle<int> (800 - w - 8, 600 - h - 8, w, h));

    // at 150 % the area is 534 × 400: a point at x 500 is now near the right edge
    look.uiScale = 150;
    // 800 / 1.5 is 533.3, rounded up to 534. The tooltip would start at 508, too close to that
    // edge for its width, so it flips.
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 500, 30 }, area).getX(), 500 - w - 8);
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 700, 30 }, area).getX(), 534 - w - 8);
    look.uiScale = 100;
    // Back at 100 % the same point no longer flips, so the scale is read at each call and not
    // remembered.
    EXPECT_EQ (look.getTooltipBounds ("Drive", { 500, 30 }, area).getX(), 508);
}

// The whole text must match, including case: "Manual" has an icon, while "Manual page",
// "Languages" and "midi learn" have none. Headers get an empty string even for a text that is in
// the table.
TEST_F (MenuLook, IconTable)
{
    // Icons are private-use characters compared as UTF-8 bytes; 0xE120 becomes EE 84 A0.
    const auto glyph = [] (juce::juce_wchar c) { return juce::String::charToString (c).toStdString(); };
    struct Case
    {
        const char* text;
        bool header;
        std::string icon;
    };
    const Case cases[] = {
        { "MIDI Learn", false, glyph (0xE120) },        { "Diagnostics", false, glyph (0xE11E) },
        { "Preferences", false, glyph (0xE104) },       { "Reset Meters", false, glyph (0xE11F) },
        { "Language", false, glyph (0xE11C) },          { "Open User Manual", false, glyph (0xE11B) },
        { "Manual", false, glyph (0xE11B) },            { "Manual page", false, "" },
        { "Copy as URL to Clipboard", false, glyph (0xE11D) },
        { "Languages", false, "" },                     { "midi learn", false, "" },
        { "Preferences", true, "" },                    { "Open User Manual", true, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::QMXLookAndFeel::menuIconForItem (c.text, c.header), c.icon) << c.text;
}

TEST_F (MenuLook, TooltipPaintFillsTheBackgroundAndDrawsTheText)
{
    auto surface = makeSurface (80, 24);
    look.paintTooltip (*surface->getCanvas(), "Drive", 80, 24);
    // The bottom right corner is beyond the text, so it must show the plain background colour. It
    // then serves as the reference for the count below.
    EXPECT_EQ (surface->getPixel (79, 23), look.getPalette().get (0x1001b00).value);
    int differing = 0;
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 24; ++y)
            differing += surface->getPixel (x, y) != surface->getPixel (79, 23) ? 1 : 0;
    // More than 20 of the 1920 pixels must differ from the background, which proves that text was
    // drawn without fixing its exact shape.
    EXPECT_GT (differing, 20);
}
