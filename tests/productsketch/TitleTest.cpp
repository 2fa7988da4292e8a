/*
 * Tests the title drawing from its outline text to its pixels. An Outline turns path text into
 * commands and back, a MasterSet picks or blends outlines for an amount, and the sketch converts
 * the result into one filled path per group, with colour and opacity set by setValues(). The early
 * tests compare text and numbers, the later ones compare shapes: helpers rasterise two paths into
 * masks of equal size and measure how far they coincide. Group 2 has no masters in the product's
 * data, so it is expected to be empty and is left out of the shape checks.
 */
#include "definition/QMXParameterTable.h"
#include "gui/text/QMXFonts.h"
#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXFont.h"
#include "tests/productsketch/PaintSupport.h"
#include "visuals/KYRJuceToSkPath.h"
#include "visuals/product/KYR6102VariableFontSketch.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <stdexcept>
#include <string>

using productsketch::test::paint;
using Outline = KYR6102VariableFontSketch::Outline;
using MasterSet = KYR6102VariableFontSketch::MasterSet;

namespace
{
// Only exceptions of type E are caught; another type leaves the function and fails the test. The
// fallback text equals none of the expected messages, so a call that does not throw fails as well.
template <typename E>
std::string thrownText (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const E& e)
    {
        return e.what();
    }
    return "nothing thrown";
}

Outline parsed (const std::string& s)
{
    Outline o;
    o.parse (s);
    return o;
}

// All numbers of an outline text, in order.
std::vector<float> numbersOf (const std::string& text)
{
    // The verbs are dropped, so two outlines can be compared number by number only if their
    // commands match; callers check the sizes first.
    std::vector<float> out;
    const Outline o = parsed (text);
    for (const auto& c : o.commands)
        out.insert (out.end(), c.numbers.begin(), c.numbers.end());
    return out;
}

// The path filled into a w x h mask after mapping its bounds onto the whole mask.
std::vector<bool> maskOf (const kyr::canvas::QMXPath& path, int w, int h)
{
    using namespace kyr::canvas;
    // The bounds must have a width and a height, since both are divisors below. Width and height
    // are stretched separately, so position, size and proportions no longer matter and only the
    // shape is compared.
    const QMXRect b = path.getBounds();
    auto surface = QMXSurface::make (w, h);
    auto* canvas = surface->getCanvas();
    canvas->clear (0);
    canvas->scale (static_cast<float> (w) / b.width(), static_cast<float> (h) / b.height());
    // Canvas transforms apply to the path in reverse order of the calls: this shift moves the
    // corner of the bounds to the origin first, and the scale then stretches the result over the
    // mask.
    canvas->translate (-b.left, -b.top);
    QMXPaint paint;
    paint.setColour (0xff000000);
    paint.setAntiAlias (true);
    canvas->drawPath (path, paint);
    std::vector<bool> mask (static_cast<std::size_t> (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask[static_cast<std::size_t> (y * w + x)] = (productsketch::test::alphaAt (*surface, x, y)) >= 128;
    return mask;
}

// Shared area over joint area of two masks of one size.
double overlap (const std::vector<bool>& a, const std::vector<bool>& b)
{
    // Both masks must have the same size, as b is read with a's indices. Identical masks give 1,
    // and two blank ones give 0, so a drawing that shows nothing cannot pass as a match.
    int both = 0, either = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        both += a[i] && b[i] ? 1 : 0;
        either += a[i] || b[i] ? 1 : 0;
    }
    return either == 0 ? 0.0 : static_cast<double> (both) / either;
}

// Counts a pixel with even the faintest alpha, so antialiased edges are included and a result of 0
// means that nothing was painted.
int coveredPixels (const kyr::canvas::QMXSurface& s)
{
    int count = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            count += (s.getPixel (x, y) >> 24) > 0 ? 1 : 0;
    return count;
}
} // namespace

