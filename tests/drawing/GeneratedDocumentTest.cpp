/*
 * Checks the content of the drawing document built into the program and of the staged translation
 * table against each other and against the parameter table. forEachList walks the drawing lists of
 * either one and hands each to a visitor under a path-like name, whose last part is the language
 * code where the section has languages. The first tests look at the raw JSON, its counts, shapes
 * and shadows; later ones parse and draw it, then merge the table and compare the resulting titles
 * with the English ones.
 */
#include "DrawingTestSupport.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

using namespace drawingtest;
using juce::QMDrawingData;
using juce::QMDrawingJSON;

namespace
{
// Every drawing-object array of a document, with a name for messages.
void forEachList (const Json& root, const std::function<void (const std::string&, const Json&)>& visit)
{
    // Sections that are absent are skipped, which lets the same walk serve the translation table,
    // where "bg" is missing.
    for (const char* name : { "bg", "bg-adv" })
        if (root.contains (name))
            visit (name, root[name]);
    for (const char* section : { "clump-labels", "clump-labels-adv" })
        if (root.contains (section))
            for (const auto& [code, list] : root[section].items())
                visit (std::string (section) + "/" + code, list);
    if (root.contains ("param-labels"))
        for (const auto& [index, languages] : root["param-labels"].items())
            for (const auto& [code, list] : languages.items())
                visit ("param-labels/" + index + "/" + code, list);
    if (root.contains ("param-bgs"))
        for (const auto& [index, list] : root["param-bgs"].items())
            visit ("param-bgs/" + index, list);
    // These lists are nested by parameter, choice value and language, giving names such as
    // "choices/16/0/ko".
    if (root.contains ("param-string-translations"))
        for (const auto& [index, values] : root["param-string-translations"].items())
            for (const auto& [value, languages] : values.items())
                for (const auto& [code, list] : languages.items())
                    visit ("choices/" + index + "/" + value + "/" + code, list);
}

// Adds up the points each verb takes: 0, 1, 1, 1, 5 needs 1 + 1 + 1 + 1 + 0 = 4. Verbs must lie
// between 0 and 5, because they index the table directly.
std::size_t pointsForVerbs (const Json& verbs)
{
    static constexpr std::size_t perVerb[] { 1, 1, 2, 2, 3, 0 };
    std::size_t count = 0;
    for (const auto& verb : verbs)
        count += perVerb[verb.get<int>()];
    return count;
}

// Only floating-point values can be infinite or NaN, so integers, strings and the rest pass, as do
// empty containers.
bool allFinite (const Json& value)
{
    if (value.is_number_float())
        return std::isfinite (value.get<double>());
    if (value.is_structured())
        for (const auto& child : value)
            if (! allFinite (child))
                return false;
    return true;
}

// If the file cannot be opened, no bytes are read and the result is null, which the caller's
// is_object check reports.
Json translationTable()
{
    std::ifstream in (KYR_STAGED_TRANSLATIONS, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return QMDrawingJSON::decompressAndParse (bytes.data(), bytes.size());
}
} // namespace

TEST (GeneratedDocument, MembersCountsAndKeys)
{
    // a copy: a missing member then reads as null instead of asserting
    auto copy = *QMDrawingJSON::getShared()->getDocument();
    auto* root = &copy;
    ASSERT_TRUE (root->is_object());
    std::vector<std::string> members;
    for (const auto& [key, value] : root->items())
        members.push_back (key);
    // Alphabetical, because a default nlohmann object walks its members sorted by key.
    EXPECT_EQ (members, (std::vector<std::string> { "bg", "bg-adv", "clump-labels", "clump-labels-adv", "flags",
                                                    "hud-controls", "md5", "param-bgs", "param-labels",
                                                    "param-string-translations" }));
    // English is the only language built in; the other eleven come from the table.
    EXPECT_EQ ((*root)["clump-labels"].size(), 1u);
    EXPECT_FALSE ((*root)["clump-labels"]["en"].empty());
    EXPECT_FALSE ((*root)["clump-labels-adv"]["en"].empty());
    EXPECT_EQ ((*root)["param-labels"].size(), 62u);
    for (int index = 0; index < 62; ++index)
        EXPECT_TRUE ((*root)["param-labels"][std::to_string (index)].contains ("en")) << index;
    EXPECT_EQ ((*root)["param-bgs"].size(), 42u);
    EXPECT_EQ ((*root)["param-string-translations"].size(), 24u);
    for (const auto& [index, values] : (*root)["param-string-translations"].items())
    {
        // Keys are parameter numbers written as text, so "16" is compared with the choice names of
        // parameterInfos[16].
        EXPECT_EQ (values.size(), parameterInfos[std::stoi (index)].choiceLabels.size()) << index;
        EXPECT_LE (values.size(), 32u);
    }
    EXPECT_EQ ((*root)["hud-controls"], Json::object());
    EXPECT_EQ ((*root)["flags"], Json::parse (R"({"arm": []})"));
    const auto md5 = (*root)["md5"].get<std::string>();
    EXPECT_EQ (md5.size(), 32u);
    EXPECT_EQ (md5.find_first_not_of ("0123456789abcdef"), std::string::npos) << md5;
    EXPECT_TRUE (allFinite (*root));
}

TEST (GeneratedDocument, EveryObjectIsWellFormed)
{
    auto copy = *QMDrawingJSON::getShared()->getDocument();
    auto* root = &copy;
    std::size_t objects = 0;
    // An ASSERT inside the visitor leaves only that call: the rest of the list is skipped, but the
    // walk goes on with the next one.
    forEachList (*root, [&] (const std::string& name, const Json& list)
    {
        ASSERT_TRUE (list.is_array()) << name;
        for (const auto& object : list)
        {
            ++objects;
            ASSERT_TRUE (object.contains ("default")) << name;
            EXPECT_EQ (object["tag"], "generated") << name;
            ASSERT_TRUE (object.contains ("sk_pts") && object.contains ("sk_verbs")) << name;
            EXPECT_EQ (object["sk_pts"].size(), pointsForVerbs (object["sk_verbs"])) << name;
            for (const auto& verb : object["sk_verbs"])
                EXPECT_NE (verb.get<int>(), 3) << name;
            for (const char* layer : { "default", "dark" })
            {
                if (! object.contains (layer))
                    continue;
                const auto& style = object[layer];
                if (style.contains ("fill"))
                {
                    EXPECT_EQ (style["fill"][0], "f") << name;
                }
                if (style.contains ("stroke"))
                {
                    EXPECT_EQ (style["stroke"][1], 1) << name;
                }
            }
        }
        // nothing is dropped on the way to drawing items, and no path comes out empty
        const auto items = QMDrawingData::parseDrawing (list, "default", { 51 });
        // Naming 51 as hidden matters for the count: the object that carries the hide rule for 51
        // is left out otherwise, and its list would come out one short.
        EXPECT_EQ (items.mItems.size(), list.size()) << name;
        for (const auto& item : items.mItems)
            EXPECT_FALSE (item.mPath.isEmpty()) << name;
    });
    // Guards against an empty pass: with missing sections the visitor would run rarely or not at
    // all, and no check would fail.
    EXPECT_GT (objects, 200u);
}

TEST (GeneratedDocument, BackgroundsWithTheirShadowsAndHideRule)
{
    auto copy = *QMDrawingJSON::getShared()->getDocument();
    auto* root = &copy;
    for (const auto& [name, width] : { std::pair { "bg", 826 }, std::pair { "bg-adv", 1554 } })
    {
        std::vector<double> radii;
        int hiding = 0;
        for (const auto& object : (*root)[name])
        {
            EXPECT_EQ (object["bounds"], Json::array ({ 0, 0, width, 428 })) << name;
            EXPECT_TRUE (object.contains ("dark")) << name;
            if (object["default"].contains ("shadow"))
            {
                const auto& shadow = object["default"]["shadow"];
                radii.push_back (shadow[0].get<double>());
                EXPECT_TRUE (shadow[1] == 0.3 || shadow[1] == 0.5) << name;
                EXPECT_EQ (shadow[3], 0xFF000000u) << name;
                EXPECT_TRUE (object["dark"].contains ("shadow")) << name;
            }
            if (object.contains ("hideIfParametersVisible"))
            {
                ++hiding;
                EXPECT_EQ (object["hideIfParametersVisible"], Json::array ({ 51 })) << name;
            }
        }
        // Sorted so that the comparison does not depend on where in the list the shadows stand.
        std::sort (radii.begin(), radii.end());
        // the document's three shadows lie under the main view; the pages cast none
        EXPECT_EQ (radii, std::string (name) == "bg" ? (std::vector<double> { 1.5, 4, 4 }) : std::vector<double> {}) << name;
        EXPECT_EQ (hiding, std::string (name) == "bg-adv" ? 1 : 0);
    }

    // the cover is drawn only while the channel layout hides the stereo phase
    const auto document = QMDrawingJSON::getShared();
    const auto shown = QMDrawingData::buildBackground (document, 0, true, {});
    const auto hidden = QMDrawingData::buildBackground (document, 0, true, { 51 });
    // Hiding parameter 51 adds exactly one item, which matches the single object in "bg-adv" that
    // carries the rule.
    EXPECT_EQ (hidden.mItems.size(), shown.mItems.size() + 1);

    // drawn, the background covers the layout left of the advanced pane
    const auto list = QMDrawingData::buildBackground (document, 1, false, {});
    auto surface = kyr::canvas::QMXSurface::make (826, 428);
    list.draw (*surface->getCanvas());
    // The points include the top left corner and one on the last row, 427 of 428; alpha 255 means
    // nothing shows through there.
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 465, 427 }, std::pair { 200, 200 }, std::pair { 430, 50 } })
        EXPECT_EQ (surface->getPixel (x, y) >> 24, 255u) << x << "," << y;
}

