// The generated drawing document against the placement tables, in every language it ships: where each
// text lands as the editor draws it (name labels in their control's coordinates, choice texts centred
// on their value area, titles in the layout's), that it stays inside the window or its page, clear of
// every other control, element, button and text, that choice texts fit their control, and that no
// text is set smaller than the smallest text size. Then the backgrounds: the main one leaves the
// advanced pane to the sliding pages, and white icons read on the dark backdrops.

#include "DrawingTestSupport.h"

#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace drawingtest;
using juce::QMDrawingData;
using juce::QMDrawingJSON;

namespace
{
constexpr float paneX = 466.0f;
constexpr float pageStep = 364.0f;
constexpr float pageWidth = 360.0f;
constexpr float smallestTextSize = 9.0f;
// the capitals of the text font, as a fraction of its size
constexpr float capHeight = 0.7275f;

struct Box
{
    float left = 0, top = 0, right = 0, bottom = 0;

    static Box of (const QMXRect4& r) { return { r.x, r.y, r.x + r.width, r.y + r.height }; }
    Box moved (float dx, float dy) const { return { left + dx, top + dy, right + dx, bottom + dy }; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    // overlapping with an area, not only touching
    bool overlaps (const Box& o) const
    {
        return std::min (right, o.right) - std::max (left, o.left) > 0.05f && std::min (bottom, o.bottom) - std::max (top, o.top) > 0.05f;
    }
    bool inside (const Box& o, float slack = 0.05f) const
    {
        return left >= o.left - slack && top >= o.top - slack && right <= o.right + slack && bottom <= o.bottom + slack;
    }
};

std::ostream& operator<< (std::ostream& out, const Box& b)
{
    return out << "[" << b.left << ", " << b.top << " .. " << b.right << ", " << b.bottom << "]";
}

// What a text may not cover: a control, a display or meter, or a button, with the parameter it
// belongs to (-1 for none).
struct Obstacle
{
    std::string name;
    Box box;
    int parameter = -1;
};

struct Text
{
    std::string name;
    Box box;
    int owner = -1;     // the parameter whose control draws it, -1 for the layout's titles
    bool choice = false;
    bool latin = false;  // drawn in Latin letters or digits, so its capitals tell its size
};

// The views the editor composes: the main view (fixed, drawn over the pane) and one per page.
enum View
{
    mainView = -1
};

int pageOf (const QMXParameterInfo& info)
{
    return info.panelGroup == QMXPanelGroup::advancedPane ? info.advancedPage : mainView;
}

bool isFixedInPane (const QMXParameterInfo& info)
{
    return info.panelGroup == QMXPanelGroup::settingsRow || info.panelGroup == QMXPanelGroup::pageSelector;
}

float pageOffset (int page)
{
    return pageStep * static_cast<float> (page);
}

Box pageBox (int page)
{
    return { paneX + pageOffset (page), 0, paneX + pageOffset (page) + pageWidth, 428 };
}

// Every control, element and button that shows in a view, in that view's coordinates: a page's own, the
// selector and settings row over it; for the main view its own and, over the pane, each page slid in.
std::vector<Obstacle> obstaclesOf (int view)
{
    std::vector<Obstacle> list;
    auto add = [&] (std::string name, Box box, int parameter)
    {
        if (view == mainView || box.overlaps (pageBox (view)))
            list.push_back ({ std::move (name), box, parameter });
    };
    for (const auto& info : parameterInfos)
    {
        const auto box = Box::of (info.bounds);
        const int page = pageOf (info);
        const auto name = std::string ("control ") + info.name;
        if (view == mainView)
        {
            if (page == mainView)
                add (name, box, info.index);
            else
                add (name + " (slid in)", box.moved (-pageOffset (page), 0), info.index);
        }
        else if (page == view)
            add (name, box, info.index);
        else if (isFixedInPane (info))
            add (name, box.moved (pageOffset (view), 0), info.index);
    }
    for (const auto& [id, element] : guiElements())
    {
        // the title display spans the whole main panel: its letters are the amount controls'
        if (id == 3)
            continue;
        const auto box = Box::of (element.bounds);
        const int parameter = element.parameter.isValid() ? element.parameter.get() : -1;
        const auto name = std::string ("element ") + element.name;
        if (view == mainView)
            add (name, element.inAdvancedPane ? box.moved (-pageOffset (element.advancedPage), 0) : box, parameter);
        else if (element.inAdvancedPane && element.advancedPage == view)
            add (name, box, parameter);
    }
    if (view == mainView)
        for (const auto& [id, button] : taskButtonLayout())
            add ("button " + std::to_string (id), { button.x, button.y, button.x + button.width, button.y + button.height }, -1);
    return list;
}

Box inkOf (const QMXDrawingList& list)
{
    Box all { 1e9f, 1e9f, -1e9f, -1e9f };
    for (const auto& item : list.mItems)
    {
        const auto b = item.mPath.getBounds();
        all = { std::min (all.left, b.left), std::min (all.top, b.top), std::max (all.right, b.right), std::max (all.bottom, b.bottom) };
    }
    return all;
}

// The drawing bounds of a list, as the controls centre it (QMXDrawableCustomComponent's rule).
Box frameOf (const QMXDrawingList& list)
{
    const auto& b = list.mItems.front().mBounds;
    if (b[2] > 0.0f && b[3] > 0.0f)
        return { b[0], b[1], b[0] + b[2], b[1] + b[3] };
    return inkOf (list);
}

// The area a choice text is centred on, in editor coordinates: the value's segment for the page
// selector, else the control's value area.
Box choiceAreaOf (const QMXParameterInfo& info, int value)
{
    if (info.controlKind == QMXControlKind::pageSelector || info.controlKind == QMXControlKind::toggle)
        return Box::of (info.choiceAreas.at (static_cast<std::size_t> (value)));
    return Box::of (info.activeArea).moved (info.bounds.x, info.bounds.y);
}

QMXDrawingList itemsOf (const Json& list)
{
    return QMDrawingData::parseDrawing (list, "default", {});
}

const Json* member (const Json& root, std::initializer_list<std::string> path)
{
    const Json* at = &root;
    for (const auto& key : path)
    {
        if (! at->is_object() || ! at->contains (key))
            return nullptr;
        at = &(*at)[key];
    }
    return at;
}

struct Language
{
    std::string code;
    const Json* root;
};

// The texts of one language, each placed as the editor draws it, sorted by the view they show in.
std::map<int, std::vector<Text>> textsOf (const Language& language)
{
    std::map<int, std::vector<Text>> views;
    const bool latinLanguage = language.code == "en";
    auto hasLatin = [&] (const std::string& english)
    {
        return latinLanguage && std::any_of (english.begin(), english.end(), [] (unsigned char c) { return std::isalnum (c) != 0; });
    };

    if (const auto* titles = member (*language.root, { "clump-labels", language.code }))
        for (const auto& object : *titles)
        {
            const auto list = itemsOf (Json::array ({ object }));
            views[mainView].push_back ({ "main title", inkOf (list), -1, false, latinLanguage });
        }
    if (const auto* titles = member (*language.root, { "clump-labels-adv", language.code }))
        for (const auto& object : *titles)
        {
            const auto list = itemsOf (Json::array ({ object }));
            const auto ink = inkOf (list);
            const int page = static_cast<int> (std::floor (((ink.left + ink.right) * 0.5f - paneX) / pageStep));
            views[page].push_back ({ "page title", ink, -1, false, latinLanguage });
        }

    for (const auto& info : parameterInfos)
    {
        const int view = pageOf (info);
        const auto index = std::to_string (info.index);
        if (const auto* label = member (*language.root, { "param-labels", index, language.code }); label != nullptr && ! label->empty())
        {
            const auto list = itemsOf (*label);
            // drawn in the control's own coordinates
            views[view].push_back ({ std::string ("label of ") + info.name, inkOf (list).moved (info.bounds.x, info.bounds.y), info.index,
                                     false, latinLanguage });
        }
        for (std::size_t value = 0; value < info.choiceLabels.size(); ++value)
        {
            const auto* choice = member (*language.root, { "param-string-translations", index, std::to_string (value), language.code });
            if (choice == nullptr || choice->empty())
                continue;
            const auto list = itemsOf (*choice);
            const auto frame = frameOf (list);
            const auto area = choiceAreaOf (info, static_cast<int> (value));
            const auto placed = inkOf (list).moved ((area.left + area.right - frame.left - frame.right) * 0.5f,
                                                    (area.top + area.bottom - frame.top - frame.bottom) * 0.5f);
            views[view].push_back ({ std::string ("choice \"") + info.choiceLabels[value] + "\" of " + info.name, placed, info.index, true,
                                     hasLatin (info.choiceLabels[value]) });
        }
    }
    return views;
}

class LayoutGeometry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        document = new Json (*QMDrawingJSON::getShared()->getDocument());
        std::ifstream in (KYR_STAGED_TRANSLATIONS, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        translations = new Json (QMDrawingJSON::decompressAndParse (bytes.data(), bytes.size()));
    }
    static void TearDownTestSuite()
    {
        delete document;
        delete translations;
    }

