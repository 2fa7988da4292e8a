/*
 * Feeds small JSON drawings to the drawing parser and the section readers, then inspects the item
 * lists that come back. Two kinds of bad input are kept apart: a member of the wrong type or
 * length drops its whole object, while a well-formed value that cannot be used only loses its
 * effect. The object helper supplies a path where a case gives none, and parse hands the list over
 * with a default layer and an empty parameter set. The last test goes through whole documents
 * instead, checking which list each reader reaches.
 */
#include "DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace drawingtest;
using juce::QMDrawingData;
using kyr::canvas::QMXDashPathEffect;
using kyr::canvas::QMXDiscretePathEffect;

namespace
{
// Three points serve four verbs: 0 and the two 1s take one point each, and the final 5 takes none.
const Json square = Json::parse (R"({"sk_pts": [[0, 0], [10, 0], [10, 10]], "sk_verbs": [0, 1, 1, 5]})");

Json object (const char* text)
{
    // Text that brings its own "sk_pts" keeps its path untouched. Anything else gets both path
    // members from the square, so the text must be a JSON object for the merge to work.
    auto value = Json::parse (text);
    if (! value.contains ("sk_pts"))
        value.update (square);
    return value;
}

QMXDrawingList parse (const Json& objects, const char* layer = "default", const QMDrawingData::ParameterSet& set = {})
{
    return QMDrawingData::parseDrawing (objects, layer, set);
}
} // namespace

TEST (ParseDrawing, LayerFallsBackToDefaultBothWays)
{
    const Json both = Json::array ({ object (R"({"default": {"fill": ["f", 4278190335]}, "dark": {"fill": ["f", 4278255360]}})") });
    const Json onlyDefault = Json::array ({ object (R"({"default": {"fill": ["f", 4278190335]}})") });
    const Json neither = Json::array ({ object (R"({"bounds": [1, 2, 3, 4]})") });

    // Colours are decimal ARGB in the JSON: 4278190335 is 0xFF0000FF and 4278255360 is 0xFF00FF00.
    EXPECT_EQ (parse (both, "default").mItems.at (0).mFillColour, 0xFF0000FFu);
    EXPECT_EQ (parse (both, "dark").mItems.at (0).mFillColour, 0xFF00FF00u);
    EXPECT_EQ (parse (onlyDefault, "dark").mItems.at (0).mFillColour, 0xFF0000FFu);
    // Having no usable layer is not an error: the object still yields an item, with fill 0 and no
    // stroke.
    const auto empty = parse (neither, "dark");
    ASSERT_EQ (empty.mItems.size(), 1u);
    EXPECT_EQ (empty.mItems[0].mFillColour, 0u);
    EXPECT_FALSE (empty.mItems[0].mHasStroke);
}

TEST (ParseDrawing, HideRuleNeedsEveryListedParameterInTheSet)
{
    struct Case
    {
        const char* hide;
        QMDrawingData::ParameterSet set;
        std::size_t items;
    };
    // An object is kept only if the set holds every listed index: { 3 } lacks 7, so [3, 7] is
    // dropped, while { 3, 7, 9 } keeps it. An empty list asks for nothing and is kept, and 3.5 is
    // not cut down to match 3.
    const Case cases[] {
        { "[3, 7]", { 3 }, 0 }, { "[3, 7]", { 3, 7, 9 }, 1 }, { "[]", {}, 1 }, { "[3.5]", { 3 }, 0 }, { "[7]", {}, 0 },
    };
    for (const auto& c : cases)
    {
        auto value = object (R"({"default": {}})");
        value["hideIfParametersVisible"] = Json::parse (c.hide);
        EXPECT_EQ (parse (Json::array ({ value }), "default", c.set).mItems.size(), c.items) << c.hide;
    }

    // the label readers pass an empty set: any object that lists an index is dropped
    const auto document = documentOf (Json::parse (R"({"param-labels": {"4": {"en": [
        {"default": {}, "hideIfParametersVisible": [4]}, {"default": {}}, {"default": {}, "hideIfParametersVisible": []}]}},
        "param-bgs": {"4": [{"default": {}, "hideIfParametersVisible": [1]}]}})"));
    // Even the parameter being drawn does not count as present: the object listing 4 is dropped
    // from the label of parameter 4, leaving the unmarked one and the one with an empty list.
    EXPECT_EQ (QMDrawingData::buildParamLabel (document, 4, 0, 0).mItems.size(), 2u);
    EXPECT_EQ (QMDrawingData::buildParamBackground (document, 4, 0).mItems.size(), 0u);
}

