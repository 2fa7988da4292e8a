#include "gui/text/QMXFonts.h"
#include "gui/text/QMXSkia.h"
#include "gui/text/QMXTextLine.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kyr::canvas;
using kyr::gui::test::channel;
using kyr::gui::test::inkedPixels;
using kyr::gui::test::makeSurface;

namespace
{
QMXTextStyle styleOf (int fontId, float size = 40.0f, int alignment = 0, float outlineWidth = 0.0f,
                      std::uint32_t colour = 0xff000000u, std::uint32_t outline = 0xff111111u)
{
    return QMXTextStyle (fontId, size, colour, alignment, outline, outlineWidth);
}

float widthOf (const std::string& text, int fontId)
{
    QMXTextLine line;
    line.setText (text, styleOf (fontId), {});
    return line.bounds().width();
}
} // namespace

TEST (TextLine, NarrowNumbersUseTheStylisticSetAndNoKerning)
{
    // id 5: "ss10" narrows the digits; ids 4 and 5 share the same typeface
    EXPECT_LT (widthOf ("11", 5), widthOf ("11", 4) * 0.9f);
    // the font kerns "AV"; id 5 leaves it unkerned, id 4 kerns it
    const auto plain = styleOf (5);
    EXPECT_FLOAT_EQ (widthOf ("AV", 5), plain.measureText ("AV"));
    EXPECT_LT (widthOf ("AV", 4), plain.measureText ("AV") - 1.0f);
}

TEST (TextLine, FeaturesApplyOverTheirByteRanges)
{
    const std::string pad (1100, 'x');
    // kerning over the first 1000 bytes only
    const float kernedAtStart = widthOf ("AV" + pad, 4);
    const float kernedAtEnd = widthOf (pad + "AV", 4);
    EXPECT_GT (kernedAtEnd - kernedAtStart, 1.0f);
    EXPECT_NEAR (widthOf (pad.substr (0, 550) + "AV" + pad.substr (0, 550), 4), kernedAtStart, 0.01f);
    // tabular figures over the first 100 bytes only: a tabular "1" is wider than a proportional one
    const std::string shortPad (150, 'x');
    const float tabular = widthOf ("1" + shortPad, 4);
    const float proportional = widthOf (shortPad + "1", 4);
    EXPECT_GT (tabular - proportional, 1.0f);
}

TEST (TextLine, BoundsRunFromCapHeightDownToTheBaseline)
{
    const auto style = styleOf (0, 50.0f);
    QMXTextLine line;
    line.setText ("Hg", style, { 10.0f, 80.0f });
    EXPECT_FLOAT_EQ (line.bounds().bottom, 80.0f);
    EXPECT_NEAR (line.bounds().top, 80.0f - style.getCapHeight(), 1e-4f);
    EXPECT_FLOAT_EQ (line.bounds().left, 10.0f);
    ASSERT_NE (line.blob(), nullptr);
    // the descender of the g lies below the bounds; the H reaches the cap height
    const auto ink = line.toPath ({ 10.0f, 80.0f }).getBounds();
    EXPECT_GT (ink.bottom, 80.0f + 5.0f);
    EXPECT_NEAR (ink.top, line.bounds().top, 1.0f);
    EXPECT_NEAR (line.bounds().right - 10.0f, widthOf ("Hg", 0) * 50.0f / 40.0f, 1e-3f);
}

TEST (TextLine, AlignedOriginMovesTheBoundsIntoTheRectangle)
{
    const QMXRect rect { 100.0f, 50.0f, 400.0f, 150.0f };
    struct Case
    {
        int alignment, vertical;
    };
    for (const auto c : { Case { 2, 2 }, Case { 0, 0 }, Case { 1, 1 }, Case { 7, 5 } })
    {
        QMXTextLine line;
        line.setText ("Gain", styleOf (0, 30.0f, c.alignment), { 3.0f, 40.0f });
        const auto o = line.alignedOrigin (rect, c.vertical);
        const auto& b = line.bounds();
        SCOPED_TRACE (testing::Message() << c.alignment << "/" << c.vertical);
        if (c.alignment == 2)
            EXPECT_FLOAT_EQ (b.right + o.x, rect.right);
        else if (c.alignment == 0)
            EXPECT_FLOAT_EQ (b.left + o.x, rect.left);
        else
            EXPECT_FLOAT_EQ (b.left + b.right + 2.0f * o.x, rect.left + rect.right);
        if (c.vertical == 2)
            EXPECT_FLOAT_EQ (b.bottom + o.y, rect.bottom);
        else if (c.vertical == 0)
            EXPECT_FLOAT_EQ (b.top + o.y, rect.top);
        else
            EXPECT_FLOAT_EQ (b.top + b.bottom + 2.0f * o.y, rect.top + rect.bottom);
    }
}

