/*
 * Checks colours from the table up to JUCE. The palette is a sorted list of id and value pairs
 * whose set of ids is fixed when it is built; the theme builder fills it for light or dark. A
 * scaffold looks in its own overrides first and then in the look and feel, and replaces its
 * override palette when an id is new. The look and feel also shifts colours by theme and copies
 * its palette into JUCE's colour ids, which takes an explicit call.
 */
#include "gui/core/QMXColorPalette.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/core/QMXSkiaComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::QMXColorPalette;

namespace
{
TEST (ColorPalette, SortsIdsAndIgnoresUnknownOnes)
{
    // Id 10 appears twice and the later value wins, which leaves three entries from four pairs.
    QMXColorPalette palette ({ { 30, 0xff000003 }, { 10, 0xff000001 }, { 20, 0xff000002 }, { 10, 0xff0000aa } });
    EXPECT_EQ (palette.size(), 3u);
    const juce::QMXColourPairs expected { { 10, 0xff0000aa }, { 20, 0xff000002 }, { 30, 0xff000003 } };
    EXPECT_EQ (palette.toPairs(), expected);

    palette.set (25, 0x12345678); // not in the palette
    palette.set (20, 0x87654321);
    EXPECT_EQ (palette.size(), 3u);
    EXPECT_FALSE (palette.get (25).found);
    EXPECT_EQ (palette.get (25).value, 0u);
    // 5 lies below the smallest id, 31 above the largest and 25 between two, so a lookup that
    // misses is tried at both ends and in the middle. A miss gives found = false and value 0.
    EXPECT_FALSE (palette.get (5).found);
    EXPECT_FALSE (palette.get (31).found);
    EXPECT_TRUE (palette.get (20).found);
    EXPECT_EQ (palette.get (20).value, 0x87654321u);

    // Unknown ids are skipped here too: 99 is ignored and the pairs after it still apply.
    palette.setAll ({ { 30, 1 }, { 99, 2 }, { 10, 3 } });
    EXPECT_EQ (palette.get (30).value, 1u);
    EXPECT_EQ (palette.get (10).value, 3u);
}

TEST (ColorPalette, ThemeTablesOfBothModes)
{
    const auto light = QMXColorPalette::defaultPaletteForMode (0);
    const auto dark = QMXColorPalette::defaultPaletteForMode (1);
    ASSERT_EQ (light.size(), 23u);
    ASSERT_EQ (dark.size(), 23u);
    // The 9 entries built without a mode and the 14 that depend on it add up to the 23 of a full
    // palette, so a new entry changes one of these counts and the total.
    EXPECT_EQ (QMXColorPalette::buildThemeEntries (std::nullopt).size(), 9u);
    EXPECT_EQ (QMXColorPalette::buildThemeEntries (1).size(), 14u);

    const QMXColorPalette l (light), d (dark), unset (QMXColorPalette::defaultPaletteForMode (2));
    struct Case
    {
        int id;
        std::uint32_t lightValue, darkValue;
    };
    // Greys are rounded, not truncated: 0.05 * 255 = 12.75 gives 13, or 0x0d. The mix with white
    // goes a fifth of the way: red 210 + 45 * 0.2 = 219, or 0xdb.
    const Case cases[] = {
        { 0x3000001, 0xffd22d72, 0xffd22d72 }, // accent
        { 0x3000002, 0xff7e1b45, 0xff7e1b45 },
        { 0x3000003, 0xf2ffffff, 0xf2ffffff },
        { 0x3000004, 0xbfffffff, 0xbfffffff },
        { 0x1000205, 0xffdb578e, 0xffdb578e }, // accent mixed with white
        { 0x3000005, 0xd9000000, 0xd9ffffff },
        { 0x3000006, 0xfff2f2f2, 0xff0d0d0d }, // grey(0.95) = 242, grey(0.05) = 13
        { 0x300000b, 0xfff7f7f7, 0xff1a1a1a },
        { 0x3000008, 0xfff2f2f2, 0xff393939 }, // grey(0.225) = 57
        { 0x3000009, 0xfff2f2f2, 0xff2a2a2a }, // grey(0.165) = 42
        { 0x1001b00, 0xfff2f2f2, 0xff383838 }, // grey(0.22) = 56
        { 0x1000401, 0x26000000, 0x26ffffff },
        { 0x1000400, 0xff737373, 0xffa6a6a6 }, // grey(0.45) = 115, grey(0.65) = 166
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (l.get (c.id).value, c.lightValue);
        EXPECT_EQ (d.get (c.id).value, c.darkValue);
        EXPECT_EQ (unset.get (c.id).value, c.lightValue); // any mode but dark is light
    }

    // the tint keeps the accent's hue at full brightness with alpha 140
    const juce::Colour tint (l.get (0x3000007).value);
    EXPECT_EQ (tint.getAlpha(), 140);
    // Hue and saturation are compared with a tolerance, because storing the tint in 8-bit channels
    // shifts them slightly.
    EXPECT_NEAR (tint.getHue(), juce::Colour (0xffd22d72).getHue(), 0.01f);
    EXPECT_NEAR (tint.getSaturation(), 0.4f, 0.01f);
    // 0xa8245b is the accent at four fifths of its brightness, which leaves the saturation alone:
    // 132/168 and 165/210 are both about 0.79. The dark tint keeps that value, where the light one
    // is set to 0.4.
    EXPECT_NEAR (juce::Colour (d.get (0x3000007).value).getSaturation(), juce::Colour (0xffa8245b).getSaturation(), 0.01f);
}

// a look and feel without installing it as JUCE's default
std::shared_ptr<juce::QMXLookAndFeel> plainLookAndFeel() { return std::make_shared<juce::QMXLookAndFeel>(); }

TEST (Scaffold, ColourLookupGoesOverridesThenLookAndFeelThenZero)
{
    juce::QMXSkiaComponent::Scaffold scaffold (plainLookAndFeel());
    EXPECT_EQ (scaffold.getColour (0x3000001), 0xffd22d72u);
    // An id that neither source knows gives 0, which is fully transparent, and no error.
    EXPECT_EQ (scaffold.getColour (0x7777777), 0u);

    scaffold.setColour (0x3000001, 0xff010203);
    EXPECT_EQ (scaffold.getColour (0x3000001), 0xff010203u);
    EXPECT_EQ (scaffold.getColour (0x3000002), 0xff7e1b45u); // still from the look and feel
    scaffold.setColour (0x7777777, 0x11223344);
    EXPECT_EQ (scaffold.getColour (0x7777777), 0x11223344u);

    // A scaffold without a look and feel is allowed; the lookup then falls straight through to 0.
    juce::QMXSkiaComponent::Scaffold orphan (nullptr);
    EXPECT_EQ (orphan.getColour (0x3000001), 0u);
}

TEST (Scaffold, SetColourCopiesOnWriteOnlyForNewIds)
{
    juce::QMXSkiaComponent::Scaffold scaffold (plainLookAndFeel());
    // No override palette exists until the first setColour, so readers must expect a null pointer
    // here.
    EXPECT_EQ (scaffold.mColourOverrides.load(), nullptr);

    scaffold.setColour (5, 0xff000005);
    // The loaded pointer shares ownership, so the old palette stays alive and can still be
    // inspected after the scaffold has moved on to another.
    const auto first = scaffold.mColourOverrides.load();
    ASSERT_NE (first, nullptr);

    scaffold.setColour (5, 0xff000005); // same value
    EXPECT_EQ (scaffold.mColourOverrides.load(), first);
    scaffold.setColour (5, 0xff0000ff); // new value of a known id: in place
    // The same pointer with a new value proves the write in place. An earlier reader therefore
    // does see changed values of known ids, but never a change in the set of ids.
    EXPECT_EQ (scaffold.mColourOverrides.load(), first);
    EXPECT_EQ (first->get (5).value, 0xff0000ffu);

    scaffold.setColour (3, 0xff000003); // new id: a larger palette keeping the old pairs
    const auto second = scaffold.mColourOverrides.load();
    ASSERT_NE (second, first);
    const juce::QMXColourPairs expected { { 3, 0xff000003 }, { 5, 0xff0000ff } };
    EXPECT_EQ (second->toPairs(), expected);
    EXPECT_EQ (first->size(), 1u); // a reader holding the old palette still sees a whole one
}

TEST (Scaffold, CheckedRenderStateThrowsUntilSet)
{
    juce::QMXSkiaComponent::Scaffold scaffold (nullptr);
    // Written out as try and catch because the message is checked too; EXPECT_THROW would test the
    // type alone.
    try
    {
        (void) scaffold.mPixelPosition.get();
        FAIL() << "no throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "KYRChecked: value not valid");
    }
    EXPECT_THROW ((void) scaffold.mPaintedClip.get(), std::runtime_error);
    EXPECT_THROW ((void) scaffold.mSubpixelOffset.get(), std::runtime_error);
    // Assigning a value is what makes it valid; from then on get() returns it and no longer
    // throws.
    scaffold.mPixelPosition = std::array<float, 2> { 1.5f, 2.0f };
    EXPECT_EQ (scaffold.mPixelPosition.get()[0], 1.5f);
    // A new scaffold starts out due for both a repaint and a composite, and fully opaque.
    EXPECT_EQ (scaffold.mNeedsRepaint.load(), 1);
    EXPECT_EQ (scaffold.mNeedsComposite, 1);
    EXPECT_EQ (scaffold.mAlpha, 1.0f);
}

TEST (LookAndFeel, AdjustColourMovesTowardsBlackOrWhite)
{
    juce::QMXLookAndFeel lf;
    struct Case
    {
        int mode;
        float amount;
        std::uint32_t in, out;
    };
    // The share of the distance kept is f = 1 / (1 + |amount|): 1 gives 1/2 and 3 gives 1/4, so
    // 0x80 = 128 becomes 32 = 0x20. Towards white, 100 becomes 255 - 155 / 2 = 177.5, cut to 177 =
    // 0xb1. Alpha stays as it is, and an amount of 0 or NaN returns the colour unchanged.
    const Case cases[] = {
        { 0, 0.0f, 0x80402010, 0x80402010 },
        { 0, NAN, 0x80402010, 0x80402010 },
        { 1, 0.0f, 0x80402010, 0x80402010 },
        { 0, 1.0f, 0x80644020, 0x80322010 },  // light, positive: half way to black
        { 0, -1.0f, 0x80644020, 0x80b19f8f }, // light, negative: half way to white (177.5, 159.5, 143.5 truncated)
        { 1, 1.0f, 0x80644020, 0x80b19f8f },  // dark, positive: brighter
        { 1, -1.0f, 0x80644020, 0x80322010 },
        { 0, 3.0f, 0xff808080, 0xff202020 },  // f = 1/4
        { 2, 1.0f, 0xffffffff, 0xff7f7f7f },  // unset theme counts as light; 127.5 truncates
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.amount);
        lf.themeMode = c.mode;
        EXPECT_EQ (lf.adjustColour (c.in, c.amount), c.out);
    }
}

TEST (LookAndFeel, PaletteReachesJuceColourIds)
{
    juce::QMXLookAndFeel lf;
    EXPECT_EQ (lf.themeMode.load(), QMXThemeMode::notSet);
    EXPECT_EQ (lf.uiScale.load(), 100);
    // The light value is there without any call from the test, so a new look and feel has already
    // passed its palette on to JUCE.
    EXPECT_EQ (lf.findColour (0x1000700).getARGB(), 0xfff2f2f2u);
    lf.getPalette().setAll (juce::QMXColorPalette::buildThemeEntries (1));
    // setAll changes the palette only. Without this step findColour would go on returning the
    // light value.
    lf.applyPaletteToJuceColours();
    EXPECT_EQ (lf.findColour (0x1000700).getARGB(), 0xff2a2a2au);
}
} // namespace