TEST (ParseDrawing, StyleMembersMakeTheirEffects)
{
    const auto list = parse (Json::array ({
        object (R"({"default": {"dash": [[4, 2], 1], "stroke": [4294901760, 2]}, "shake": [3, 1]})"),
        object (R"({"default": {"dash": [[4, 2], 1]}})"),
        object (R"({"default": {"fill": ["f", 4294967295], "shadow": [1.5, 0.3, [1.9, 2.9, 10.5, 20.7], 4278190080]}})"),
        object (R"({"default": {"fill": ["g", [[4294901760, [0, 0]], [4278190335, [10, 0]]]]}, "blur": [6]})"),
        object (R"({"default": {"fill": ["x", 4294901760]}})"),
    }));
    ASSERT_EQ (list.mItems.size(), 5u);

    // This object has both a dash and a shake, and the shake's effect is the one the item carries.
    // The next item has the dash alone and keeps it.
    const auto& shaken = list.mItems[0];
    EXPECT_NE (dynamic_cast<const QMXDiscretePathEffect*> (shaken.mPathEffect.get()), nullptr);
    EXPECT_TRUE (shaken.mHasStroke);
    EXPECT_EQ (shaken.mStrokeColour, 0xFFFF0000u);
    EXPECT_EQ (shaken.mStrokeWidth, 2.0f);
    EXPECT_NE (dynamic_cast<const QMXDashPathEffect*> (list.mItems[1].mPathEffect.get()), nullptr);

    // A shadow displaces the fill: white was given, yet the item's fill colour is 0.
    const auto& shadow = list.mItems[2];
    EXPECT_EQ (shadow.mFillColour, 0u);
    ASSERT_TRUE (shadow.mShadow.isValid());
    // Radius and clip are cut down, not rounded: 1.5 becomes 1, and 1.9, 2.9, 10.5, 20.7 become 1,
    // 2, 10, 20. Only the opacity is rounded.
    EXPECT_EQ (shadow.mShadow.get().radius, 1);
    EXPECT_EQ (shadow.mShadow.get().colour.getARGB(), 0x4D000000u); // round (0.3 * 255) = 77
    EXPECT_EQ (shadow.mShadow.get().offset, juce::Point<int>());
    EXPECT_EQ (shadow.mShadowClip, (std::array<int, 4> { 1, 2, 10, 20 }));

    // A gradient lives in the shader, so the plain fill colour stays 0. The blur value is not the
    // sigma itself: 6 gives 2.
    const auto& gradient = list.mItems[3];
    EXPECT_NE (gradient.mShader, nullptr);
    EXPECT_EQ (gradient.mFillColour, 0u);
    EXPECT_NE (gradient.mMaskFilter, nullptr);
    EXPECT_FLOAT_EQ (gradient.mMaskFilter->getSigma(), 2.0f);

    // An unknown fill kind is still a string, so the object survives without a fill. A kind that
    // is a number, such as 7, drops the object in the next test.
    EXPECT_EQ (list.mItems[4].mFillColour, 0u);
    EXPECT_EQ (list.mItems[4].mShader, nullptr);

    // reading an absent shadow raises
    EXPECT_THROW (list.mItems[0].mShadow.get(), std::runtime_error);
}

TEST (ParseDrawing, AMemberOfTheWrongKindDropsOnlyItsObject)
{
    // Each entry breaks a type or a length: a string in place of a number, a bare number in place
    // of a list, or a list that is too short, such as the point [3] with one coordinate.
    const char* bad[] {
        R"({"default": 3})",
        R"({"default": {"fill": 5}})",
        R"({"default": {"fill": ["f", "red"]}})",
        R"({"default": {"fill": [7, 1]}})",
        R"({"default": {"fill": ["g", [[1, [0]], [2, [1, 1]]]]}})",
        R"({"default": {"stroke": [1]}})",
        R"({"default": {"dash": [1, 2]}})",
        R"({"default": {"dash": [["a"], 0]}})",
        R"({"default": {"shadow": [4, 0.5, [0, 0, 1], 0]}})",
        R"({"default": {}, "shake": [1]})",
        R"({"default": {}, "blur": ["x"]})",
        R"({"default": {}, "bounds": ["a", 1, 2, 3]})",
        R"({"default": {}, "hideIfParametersVisible": "3"})",
        R"({"default": {}, "sk_pts": [[1, 2], [3]], "sk_verbs": [0, 1]})",
        R"({"default": {}, "sk_pts": [[1, 2]], "sk_verbs": ["move"]})",
        R"(17)",
    };
    for (const char* text : bad)
    {
        // The bad entry stands between two good ones, so a count of 2 shows that parsing went on
        // past it. It is parsed without the object helper, which could not merge a path into 17; a
        // missing path does not drop an object by itself.
        const Json list = Json::array ({ object (R"({"default": {}, "tag": "a"})"), Json::parse (text),
                                         object (R"({"default": {}, "tag": "b"})") });
        EXPECT_EQ (parse (list).mItems.size(), 2u) << text;
    }
}