TEST (TextLine, OutlineShowsAtTheGlyphEdgesUnderTheFill)
{
    auto drawH = [] (float outlineWidth)
    {
        auto surface = makeSurface (120, 120);
        QMXTextLine line;
        line.setText ("H", styleOf (0, 100.0f, 1, outlineWidth, 0xff0000ffu, 0xffff0000u), {});
        line.draw (*surface->getCanvas(), {}, QMXRect { 0, 0, 120, 120 });
        return surface;
    };
    int red = 0, blue = 0;
    const auto outlined = drawH (1.5f);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto p = outlined->getPixel (x, y);
            red += channel (p, 16) > 80 ? 1 : 0;
            blue += channel (p, 0) > 200 ? 1 : 0;
        }
    EXPECT_GT (red, 150);   // a ring around the glyph
    EXPECT_GT (blue, 1000); // the fill on top of the inner half of the stroke
    // along the middle row of the left stem: red, then blue inside
    int firstInk = -1;
    for (int x = 0; x < 120 && firstInk < 0; ++x)
        if ((outlined->getPixel (x, 60) >> 24) > 100)
            firstInk = x;
    ASSERT_GE (firstInk, 0);
    EXPECT_GT (channel (outlined->getPixel (firstInk, 60), 16), channel (outlined->getPixel (firstInk, 60), 0));
    EXPECT_GT (channel (outlined->getPixel (firstInk + 4, 60), 0), 200);
    // without an outline there is no red at all
    const auto plain = drawH (0.0f);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (channel (plain->getPixel (x, y), 16), 0);
}

TEST (TextLine, HebrewRunsRightToLeftInAFallbackFont)
{
    // file A has no Hebrew: the Hebrew letters get a run of their own in another face, laid right to left
    QMXTextLine line;
    const std::string text = "ab \u05E9\u05DC\u05D5\u05DD";
    line.setText (text, styleOf (0, 30.0f), {});
    ASSERT_NE (line.blob(), nullptr);
    const auto& runs = line.blob()->runs();
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].font.getTypeface(), QMXFonts::typefaceForFontId (0));
    EXPECT_NE (runs[1].font.getTypefaceOrDefault(), QMXFonts::typefaceForFontId (0));
    EXPECT_EQ (runs[1].text, "\u05E9\u05DC\u05D5\u05DD");
    const auto& hebrew = runs[1];
    ASSERT_EQ (hebrew.glyphs.size(), 4u);
    for (std::size_t i = 1; i < hebrew.glyphs.size(); ++i)
    {
        EXPECT_GT (hebrew.positions[i].x, hebrew.positions[i - 1].x);
        EXPECT_LT (hebrew.clusters[i], hebrew.clusters[i - 1]); // the first letter is drawn rightmost
    }
    EXPECT_EQ (hebrew.clusters.front(), 6u); // clusters are relative to the run's text
    EXPECT_EQ (hebrew.clusters.back(), 0u);
    // a text that starts in Hebrew reads right to left as a whole: the Latin run comes out on the left
    line.setText ("\u05D0\u05D1 12", styleOf (0, 30.0f), {});
    ASSERT_GE (line.blob()->runs().size(), 2u);
    EXPECT_EQ (line.blob()->runs().front().text, "12");
}

TEST (TextLine, DrawTextAndScaledTextPlaceTheirBounds)
{
    auto surface = makeSurface (200, 100);
    const QMXRect rect { 20.0f, 10.0f, 180.0f, 90.0f };
    const auto drawn = QMXTextLine::drawText (*surface->getCanvas(), rect, "Mix", styleOf (0, 24.0f, 2), 2);
    EXPECT_FLOAT_EQ (drawn.right, rect.right);
    EXPECT_FLOAT_EQ (drawn.bottom, rect.bottom);
    EXPECT_GT (inkedPixels (*surface), 50);

    // ink of the scaled text spans twice the ink of the unscaled text, about the same centre
    auto inkSpan = [&] (float scale)
    {
        auto surface = makeSurface (200, 100);
        const auto box = QMXSkia::drawScaledText (*surface->getCanvas(), rect, "88", 30.0f, 0xff000000u, scale);
        EXPECT_NEAR (box.left + box.right, rect.left + rect.right, 1e-3f);
        EXPECT_NEAR (box.top + box.bottom, rect.top + rect.bottom, 1e-3f);
        int minX = 200, maxX = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if ((surface->getPixel (x, y) >> 24) > 128)
                    minX = std::min (minX, x), maxX = std::max (maxX, x);
        return std::pair { float (maxX - minX + 1), float (maxX + minX) * 0.5f };
    };
    const auto [single, singleCentre] = inkSpan (1.0f);
    const auto [twice, twiceCentre] = inkSpan (2.0f);
    EXPECT_NEAR (twice / single, 2.0f, 0.1f);
    EXPECT_NEAR (twiceCentre, singleCentre, 1.5f);

    auto simple = makeSurface (200, 100);
    const auto r = QMXSkia::drawSimpleText (*simple->getCanvas(), rect, "\uE906", 40.0f, 0xff000000u);
    const auto s = QMXTextStyle (3, 40.0f, 0xff000000u, 1, 0xff111111u, 0.0f);
    EXPECT_FLOAT_EQ (r.top, -s.getCapHeight());
    EXPECT_FLOAT_EQ (r.right, s.measureText ("\uE906"));
    EXPECT_GT (inkedPixels (*simple), 100);
}