TEST (GeneratedTranslations, EveryLanguageHasEveryText)
{
    // Not const on purpose: looking up a missing language then yields null with size 0, which
    // fails the count with a message instead of asserting.
    auto table = translationTable();
    ASSERT_TRUE (table.is_object());
    auto copy = *QMDrawingJSON::getShared()->getDocument();
    auto* root = &copy;
    for (unsigned language = 1; language <= 11; ++language)
    {
        const auto code = languageCodeForIndex (language);
        for (const char* section : { "clump-labels", "clump-labels-adv" })
            EXPECT_EQ (table[section][code].size(), (*root)[section]["en"].size()) << section << " " << code;
        for (const auto& [index, languages] : (*root)["param-labels"].items())
        {
            // A parameter whose English list is empty draws no label, so no translation is
            // required.
            if (! languages["en"].empty())
            {
                EXPECT_EQ (table["param-labels"][index][code].size(), 1u) << index << " " << code;
            }
        }
        for (const auto& [index, values] : (*root)["param-string-translations"].items())
            for (const auto& [value, languages] : values.items())
                EXPECT_EQ (table["param-string-translations"][index][value][code].size(), 1u) << index << " " << code;
    }
    EXPECT_FALSE (table.contains ("bg"));
    std::size_t objects = 0;
    forEachList (table, [&] (const std::string& name, const Json& list)
    {
        for (const auto& object : list)
        {
            ++objects;
            EXPECT_EQ (object["sk_pts"].size(), pointsForVerbs (object["sk_verbs"])) << name;
            // the asemic language scribbles with a stroke; the others fill outlines
            const bool asemic = name.ends_with ("/zxx");
            EXPECT_EQ (object["default"].contains ("stroke"), asemic) << name;
            EXPECT_EQ (object["default"].contains ("fill"), ! asemic) << name;
        }
    });
    // as many texts in each language as the document draws in English
    std::size_t english = 0;
    forEachList (*root, [&] (const std::string& name, const Json& list)
    {
        if (name.ends_with ("/en"))
            english += list.size();
    });
    EXPECT_GT (english, 140u);
    // The checks per language look only for what should be there; this total also catches surplus
    // lists, such as a twelfth language. With more than 140 English texts it comes to over 1540.
    EXPECT_EQ (objects, 11u * english);
}