    static std::vector<Language> languages()
    {
        std::vector<Language> list { { "en", document } };
        for (unsigned language = 1; language <= 11; ++language)
            list.push_back ({ languageCodeForIndex (language), translations });
        return list;
    }

    static inline Json* document = nullptr;
    static inline Json* translations = nullptr;
};

TEST_F (LayoutGeometry, EveryTextStaysInItsViewClearOfOtherControlsAndTexts)
{
    ASSERT_TRUE (translations->is_object());
    for (const auto& language : languages())
    {
        SCOPED_TRACE (language.code);
        const auto views = textsOf (language);
        ASSERT_TRUE (views.contains (mainView));
        for (int page = 0; page < 3; ++page)
            EXPECT_TRUE (views.contains (page)) << "page " << page << " draws no text";

        for (const auto& [view, texts] : views)
        {
            const Box area = view == mainView ? Box { 0, 0, 826, 428 } : pageBox (view);
            const auto obstacles = obstaclesOf (view);
            for (std::size_t i = 0; i < texts.size(); ++i)
            {
                const auto& text = texts[i];
                EXPECT_TRUE (text.box.inside (area)) << text.name << " " << text.box << " leaves its view " << area;
                for (const auto& obstacle : obstacles)
                {
                    if (obstacle.parameter == text.owner && text.owner >= 0)
                        continue;
                    EXPECT_FALSE (text.box.overlaps (obstacle.box)) << text.name << " " << text.box << " covers " << obstacle.name << " "
                                                                    << obstacle.box;
                }
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                {
                    const auto& other = texts[j];
                    // the values of one control are shown one at a time
                    if (text.choice && other.choice && text.owner == other.owner)
                        continue;
                    EXPECT_FALSE (text.box.overlaps (other.box)) << text.name << " " << text.box << " covers " << other.name << " " << other.box;
                }
            }
        }
    }
}

TEST_F (LayoutGeometry, EveryChoiceTextFitsItsControl)
{
    for (const auto& language : languages())
    {
        SCOPED_TRACE (language.code);
        for (const auto& [view, texts] : textsOf (language))
            for (const auto& text : texts)
            {
                if (! text.choice)
                    continue;
                const auto& info = parameterInfos[static_cast<std::size_t> (text.owner)];
                // every value has the same area but the page selector's segments; take the one it lies in
                Box area = choiceAreaOf (info, 0);
                for (std::size_t value = 0; value < info.choiceAreas.size(); ++value)
                    if (text.box.overlaps (choiceAreaOf (info, static_cast<int> (value))))
                        area = choiceAreaOf (info, static_cast<int> (value));
                // the long lists draw their arrows inside the value area, 4 to 8 pixels from each side
                if (info.controlKind == QMXControlKind::longChoiceList)
                    area = { area.left + 8.0f, area.top, area.right - 8.0f, area.bottom };
                EXPECT_TRUE (text.box.inside (area)) << text.name << " " << text.box << " does not fit " << area;
            }
    }
}

TEST_F (LayoutGeometry, NoTextIsSmallerThanTheSmallestTextSize)
{
    // a line of capitals or digits is at least their height at the smallest size
    const float least = capHeight * smallestTextSize - 0.2f;
    for (const auto& [view, texts] : textsOf ({ "en", document }))
        for (const auto& text : texts)
            if (text.latin)
            {
                EXPECT_GE (text.box.height(), least) << text.name << " " << text.box;
            }
}

// Relative luminance contrast of two opaque colours.
double contrast (std::uint32_t a, std::uint32_t b)
{
    auto luminance = [] (std::uint32_t argb)
    {
        auto channel = [] (std::uint32_t c)
        {
            const double v = static_cast<double> (c & 0xFFu) / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (argb >> 16) + 0.7152 * channel (argb >> 8) + 0.0722 * channel (argb);
    };
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

std::unique_ptr<kyr::canvas::QMXSurface> drawnBackground (int layer, bool advanced)
{
    const auto document = QMDrawingJSON::getShared();
    auto surface = kyr::canvas::QMXSurface::make (advanced ? 1554 : 826, 428);
    QMDrawingData::buildBackground (document, layer, advanced, {}).draw (*surface->getCanvas());
    return surface;
}

TEST (LayoutBackground, TheMainBackgroundLeavesTheAdvancedPaneToThePages)
{
    for (const int layer : { 0, 1 })
    {
        SCOPED_TRACE (layer);
        const auto main = drawnBackground (layer, false);
        for (int y = 0; y < 428; y += 3)
        {
            for (int x = 466; x < 826; x += 3)
                ASSERT_EQ (main->getPixel (x, y) >> 24, 0u) << x << "," << y;
            for (int x = 0; x < 466; x += 5)
                ASSERT_EQ (main->getPixel (x, y) >> 24, 255u) << x << "," << y;
        }
        // the pages carry their own backgrounds, each at its own offset
        const auto pages = drawnBackground (layer, true);
        for (int page = 0; page < 3; ++page)
            for (int y = 0; y < 428; y += 7)
                for (int x = 0; x < 360; x += 7)
                    ASSERT_EQ (pages->getPixel (466 + 364 * page + x, y) >> 24, 255u) << page << ": " << x << "," << y;
    }
}

TEST (LayoutBackground, WhiteIconsReadOnTheSideColumnBannerAndSettingsRow)
{
    for (const int layer : { 0, 1 })
    {
        SCOPED_TRACE (layer);
        const auto main = drawnBackground (layer, false);
        // the side column under every task button and the VU meter, the banner under its buttons
        std::vector<std::pair<int, int>> points { { 435, 30 }, { 435, 90 }, { 435, 214 }, { 435, 326 }, { 435, 407 } };
        for (const int id : { 12, 13, 14, 16, 17, 18, 19 })
        {
            const auto& button = taskButtonLayout().at (id);
            points.emplace_back (static_cast<int> (button.x + button.width * 0.5f), static_cast<int> (button.y + button.height * 0.5f));
        }
        for (const auto& [x, y] : points)
            EXPECT_GE (contrast (0xFFFFFFFFu, main->getPixel (x, y)), 7.0) << x << "," << y;
        const auto pages = drawnBackground (layer, true);
        for (int page = 0; page < 3; ++page)
            for (const int x : { 485, 637, 679, 760 })
                EXPECT_GE (contrast (0xFFFFFFFFu, pages->getPixel (x + 364 * page, 417)), 7.0) << page << ": " << x;
    }
}
} // namespace
