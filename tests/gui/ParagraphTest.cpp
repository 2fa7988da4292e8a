#include "gui/text/QMXFonts.h"
#include "gui/text/QMXParagraph.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/fonts/QMXEmbeddedFonts.h"

using namespace kyr::canvas;
using kyr::gui::test::inkedPixels;
using kyr::gui::test::makeSurface;

namespace
{
QMXTextStyle textStyle (int fontId = 0, int alignment = 0, float size = 16.0f)
{
    return QMXTextStyle (fontId, size, 0xff000000u, alignment, 0xff111111u, 0.0f);
}

constexpr const char* longText = "The quick brown fox jumps over the lazy dog while the slow grey cat watches";
} // namespace

TEST (Paragraph, LaysOutOncePerWidth)
{
    juce::QMXParagraph p;
    p.setText (longText, textStyle());
    p.layout (300.0f);
    const auto first = p.getRecord();
    ASSERT_NE (first, nullptr);
    p.layout (300.0f);
    EXPECT_EQ (p.getRecord(), first);
    p.layout (150.0f);
    ASSERT_NE (p.getRecord(), first);
    EXPECT_GT (p.getRecord()->lines().size(), first->lines().size());
    EXPECT_GT (p.getHeight(), first->getHeight());
    EXPECT_LE (p.getLongestLine(), 150.0f);
    // an empty paragraph does not lay out at all
    juce::QMXParagraph empty;
    empty.layout (100.0f);
    EXPECT_EQ (empty.getRecord(), nullptr);
}

TEST (Paragraph, NarrowWidthEndsInAnEllipsis)
{
    juce::QMXParagraph p;
    p.reset (true);
    p.setText (longText, textStyle());
    p.layout (120.0f);
    auto record = p.getRecord();
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->isEllipsized());
    EXPECT_EQ (record->lines().size(), 1u);
    EXPECT_LE (record->getLongestLine(), 120.0f);
    // without the flag the text wraps instead
    p.reset (false);
    p.setText (longText, textStyle());
    p.layout (120.0f);
    EXPECT_FALSE (p.getRecord()->isEllipsized());
    EXPECT_GT (p.getRecord()->lines().size(), 2u);
}

TEST (Paragraph, TextAddedAfterLayoutPaintsNothingAndDoesNotThrow)
{
    juce::QMXParagraph p;
    p.setText ("Preset", textStyle());
    p.layout (200.0f);
    auto surface = makeSurface (200, 60);
    p.paint (*surface->getCanvas(), { 0, 0, 200, 60 });
    EXPECT_GT (inkedPixels (*surface), 30);

    p.setText (" name", textStyle());
    auto after = makeSurface (200, 60);
    EXPECT_NO_THROW (p.paint (*after->getCanvas(), { 0, 0, 200, 60 }));
    EXPECT_EQ (inkedPixels (*after), 0);
    // laid out again, both runs paint
    p.layout (200.0f);
    ASSERT_NE (p.getRecord(), nullptr);
    EXPECT_EQ (p.getRecord()->getCharacterCount(), 11);
}

TEST (Paragraph, TextIsLiteralAndInvalidUtf8IsReplaced)
{
    juce::QMXParagraph p;
    p.setText ("<b>&amp", textStyle());
    p.layout (400.0f);
    ASSERT_NE (p.getRecord(), nullptr);
    EXPECT_EQ (p.getRecord()->getCharacterCount(), 7);
    for (const auto& box : p.getRecord()->characterBoxes())
        EXPECT_GT (box.width(), 0.0f);

    juce::QMXParagraph bad;
    bad.setText (std::string ("ab\xff\xfe" "c\xe2\x82", 7), textStyle());
    bad.layout (400.0f);
    ASSERT_NE (bad.getRecord(), nullptr);
    // a, b, two replacements, c, one replacement for each byte of the cut sequence
    EXPECT_EQ (bad.getRecord()->getCharacterCount(), 7);
}