TEST (KYR6102VariableFontSketch, OutlineParsesAndRoundTrips)
{
    Outline o = parsed ("m 1 2 l 3 4.5 c 1 2 3 4 5 6 7 8 9 10 11 12 z m 0.125 -3 l 1 1 z");
    // Five commands and not seven, because z is no command of its own but marks the one before it
    // as closed. The twelve numbers after c stay together in a single command.
    ASSERT_EQ (o.commands.size(), 5u);
    EXPECT_EQ (o.commands[2].verb, 'c');
    EXPECT_EQ (o.commands[2].numbers.size(), 12u);
    EXPECT_TRUE (o.commands[2].closed);
    EXPECT_FALSE (o.commands[1].closed);
    // Numbers are written with two decimals, so 0.125 comes back as 0.12. Parsing this text again
    // gives the same text, which makes it a stable form to compare.
    const std::string text = "m 1.00 2.00 l 3.00 4.50 c 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 10.00 11.00 12.00 z "
                             "m 0.12 -3.00 l 1.00 1.00 z ";
    EXPECT_EQ (o.text, text);
    EXPECT_EQ (parsed (text).toString(), text);

    // a number that will not read ends the parse; the commands so far stay, the text does not change
    Outline partial = parsed ("m 1 2 l 3 4");
    // After a broken parse the two members disagree: the commands come from the new input and the
    // text still from the old one.
    partial.parse ("m 5 6 l 7 . 9");
    ASSERT_EQ (partial.commands.size(), 2u);
    EXPECT_EQ (partial.commands[1].numbers, std::vector<float> { 7.0f });
    EXPECT_EQ (partial.text, "m 1.00 2.00 l 3.00 4.00 ");
}

TEST (KYR6102VariableFontSketch, OutlineErrorsHaveTheirTexts)
{
    EXPECT_EQ (thrownText<std::runtime_error> ([] { parsed ("m 1 2 z"); }), "KYR6102VariableFontSketch wrong token count");
    // Blending needs outlines of the same structure. Outline b has one command more than a, which
    // is the size mismatch; c has as many commands as a, but its second is a curve instead of a
    // line, which is the mark mismatch.
    const Outline a = parsed ("m 1 2 l 3 4");
    const Outline b = parsed ("m 1 2 l 3 4 l 5 6");
    const Outline c = parsed ("m 1 2 c 3 4 5 6 7 8");
    Outline out;
    EXPECT_EQ (thrownText<std::runtime_error> ([&] { out.interpolate (a, b, 0.5f); }), "KYR6102VariableFontSketch size mismatch");
    EXPECT_EQ (thrownText<std::runtime_error> ([&] { out.interpolate (a, c, 0.5f); }), "KYR6102VariableFontSketch mark mismatch");

    // A copy of the table entry, so the broken payloads stay within this test. The errors come out
    // of the constructor: the inner keys must be integers that fit an int, and their values must
    // be strings.
    QMXGuiElementInfo element = guiElements().at (3);
    element.payload = R"({"2": {"x": "m 1 2 l 3 4"}})";
    EXPECT_EQ (thrownText<std::invalid_argument> ([&] { KYR6102VariableFontSketch s (element); }), "invalid stoi argument");
    element.payload = R"({"2": {"99999999999": "m 1 2 l 3 4"}})";
    EXPECT_EQ (thrownText<std::out_of_range> ([&] { KYR6102VariableFontSketch s (element); }), "stoi argument out of range");
    element.payload = R"({"2": {"0": 12}})";
    EXPECT_THROW (KYR6102VariableFontSketch s (element), nlohmann::json::type_error);
    element.payload = R"({"2": )";
    EXPECT_THROW (KYR6102VariableFontSketch s (element), nlohmann::json::parse_error);
}

TEST (KYR6102VariableFontSketch, ValueTableOfTheProductsMasters)
{
    KYR6102VariableFontSketch title;
    MasterSet set = title.mMasterSets[0];   // Tube Amount, masters 0, 100 and 200
    ASSERT_EQ (set.masters.size(), 3u);
    const std::string& m100 = set.masters.at (100).text;
    const std::string& m200 = set.masters.at (200).text;
    const auto a = numbersOf (m100);
    const auto b = numbersOf (m200);
    // The checks below pair the numbers of both masters by index, which needs equal counts.
    ASSERT_EQ (a.size(), b.size());

    struct Row
    {
        float value;
        const char* expect;   // "100", "200", "" or "t" (interpolated at t)
        float t;
    };
    // Between masters the position is linear: 149.9 lies at (149.9 - 100) / 100 = 0.499. The value
    // 100.5 gives master 100 itself and not a blend at 0.005. Outside the masters nothing is
    // clamped: 201 and -0.5 give an empty outline.
    for (const Row& row : { Row { 100.0f, "100", 0 }, Row { 150.0f, "t", 0.5f }, Row { 149.9f, "t", 0.499f },
                            Row { 200.0f, "200", 0 }, Row { 201.0f, "", 0 }, Row { 100.5f, "100", 0 },
                            Row { -0.5f, "", 0 }, Row { -1.5f, "", 0 } })
    {
        const std::string text = set.outlineForValue (row.value);
        const std::string e = row.expect;
        if (e == "100")
            EXPECT_EQ (text, m100) << row.value;
        else if (e == "200")
            EXPECT_EQ (text, m200) << row.value;
        else if (e.empty())
            EXPECT_EQ (text, "") << row.value;
        else
        {
            const auto mid = numbersOf (text);
            ASSERT_EQ (mid.size(), a.size()) << row.value;
            int differing = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
            {
                // The blended text is rounded to two decimals, an error of up to 0.005; the rest
                // of the tolerance is for float arithmetic.
                ASSERT_NEAR (mid[i], a[i] + (b[i] - a[i]) * row.t, 0.006f) << row.value << " number " << i;
                differing += std::fabs (b[i] - a[i]) > 1.0f ? 1 : 0;
            }
            // Guards the check above: if the two masters were nearly alike, it would pass for any
            // t.
            EXPECT_GT (differing, 10);
        }
    }
}