TEST (GeneratedTranslations, MergedTitlesDifferFromEnglishButScribblesKeepItsWidths)
{
    // A separate instance on a copy, so that the merge does not change the shared document other
    // tests use.
    const auto document = std::make_shared<QMDrawingJSON> (*QMDrawingJSON::getShared()->getDocument(), KYR_STAGED_TRANSLATIONS);
    // Asking for language 0 does not load the table, so this baseline is drawn from the built-in
    // text.
    const auto english = QMDrawingData::buildClumpLabels (document, 0, 0, true, {});
    ASSERT_FALSE (english.mItems.empty());
    for (int language = 1; language <= 11; ++language)
    {
        const auto list = QMDrawingData::buildClumpLabels (document, language, 0, true, {});
        // Has to be fatal, because the loop below uses one index for both lists.
        ASSERT_EQ (list.mItems.size(), english.mItems.size()) << language;
        // a title may read the same in a language ("POSITION" in French), not all of them
        std::size_t differing = 0;
        for (std::size_t i = 0; i < list.mItems.size(); ++i)
        {
            const auto a = english.mItems[i].mPath.getBounds();
            const auto b = list.mItems[i].mPath.getBounds();
            // on the English title's anchor: its left edge, its centre or its right edge
            const bool anchored = std::abs (a.left - b.left) <= 2.0f || std::abs (a.right - b.right) <= 2.0f
                                  || std::abs ((a.left + a.right) - (b.left + b.right)) <= 4.0f;
            // Passing on one of the three anchors is enough. The centre test compares left +
            // right, which is twice the centre, so its limit of 4 equals the 2 pixels allowed at
            // the edges.
            EXPECT_TRUE (anchored) << language << " title " << i;
            differing += a == b ? 0 : 1;
            // Language 10 is the one whose scribbles stand in for words. Their width may be off by
            // a tenth plus one pixel: for a title 100 wide, anything from 89 to 111 passes.
            if (language == 10)
            {
                EXPECT_NEAR (b.width(), a.width(), a.width() * 0.1f + 1.0f) << "title " << i;
            }
        }
        // Integer division: with nine titles more than four, so at least five, must differ.
        EXPECT_GT (differing, list.mItems.size() / 2) << language;
    }
    // the choice names of a language that has them; the technical names stay
    const auto korean = QMDrawingData::buildChoiceLabel (document, 16, 0, 1, 0);
    const auto englishChoice = QMDrawingData::buildChoiceLabel (document, 16, 0, 0, 0);
    ASSERT_EQ (korean.mItems.size(), 1u);
    // Bounds stand in for the shapes here; different words are expected to take up different
    // space.
    EXPECT_FALSE (korean.mItems[0].mPath.getBounds() == englishChoice.mItems[0].mPath.getBounds());
}