TEST (ParseDrawing, AnUnusableValueLeavesOutOnlyItsEffect)
{
    // JSON text has no way to write NaN, so it is put in after parsing.
    auto nanBlur = object (R"({"default": {"fill": ["f", 4294901760]}})");
    nanBlur["blur"] = Json::array ({ std::numeric_limits<double>::quiet_NaN() });
    // These values have the right types but cannot be used: a negative dash length, stroke width
    // or colour, a shake of 0, and a shadow radius of 1e30, far beyond an int.
    const auto list = parse (Json::array ({
        nanBlur,
        object (R"({"default": {"dash": [[-1, 2], 0], "fill": ["f", 4294901760]}})"),
        object (R"({"default": {"stroke": [4294901760, -1]}})"),
        object (R"({"default": {"fill": ["f", -5]}})"),
        object (R"({"default": {}, "shake": [0, 1]})"),
        object (R"({"default": {"shadow": [1e30, 0.5, [0, 0, 10, 10], 4278190080], "fill": ["f", 4294901760]}})"),
    }));
    ASSERT_EQ (list.mItems.size(), 6u);
    EXPECT_EQ (list.mItems[0].mMaskFilter, nullptr);
    EXPECT_EQ (list.mItems[0].mFillColour, 0xFFFF0000u);
    EXPECT_EQ (list.mItems[1].mPathEffect, nullptr);
    EXPECT_FALSE (list.mItems[2].mHasStroke);
    EXPECT_EQ (list.mItems[3].mFillColour, 0u);
    EXPECT_EQ (list.mItems[4].mPathEffect, nullptr);
    // A rejected shadow still displaces the fill: red was given, but the colour stays 0. The
    // rejected blur and dash above leave their fills alone.
    EXPECT_FALSE (list.mItems[5].mShadow.isValid());
    EXPECT_EQ (list.mItems[5].mFillColour, 0u);
    for (const auto& item : list.mItems)
        EXPECT_FALSE (item.mPath.isEmpty());
}

TEST (ParseDrawing, PathsAndBounds)
{
    // The first three paths come out empty for different reasons: two verbs use only two of three
    // points, the verbs are absent, and 9 is no known verb. The fourth is valid, as verb 0 takes
    // one point and verb 2 takes two.
    const auto list = parse (Json::parse (R"([
        {"default": {}, "sk_pts": [[0, 0], [1, 1], [2, 2]], "sk_verbs": [0, 1]},
        {"default": {}, "sk_pts": [[0, 0], [1, 1]]},
        {"default": {}, "sk_pts": [[0, 0], [1, 1]], "sk_verbs": [0, 9]},
        {"default": {}, "sk_pts": [[0, 0, 7], [1, 1, 8], [4, 0]], "sk_verbs": [0, 2], "bounds": [1, 2]},
        {"default": {}, "bounds": [1, 2, 3, 4, 5]}
    ])"));
    ASSERT_EQ (list.mItems.size(), 5u);
    EXPECT_TRUE (list.mItems[0].mPath.isEmpty());
    EXPECT_TRUE (list.mItems[1].mPath.isEmpty());
    EXPECT_TRUE (list.mItems[2].mPath.isEmpty());
    EXPECT_EQ (list.mItems[3].mPath.verbs().size(), 2u);
    // Coordinates after the second are ignored, so points of mixed length can share a path.
    EXPECT_EQ (list.mItems[3].mPath.points()[2], (kyr::canvas::QMXPoint { 4, 0 }));
    // Short bounds are filled up with zeros, and long ones are cut after four numbers.
    EXPECT_EQ (list.mItems[3].mBounds, (std::array<float, 4> { 1, 2, 0, 0 }));
    EXPECT_EQ (list.mItems[4].mBounds, (std::array<float, 4> { 1, 2, 3, 4 }));

    // an object's member values in key order; null and scalars give nothing
    const auto keyed = parse (Json::parse (R"({"b": {"default": {}, "bounds": [2]}, "a": {"default": {}, "bounds": [1]}})"));
    ASSERT_EQ (keyed.mItems.size(), 2u);
    EXPECT_EQ (keyed.mItems[0].mBounds[0], 1.0f);
    EXPECT_TRUE (parse (Json()).mItems.empty());
    EXPECT_TRUE (parse (Json (4)).mItems.empty());
}