TEST (KYR6102VariableFontSketch, RepeatedValueReturnsTheCachedInterpolation)
{
    KYR6102VariableFontSketch title;
    MasterSet set = title.mMasterSets[1];
    // This first call fills the cache. Anyone who edits the masters afterwards must ask for a
    // different value before the edit shows in the result.
    const std::string first = set.outlineForValue (50.0f);
    // changed masters show only when the value changes
    set.masters.at (100) = set.masters.at (0);
    EXPECT_EQ (set.outlineForValue (50.0f), first);
    EXPECT_NE (set.outlineForValue (50.5f), first);
    EXPECT_EQ (set.outlineForValue (50.5f), set.masters.at (0).text);   // now 0 and 100 are the same outline
}

TEST (KYR6102VariableFontSketch, NewSketchShowsMasterZeroAndTheMissingGroupEmpty)
{
    KYR6102VariableFontSketch title;
    EXPECT_EQ (title.mZOrder, 10);
    EXPECT_EQ (title.mId, 3);
    for (const int group : { 0, 1, 3 })
    {
        juce::Path master;
        master.restoreFromString (title.mMasterSets[static_cast<std::size_t> (group)].masters.at (0).text);
        // The expected path takes the same route from text to path as the sketch's own, so point
        // count and bounds can be compared exactly.
        const auto expected = juceToSkPath (master);
        ASSERT_FALSE (title.mItems[static_cast<std::size_t> (group)].mPath.isEmpty()) << group;
        EXPECT_EQ (title.mItems[static_cast<std::size_t> (group)].mPath.points().size(), expected.points().size()) << group;
        EXPECT_EQ (title.mItems[static_cast<std::size_t> (group)].mPath.getBounds(), expected.getBounds()) << group;
    }
    EXPECT_TRUE (title.mMasterSets[2].masters.empty());   // no "45" in the document
    EXPECT_TRUE (title.mItems[2].mPath.isEmpty());
}

