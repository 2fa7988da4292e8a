/*
 * Checks how font ids resolve to typefaces, variation coordinates, widths and glyph shapes, then
 * how unit texts map to marks and how text styles compare. Typefaces are compared by pointer,
 * since ids that share a font must hand out the same object. Widths and pictures come from
 * QMXTextLine, so those checks go through the same shaping and drawing as real text. The typefaces
 * made from font files last for the whole process, so the test with an empty font folder runs in a
 * child process and reports through its exit code.
 */
#include "gui/text/QMXFonts.h"
#include "gui/text/QMXTextLine.h"
#include "gui/text/QMXTextStyle.h"
#include "gui/text/QMXUnitGlyphs.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kyr::canvas;
using kyr::gui::test::inkedPixels;
using kyr::gui::test::makeSurface;

namespace
{
// Takes exactly four letters plus the terminator, so a tag of another length does not compile. An
// axis the typeface does not list gives the missing value, which keeps "absent" apart from a
// coordinate that is really 0.
float variation (const QMXTypeface& t, const char (&tag)[5], float missing = -9999.0f)
{
    for (const auto& v : t.getVariations())
        if (v.axis == QMXTypeface::tag (tag))
            return v.value;
    return missing;
}

// Measures by shaping a line at the origin, so the features and horizontal scale that belong to
// the id count towards the width.
float shapedWidth (const char* text, int fontId, float size = 40.0f)
{
    QMXTextLine line;
    line.setText (text, QMXTextStyle (fontId, size, 0xff000000u, 0, 0xff111111u, 0.0f), {});
    return line.bounds().width();
}
} // namespace