TEST (SectionReaders, FollowTheirPathsAndNeverChangeTheDocument)
{
    // Lists that could be mistaken for each other differ in length, so the item count tells which
    // one a reader reached.
    const auto value = Json::parse (R"({
        "bg": [{"default": {}, "tag": "bg"}],
        "bg-adv": [{"default": {}}, {"default": {}}],
        "clump-labels": {"en": [{"default": {}}], "ko": [{"default": {}}, {"default": {}}]},
        "param-labels": {"3": {"en": [{"default": {}}]}},
        "param-bgs": {"3": [{"default": {}}, {"default": {}}, {"default": {}}]},
        "param-string-translations": {"3": {"1": {"en": [{"default": {}}], "ko": [{"default": {}}, {"default": {}}]},
                                             "2": {"en": [{"default": {}}]}}},
        "hud-controls": {"0": {"1": {"ja": [{"default": {}}]}}},
        "flags": {"arm": [{"default": {}}]}
    })");
    const auto document = documentOf (value);
    EXPECT_EQ (QMDrawingData::buildBackground (document, 0, false, {}).mItems.size(), 1u);
    EXPECT_EQ (QMDrawingData::buildBackground (document, 1, true, {}).mItems.size(), 2u);
    // Language 1 finds the two "ko" objects. Language 2 has no entry here and gives nothing, so
    // these titles do not fall back to "en".
    EXPECT_EQ (QMDrawingData::buildClumpLabels (document, 1, 0, false, {}).mItems.size(), 2u);
    EXPECT_EQ (QMDrawingData::buildClumpLabels (document, 2, 0, false, {}).mItems.size(), 0u);
    // The advanced flag selects a separate section, absent here; the "en" titles of the main
    // section must not stand in for it.
    EXPECT_EQ (QMDrawingData::buildClumpLabels (document, 0, 0, true, {}).mItems.size(), 0u);
    EXPECT_EQ (QMDrawingData::buildParamBackground (document, 3, 1).mItems.size(), 3u);
    EXPECT_EQ (QMDrawingData::buildNamedLayer (document, "arm").mItems.size(), 1u);
    EXPECT_EQ (QMDrawingData::buildNamedLayer (document, "none").mItems.size(), 0u);
    EXPECT_EQ (QMDrawingData::buildHudLabel (document, 0, 1, 2).mItems.size(), 1u);
    EXPECT_EQ (QMDrawingData::buildHudLabel (document, 0, 1, 0).mItems.size(), 0u);

    // a choice falls back to "en"; a name label does not
    EXPECT_EQ (QMDrawingData::buildChoiceLabel (document, 3, 1, 1, 0).mItems.size(), 2u);
    // Value 2 has no "ko" list, so its single "en" object is used. Value 7 has no entry in any
    // language, which leaves nothing to fall back to.
    EXPECT_EQ (QMDrawingData::buildChoiceLabel (document, 3, 2, 1, 0).mItems.size(), 1u);
    EXPECT_EQ (QMDrawingData::buildChoiceLabel (document, 3, 7, 1, 0).mItems.size(), 0u);
    EXPECT_EQ (QMDrawingData::buildParamLabel (document, 3, 0, 0).mItems.size(), 1u);
    EXPECT_EQ (QMDrawingData::buildParamLabel (document, 3, 1, 0).mItems.size(), 0u);
    // An unknown parameter, a language index out of range and a null document all give an empty
    // list instead of raising.
    EXPECT_EQ (QMDrawingData::buildParamLabel (document, 99, 0, 0).mItems.size(), 0u);
    EXPECT_EQ (QMDrawingData::buildParamLabel (document, 3, 40, 0).mItems.size(), 0u);
    EXPECT_EQ (QMDrawingData::buildParamLabel (nullptr, 3, 0, 0).mItems.size(), 0u);

    // The lookups of absent keys above matter here: indexing a mutable JSON object with a missing
    // key inserts a null member, which this comparison would catch.
    EXPECT_EQ (*document->getDocument(), value);
}