TEST (KYR6102VariableFontSketch, ColourAndOpacityFollowDrivePowerAndSwitches)
{
    KYR6102VariableFontSketch title;
    const auto& c = title.mElement->primaryColour;
    const juce::Colour base = juce::Colour::fromFloatRGBA (c.r, c.g, c.b, 1.0f);
    const juce::Colour grey (0.0f, 0.0f, 0.95f, static_cast<juce::uint8> (255));

    // power 0: m = 0, 90 % towards grey, alpha sqrt(0.35) of full; tube off hides group 1
    title.setValues (0, 0, 100, 0, 1, 0, 0, 1, 0);
    // The alpha of 151 is sqrt(0.35) x 255 = 150.9, rounded. Group 2 is checked too: it has a
    // colour although its path is empty.
    const juce::Colour dim = base.interpolatedWith (grey, 0.9f);
    EXPECT_EQ (title.mItems[0].mFillColour >> 24, 0u);
    for (const std::size_t group : { 1u, 2u, 3u })
    {
        EXPECT_EQ (title.mItems[group].mFillColour >> 24, 151u) << group;
        EXPECT_EQ (title.mItems[group].mFillColour & 0xFFFFFFu, dim.getARGB() & 0xFFFFFFu) << group;
    }

    // full drive and power: the element's colour itself, opaque
    title.setValues (0, 0, 100, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ (title.mItems[0].mFillColour, base.getARGB());

    // dark mode takes the second colour and the dark grey
    title.mDarkMode = 1;
    // The mode is set before this call because the fill colours are read straight after it. The
    // switch value of 0.5 turns into an alpha of 0.5 x 255 = 127.5, rounded to 128, so the
    // switches fade a group rather than just showing or hiding it.
    title.setValues (0, 0, 100, 1, 1, 0, 0, 0.5f, 1);
    const auto& d = title.mElement->secondaryColour;
    EXPECT_EQ (title.mItems[1].mFillColour, juce::Colour::fromFloatRGBA (d.r, d.g, d.b, 1.0f).getARGB());
    EXPECT_EQ (title.mItems[3].mFillColour >> 24, 128u);
}

TEST (KYR6102VariableFontSketch, CoverageFollowsTheAmounts)
{
    KYR6102VariableFontSketch title;
    // The other groups are switched off in these calls, so the pixels counted belong to group 0
    // alone. That is why the amount 201, which lies past the last master, must leave the surface
    // entirely blank.
    title.setValues (0, 0, 100, 1, 0, 0, 0, 0, 1);
    const int atZero = coveredPixels (*paint (title));
    title.setValues (200, 0, 100, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ (title.mLayers[0].mDirty, 1u);
    const int atFull = coveredPixels (*paint (title));
    EXPECT_GT (atZero, 500);
    EXPECT_NE (atZero, atFull);
    title.setValues (201, 0, 100, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ (coveredPixels (*paint (title)), 0);
}

// Each group shows its part of the name in the letters of the text font at the weight its amount
// stands for: 0, 100 and 200 are weights 200, 400 and 900, and because the font itself blends
// linearly between its masters at 100, 400 and 900, amounts between them are the font's own
// intermediate weights (50 is 300, 150 is 650). The drawing is compared with the font's text set
// side by side at the same size of box; the wrong weight or the wrong letters do not match.
TEST (KYR6102VariableFontSketch, GroupsShowTheFontsLettersAtTheWeightOfTheirAmount)
{
    // Stops the test at once if the font cannot be loaded, as each comparison below needs it.
    ASSERT_NE (QMXFonts::loadVariableTypeface (400.0f, 100.0f, 0.0f), nullptr);
    // The font size of 100 and the origin have no influence on the result, since maskOf()
    // stretches the path's bounds to the mask.
    auto text = [] (const char* utf8, float weight) {
        const kyr::canvas::QMXFont font (QMXFonts::loadVariableTypeface (weight, 100.0f, 0.0f), 100.0f);
        return font.textToPath (utf8, 0.0f, 0.0f);
    };

    KYR6102VariableFontSketch title;
    struct Group
    {
        std::size_t item;
        int parameter;
        const char* letters;
        const char* otherLetters;
    };
    struct Amount
    {
        float value;
        float weight;
        float otherWeight;
    };
    // The other weight is the far end of the scale: 900 for amounts up to 100, and 200 above that.
    // The other letters differ from the right ones in a single character.
    for (const Group group : { Group { 0, 2, "QUEN", "OUEN" }, Group { 1, 7, "FEL", "FFL" }, Group { 3, 13, "3 R7", "3 B7" } })
        for (const Amount amount : { Amount { 0, 200, 900 }, Amount { 50, 300, 900 }, Amount { 100, 400, 900 },
                                     Amount { 150, 650, 200 }, Amount { 200, 900, 200 } })
        {
            SCOPED_TRACE (std::string (group.letters) + " at " + std::to_string (amount.value));
            auto& set = title.mMasterSets[group.item];
            juce::Path outline;
            outline.restoreFromString (set.outlineForValue (amount.value));
            const auto drawn = juceToSkPath (outline);

            // inside its control's box, at every amount
            const auto bounds = drawn.getBounds();
            const auto box = parameterInfos[group.parameter].bounds;
            EXPECT_GE (bounds.left, box.x);
            EXPECT_GE (bounds.top, box.y);
            EXPECT_LE (bounds.right, box.x + box.width);
            EXPECT_LE (bounds.bottom, box.y + box.height);

            // a mask 8 times the drawn size, so that the thinnest strokes cover whole pixels
            const int w = static_cast<int> (std::ceil (bounds.width() * 8.0f));
            const int h = static_cast<int> (std::ceil (bounds.height() * 8.0f));
            const auto shown = maskOf (drawn, w, h);
            // The wrong letters get a higher limit than the wrong weight, 0.95 against 0.75,
            // because only one character of the group differs and the rest still coincides.
            EXPECT_GT (overlap (shown, maskOf (text (group.letters, amount.weight), w, h)), 0.97);
            EXPECT_LT (overlap (shown, maskOf (text (group.letters, amount.otherWeight), w, h)), 0.75);
            EXPECT_LT (overlap (shown, maskOf (text (group.otherLetters, amount.weight), w, h)), 0.95);
        }
}