TEST (Fonts, NumberIdsShareTheSymbolTypefaceAndOtherIdsActAsIdZero)
{
    const auto symbols = QMXFonts::typefaceForFontId (3);
    ASSERT_NE (symbols, nullptr);
    EXPECT_EQ (QMXFonts::typefaceForFontId (4), symbols);
    EXPECT_EQ (QMXFonts::typefaceForFontId (5), symbols);
    const auto regular = QMXFonts::typefaceForFontId (0);
    ASSERT_NE (regular, nullptr);
    EXPECT_NE (regular, symbols);
    // 14 lies just past id 13, 111 far past it, and -1 below the range: each must give the very
    // object of id 0, not merely an equal one.
    for (const int id : { 14, 111, -1 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (QMXFonts::typefaceForFontId (id), regular);
        EXPECT_EQ (QMXFonts::familyName (id), "QMXTextRegular");
    }
    EXPECT_EQ (QMXFonts::familyName (13), "QMXTextVariable");
    EXPECT_EQ (QMXFonts::familyName (5), "QMXNumbersNarrow");
}

TEST (Fonts, ItalicIdReadsBackItsCoordinatesAndCarriesItsWidthAsScale)
{
    const auto italic = QMXFonts::typefaceForFontId (1);
    ASSERT_NE (italic, nullptr);
    EXPECT_FLOAT_EQ (variation (*italic, "slnt"), -10.0f);
    EXPECT_FLOAT_EQ (variation (*italic, "wght"), 500.0f);
    // the font has no width axis: the width is carried as a horizontal scale
    EXPECT_FLOAT_EQ (variation (*italic, "wdth"), -9999.0f);
    // The width coordinate 90 is taken relative to a normal width of 100, so 90 / 100 gives 0.9.
    EXPECT_FLOAT_EQ (italic->getHorizontalScale(), 0.9f);
    // the file B id is the default instance, unscaled
    const auto variable = QMXFonts::typefaceForFontId (13);
    ASSERT_NE (variable, nullptr);
    EXPECT_TRUE (variable->getVariations().empty());
    EXPECT_FLOAT_EQ (variable->getHorizontalScale(), 1.0f);
}

TEST (Fonts, NarrowIdsAreNarrowerThanTheBoldId)
{
    // 7: wdth 60, 8: wdth 50, both wght 800 like id 2 (wdth 100)
    const float bold = shapedWidth ("Bandwidth", 2);
    // With weight and size equal, only the width differs: 60 / 100 gives 0.6 here and 50 / 100
    // gives 0.5 below. The tolerance leaves room for rounding in the shaped advances.
    EXPECT_NEAR (shapedWidth ("Bandwidth", 7) / bold, 0.6f, 0.01f);
    EXPECT_NEAR (shapedWidth ("Bandwidth", 8) / bold, 0.5f, 0.01f);
}

TEST (Fonts, StyleCoordinatesApplyOnTopAndUnknownAxesAreIgnored)
{
    // One axis the font has and one it lacks, in the same list: the unknown one must not stop the
    // known one from being applied.
    const QMXVariation heavy[] = { { QMXTypeface::tag ("wght"), 900.0f }, { QMXTypeface::tag ("XXXX"), 3.0f } };
    const QMXTextStyle plain (0, 30.0f, 0xff000000u, 0, 0xff111111u, 0.0f);
    // Differs from the plain style only in its coordinates, so the greater width measured below
    // can come only from the weight.
    const QMXTextStyle styled (0, 30.0f, 0xff000000u, 0, 0xff111111u, 0.0f, heavy);
    ASSERT_NE (styled.font.getTypeface(), nullptr);
    EXPECT_FLOAT_EQ (variation (*styled.font.getTypeface(), "wght"), 900.0f);
    EXPECT_FLOAT_EQ (variation (*styled.font.getTypeface(), "XXXX"), -9999.0f);
    // An axis the style does not mention keeps its place in the list: it reads 0, not the missing
    // value.
    EXPECT_FLOAT_EQ (variation (*styled.font.getTypeface(), "slnt"), 0.0f);
    EXPECT_GT (styled.measureText ("Wide heavy text"), plain.measureText ("Wide heavy text"));
    // no coordinates: the id's own shared typeface
    EXPECT_EQ (plain.font.getTypeface(), QMXFonts::typefaceForFontId (0));
    // A null typeface passes through as null, even when there are coordinates to apply.
    EXPECT_EQ (QMXFonts::applyVariations (nullptr, heavy), nullptr);
}

TEST (Fonts, EveryListedCodePointOfTheEmbeddedFontsHasAGlyph)
{
    const auto s = QMXFonts::typefaceForFontId (3);
    std::vector<char32_t> listed { U'\u00B0', U'\u2206', U'\u266D', U'\u266F', U'\u2714', U'A', U'B', U'0', U'9', U'.', U'-' };
    // Both ends of each range belong to it: 0xE906 to 0xE907 adds two code points, and 0xE100 to
    // 0xE23B adds 316.
    for (const auto& [lo, hi] : { std::pair { 0xE100, 0xE23B }, { 0xE800, 0xE80D }, { 0xE906, 0xE907 }, { 0xEB00, 0xEB06 }, { 0xEC00, 0xEC06 } })
        for (int cp = lo; cp <= hi; ++cp)
            listed.push_back (static_cast<char32_t> (cp));
    for (const auto cp : listed)
    {
        std::uint32_t glyph = 0;
        // Two separate conditions: the font must map the code point to a glyph, and that glyph
        // must have an outline. A mapped but blank glyph would pass the first and draw nothing.
        ASSERT_TRUE (s->getGlyph (cp, glyph)) << std::hex << std::uint32_t (cp);
        EXPECT_FALSE (s->getGlyphPath (glyph).isEmpty()) << std::hex << std::uint32_t (cp);
    }
    // A space has nothing to draw, so only the mapping is checked and not the path.
    std::uint32_t thinSpace = 0;
    EXPECT_TRUE (s->getGlyph (U'\u2009', thinSpace));
    const auto p = QMXFonts::typefaceForFontId (6);
    for (const char32_t cp : std::u32string (U"ABCDEFGa"))
    {
        std::uint32_t glyph = 0;
        ASSERT_TRUE (p->getGlyph (cp, glyph));
        EXPECT_FALSE (p->getGlyphPath (glyph).isEmpty());
    }
    const auto c = QMXFonts::typefaceForFontId (12);
    std::uint32_t glyph = 0;
    ASSERT_TRUE (c->getGlyph (U'R', glyph));
    EXPECT_FALSE (c->getGlyphPath (glyph).isEmpty());
}

// The symbols whose direction the editor relies on: the preset stepper's previous and next arrows point
// the way they step, and a closed section's toggle offers a plus where an open one offers a minus.
TEST (Fonts, DirectionalSymbolsFaceTheirWay)
{
    // centreX is the middle of the ink's box, massX the mean x weighted by alpha. Comparing the
    // two tells which side of the box holds more ink, which the box alone cannot show.
    struct Ink
    {
        double centreX = 0, width = 0, height = 0, massX = 0;
    };
    const auto ink = [] (const char* utf8)
    {
        auto surface = makeSurface (120, 120);
        QMXTextLine::drawText (*surface->getCanvas(), QMXRect::makeXYWH (0, 0, 120, 120), utf8,
                               QMXTextStyle (3, 80.0f, 0xff000000u, 1, 0xff111111u, 0.0f), 1);
        // The limits start outside the picture on the opposite sides, so the first inked pixel
        // sets all four of them.
        int left = 120, right = -1, top = 120, bottom = -1;
        double mass = 0, moment = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                if (const auto a = surface->getPixel (x, y) >> 24; a > 128)
                {
                    left = std::min (left, x), right = std::max (right, x);
                    top = std::min (top, y), bottom = std::max (bottom, y);
                    // Weighting by alpha lets a soft edge pixel count for less than a solid one.
                    mass += a, moment += a * x;
                }
        EXPECT_GT (mass, 0.0) << utf8;
        // Pixel limits are inclusive, hence the + 1: ink from x 30 to 89 is 60 wide with its
        // centre at 59.5. The test on mass avoids dividing by zero when nothing was drawn.
        return Ink { (left + right) / 2.0, right - left + 1.0, bottom - top + 1.0, mass > 0 ? moment / mass : 0.0 };
    };
    // a triangle's ink lies towards its base, away from its tip
    const auto previous = ink ("\uE80A");
    const auto next = ink ("\uE80B");
    // A triangle's centroid lies a third of its length from the base, so one 60 pixels long is
    // about 10 off the middle of its box. The margin of 2 keeps antialiasing from deciding the
    // result.
    EXPECT_GT (previous.massX, previous.centreX + 2.0);
    EXPECT_LT (next.massX, next.centreX - 2.0);

    const auto open = ink ("\uE113");
    const auto closed = ink ("\uE114");
    // A minus is a flat bar and a plus is about as tall as it is wide. Ink 40 wide and 10 high
    // passes this line (30 < 40) and would fail the next (20 > 40).
    EXPECT_LT (open.height * 3.0, open.width);
    EXPECT_GT (closed.height * 2.0, closed.width);
}

TEST (Fonts, CapHeightIsTheFontsOwnValueAtTheSize)
{
    // file B at its default instance: the OS/2 table's sCapHeight, scaled to the size
    std::ifstream in (QMXFonts::getFontFolder() + "/.text2v.1", std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE (bytes.empty());
    // Read-only mode without a destroy callback makes the blob borrow the bytes, so the vector
    // must outlive the blob and the face.
    auto* blob = hb_blob_create (bytes.data(), static_cast<unsigned> (bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    auto* face = hb_face_create (blob, 0);
    auto* os2 = hb_face_reference_table (face, HB_TAG ('O', 'S', '/', '2'));
    unsigned length = 0;
    const auto* table = reinterpret_cast<const unsigned char*> (hb_blob_get_data (os2, &length));
    // sCapHeight occupies bytes 88 and 89, so the table must hold at least 90 bytes before they
    // are read.
    ASSERT_GE (length, 90u);
    // Font tables are big-endian and the field is signed: bytes 0x05 and 0xB8 would give 1464.
    const int capUnits = static_cast<std::int16_t> ((table[88] << 8) | table[89]);
    // Font units become pixels through the units per em: 1464 units in an em of 2048 at size 37
    // would give about 26.45.
    const float expected = 37.0f * static_cast<float> (capUnits) / static_cast<float> (hb_face_get_upem (face));
    // table points into this blob, so the references are dropped only after the last read from it
    // and from the face.
    hb_blob_destroy (os2);
    hb_face_destroy (face);
    hb_blob_destroy (blob);
    const QMXTextStyle style (13, 37.0f, 0xff000000u, 0, 0xff111111u, 0.0f);
    EXPECT_NEAR (style.getCapHeight(), expected, 1e-3f);
    QMXTextLine line;
    line.setText ("H", style, { 0.0f, 100.0f });
    // The line's box runs from cap height to baseline, so its height is the cap height wherever
    // the origin lies.
    EXPECT_NEAR (line.bounds().height(), expected, 1e-3f);
}

TEST (Fonts, WithAnEmptyFontFolderStylesDrawInTheDefaultFace)
{
    // in a fresh process: the typefaces of the file ids are made once per process
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The folder must be set before the first typeface is asked for. Failed expectations in the
    // child would not reach the parent, so the results are gathered in ok and returned as the exit
    // code. Ids 0 and 13 need font files and give null; the ids in the loop use embedded fonts and
    // still resolve.
    EXPECT_EXIT (
        {
            const auto empty = std::filesystem::temp_directory_path() / "kyr-empty-font-folder";
            std::filesystem::create_directories (empty);
            QMXFonts::setFontFolder (empty.string());
            bool ok = QMXFonts::typefaceForFontId (0) == nullptr && QMXFonts::typefaceForFontId (13) == nullptr;
            for (const int id : { 3, 4, 5, 6, 12 })
                ok = ok && QMXFonts::typefaceForFontId (id) != nullptr;
            const QMXTextStyle style (0, 30.0f, 0xff000000u, 0, 0xff111111u, 0.0f);
            auto surface = makeSurface (200, 60);
            QMXTextLine::drawText (*surface->getCanvas(), QMXRect::makeXYWH (0, 0, 200, 60), "Gain", style, 1);
            ok = ok && inkedPixels (*surface) > 50 && QMXFonts::typefaceForFontId (4) == QMXFonts::typefaceForFontId (3);
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (UnitGlyphs, MapsUnitTextsToTheMarksOfTheirSet)
{
    struct Case
    {
        const char* unit;
        int set;
        const char* expected;
    };
    // Matching is exact: "Hz " with its trailing space and "HZ" in capitals come back unchanged.
    // The set picks among the marks of one unit, and set numbers such as 7 and -1 still yield a
    // mark.
    const Case cases[] = {
        { "kHz", 2, "\uEC01" }, { "BPM", 1, "\uE808" }, { "Hz ", 0, "Hz " }, { "kHz", 7, "\uE801" },
        { "dB/Oct", 1, "\uEB00" }, { "ms", 0, "\uE806" }, { "#", 2, "\u266F" }, { "b", 0, "\u266D" },
        { "x", 1, "\uE809" }, { "HZ", 0, "HZ" }, { "%", -1, "\uE804" }, { "", 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QMXUnitGlyphs::forUnit (c.unit, c.set), c.expected) << c.unit << " set " << c.set;
}

TEST (TextStyle, OrdersByIdThenSizeThenUnsignedColourThenAlignment)
{
    auto style = [] (int id, float size, std::uint32_t colour, int alignment)
    { return QMXTextStyle (id, size, colour, alignment, 0xff111111u, 0.0f); };
    const auto base = style (1, 12.0f, 0x10000000u, 1);
    // Here and in the next lines one key goes up while the later ones go down, so an earlier key
    // must outweigh them: id 2 at size 1 still sorts after id 1 at size 12.
    EXPECT_TRUE (base < style (2, 1.0f, 0, 0));
    EXPECT_TRUE (base < style (1, 13.0f, 0, 0));
    // As a signed number 0xF0000000 would be negative and sort first.
    EXPECT_TRUE (base < style (1, 12.0f, 0xF0000000u, 0)); // compared as unsigned
    EXPECT_TRUE (base < style (1, 12.0f, 0x10000000u, 2));
    EXPECT_TRUE (base == style (1, 12.0f, 0x10000000u, 1));
    // the outline does not take part
    EXPECT_TRUE (base == QMXTextStyle (1, 12.0f, 0x10000000u, 1, 0xffff0000u, 3.0f));
    const auto paint = base.makePaint();
    EXPECT_TRUE (paint.isAntiAlias());
    EXPECT_EQ (paint.getColour(), 0x10000000u);
    EXPECT_EQ (paint.getStyle(), QMXPaintStyle::fill);
}