TEST (Paragraph, AlignmentCentringAndQueries)
{
    juce::QMXParagraph p;
    p.setText ("hello world", textStyle (0, 2));
    p.layout (300.0f);
    const auto record = p.getRecord();
    ASSERT_NE (record, nullptr);
    ASSERT_EQ (record->lines().size(), 1u);
    // right aligned: the line ends at the layout width
    EXPECT_NEAR (record->lines()[0].box.right, 300.0f, 0.5f);
    EXPECT_EQ ((record->getWordBoundary (2)), (std::pair { 0, 5 }));
    EXPECT_EQ ((record->getWordBoundary (8)), (std::pair { 6, 11 }));
    EXPECT_EQ (record->getGlyphPositionAtCoordinate (1000.0f, 5.0f), 11);
    EXPECT_EQ (record->getGlyphPositionAtCoordinate (-5.0f, 5.0f), 0);
    const auto& boxE = record->characterBoxes()[1];
    EXPECT_EQ (record->getGlyphPositionAtCoordinate (boxE.left + 0.2f * boxE.width(), 5.0f), 1);
    EXPECT_EQ (record->getGlyphPositionAtCoordinate (boxE.right - 0.2f * boxE.width(), 5.0f), 2);
    const auto rects = record->getRectsForRange (0, 5);
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_FLOAT_EQ (rects[0].left, record->characterBoxes()[0].left);

    // painting centres the layout box in the rectangle: ink sits right of the middle for right alignment
    auto surface = makeSurface (400, 100);
    p.paint (*surface->getCanvas(), { 50, 0, 350, 100 });
    int minX = 400, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if ((surface->getPixel (x, y) >> 24) > 100)
                minX = std::min (minX, x), maxX = std::max (maxX, x), minY = std::min (minY, y), maxY = std::max (maxY, y);
    EXPECT_NEAR (maxX, 349, 2);
    EXPECT_GT (minX, 200);
    EXPECT_NEAR ((minY + maxY) * 0.5f, 50.0f, p.getHeight() * 0.5f);
}

TEST (Paragraph, RegisteredFamiliesReachTheEmbeddedFontsAndUnregisteredOnesFallBack)
{
    const auto collection = QMXFonts::getFontCollection();
    for (const int id : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13 })
        EXPECT_TRUE (collection->isRegistered (QMXFonts::familyName (id))) << id;
    EXPECT_FALSE (collection->isRegistered ("QMXTextTableNumbers"));
    EXPECT_FALSE (collection->isRegistered ("QMXCustomEmbed"));
    EXPECT_EQ (collection->variationsFor ("QMXTextItalic"), "wght=500,wdth=90,slnt=-10");

    // the dismiss cross exists only in the symbols font
    juce::QMXParagraph p;
    p.setText ("\uE906", textStyle (3, 0, 40.0f));
    p.layout (100.0f);
    auto surface = makeSurface (100, 100);
    p.paint (*surface->getCanvas(), { 0, 0, 100, 100 });
    EXPECT_GT (inkedPixels (*surface, 128), 100);

    // the embedded font went to the cache folder once, byte for byte
    std::ifstream in (std::string (KYR_TEST_CACHE_DIR) + "/KyrSymbolsS.ttf", std::ios::binary);
    const std::vector<char> cached ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto s = kyr::fonts::fontS();
    ASSERT_EQ (cached.size(), s.size());
    EXPECT_TRUE (std::equal (cached.begin(), cached.end(), reinterpret_cast<const char*> (s.data())));
}

TEST (Paragraph, FamiliesOfTheTextIdsUseTheirWeights)
{
    auto longest = [] (int fontId)
    {
        juce::QMXParagraph p;
        p.setText ("Bandwidth Bandwidth", textStyle (fontId, 0, 30.0f));
        p.layout (1000.0f);
        return p.getLongestLine();
    };
    // wght 600, 800 and 500: heavier Inter is wider
    EXPECT_GT (longest (2), longest (0) + 2.0f);
    EXPECT_GT (longest (0), longest (1) + 1.0f);
    // an id outside the table lays out exactly as id 0
    EXPECT_FLOAT_EQ (longest (111), longest (0));
}

// The italic id slants (slnt -10) in the staged file's own design space, even where the system has fonts
// of the same family name without that axis: a registered family lays out with the file it was
// registered with.
TEST (Paragraph, TheItalicIdDrawsSlanted)
{
    // how far the middle of the stem of an "I" moves right from its foot to its top
    const auto lean = [] (int fontId)
    {
        juce::QMXParagraph p;
        p.setText ("I", textStyle (fontId, 0, 150.0f));
        p.layout (200.0f);
        auto surface = makeSurface (200, 200);
        p.paint (*surface->getCanvas(), { 0, 0, 200, 200 });
        const auto centre = [&] (int y)
        {
            double sum = 0, count = 0;
            for (int x = 0; x < 200; ++x)
                if ((surface->getPixel (x, y) >> 24) > 128)
                    sum += x, count += 1;
            return count > 0 ? sum / count : -1.0;
        };
        int top = -1, bottom = -1;
        for (int y = 0; y < 200; ++y)
            if (centre (y) >= 0)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        EXPECT_GT (bottom - top, 80) << fontId;
        return centre (top + 3) - centre (bottom - 3);
    };
    // tan 10 degrees over a stem of about 100 pixels
    EXPECT_GT (lean (1), 10.0);
    EXPECT_NEAR (lean (0), 0.0, 1.5);
}
