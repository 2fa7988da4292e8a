/*
 * Feeds damaged and oversized drawing data through parsing, merging and drawing, and requires that
 * nothing throws and that the timed steps end within a limit. Real entries of the shared document
 * serve as starting material; mutate picks a random node by way of collect and changes it. One
 * test does this to drawing lists, another to translation tables that go through a file and a
 * merge, and a third builds paths of a million segments with costly effects. The generators have
 * fixed seeds, so a failing round can be repeated.
 */
#include "DrawingTestSupport.h"

#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

using namespace drawingtest;
using juce::QMDrawingData;
using juce::QMDrawingJSON;

namespace
{
using Clock = std::chrono::steady_clock;

// Gathers the node and everything below it, parents before children. The pointers lead into the
// value itself and go stale once a container changes, which is why mutate makes a single change
// after each call.
void collect (Json& node, std::vector<Json*>& nodes)
{
    nodes.push_back (&node);
    if (node.is_structured())
        for (auto& child : node)
            collect (child, nodes);
}

// One random change somewhere in value: a number made NaN, huge or negative, an array cut short or
// emptied, a value of another type, or a list grown to a million entries (when big is allowed).
void mutate (Json& value, std::mt19937& random, bool big)
{
    std::vector<Json*> nodes;
    collect (value, nodes);
    // The list is never empty, because collect puts the root in first; the root itself can be
    // picked and replaced.
    Json& node = *nodes[std::uniform_int_distribution<std::size_t> (0, nodes.size() - 1) (random)];
    // A kind that does not suit the node falls through to the replacement at the end: kind 4 on a
    // string, for example, swaps in one of the other values. Kind 7, the million entries, can only
    // come up when big is set.
    const int kind = std::uniform_int_distribution<int> (0, big ? 7 : 6) (random);
    if (node.is_number() && kind <= 3)
    {
        const double now = node.get<double>();
        // The last entry is negative for any finite start: 5 becomes -6 and 0 becomes -1.
        const double replacement[] { std::numeric_limits<double>::quiet_NaN(), 1e30, -1e30, -std::abs (now) - 1.0 };
        node = replacement[kind];
        return;
    }
    if (node.is_array() && kind == 4)
    {
        // The cut may fall anywhere from 0, which empties the array, to its size, which removes
        // nothing. An empty array gives the range 0 to 0 and stays as it is.
        node.erase (node.begin() + static_cast<long> (std::uniform_int_distribution<std::size_t> (0, node.size()) (random)),
                    node.end());
        return;
    }
    if (node.is_array() && kind == 5)
    {
        node = Json::array();
        return;
    }
    if (node.is_array() && kind == 7)
    {
        // A copy rather than a reference, since push_back moves the elements when the array grows.
        const Json entry = node.empty() ? Json::array ({ 1, 1 }) : node[0];
        for (int i = 0; i < 1000000; ++i)
            node.push_back (entry);
        return;
    }
    const Json others[] { "x", Json::object(), Json::array(), 7, nullptr, true, -1e30 };
    node = others[std::uniform_int_distribution<std::size_t> (0, std::size (others) - 1) (random)];
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}
} // namespace

TEST (DrawingFuzz, MutatedDrawingsParseAndDrawInBoundedTime)
{
    const auto document = QMDrawingJSON::getShared()->getDocument();
    const Json sources[] { (*document)["bg-adv"], (*document)["param-string-translations"]["3"]["0"]["en"],
                           (*document)["clump-labels-adv"]["en"] };
    auto surface = kyr::canvas::QMXSurface::make (400, 120);
    std::mt19937 random (1234);
    double worst = 0.0;
    for (int round = 0; round < 240; ++round)
    {
        Json value = sources[static_cast<std::size_t> (round) % std::size (sources)];
        const int changes = 1 + round % 4;
        // Growth is allowed in rounds 7, 47, 87, 127, 167 and 207. Taken modulo 3 these reach each
        // of the three sources twice, and each such round makes four changes.
        for (int c = 0; c < changes; ++c)
            mutate (value, random, round % 40 == 7);
        // The clock starts after the mutations, so growing a list to a million entries is not
        // counted as parsing or drawing time.
        const auto start = Clock::now();
        // The surface is reused across rounds; save and restore keep one round's scale from
        // multiplying into the next.
        ASSERT_NO_THROW ({
            const auto list = QMDrawingData::parseDrawing (value, round % 2 == 0 ? "default" : "dark", { 51 });
            auto& canvas = *surface->getCanvas();
            canvas.save();
            canvas.scale (round % 3 == 0 ? 1.0f : 0.25f, round % 3 == 0 ? 1.0f : 0.25f);
            list.draw (canvas);
            canvas.restore();
        }) << value.dump().substr (0, 400);
        worst = std::max (worst, secondsSince (start));
    }
    // Limits the slowest single round, not the sum of all 240.
    EXPECT_LT (worst, 10.0);
}

TEST (DrawingFuzz, HugePathsWithEffectsStayBounded)
{
    // a million segments, shaken finely and dashed: the effects give up past their piece limit
    Json points = Json::array();
    // Verb 0 starts the path at the first point and each 1 adds a line, so points and verbs both
    // end up with 1000001 entries.
    Json verbs = Json::array ({ 0 });
    points.push_back ({ 0, 0 });
    for (int i = 1; i <= 1000000; ++i)
    {
        // The integer division gives rows of 400 points, each 0.05 below the last: i = 401 lands
        // at (1, 0.05), and the final point at (0, 125), below the 100 pixel surface.
        points.push_back ({ (i % 400) * 1.0, (i / 400) * 0.05 });
        verbs.push_back (1);
    }
    for (const char* effect : { R"({"default": {"stroke": [4278190080, 1]}, "shake": [0.01, 3]})",
                                R"({"default": {"dash": [[0.001, 0.001], 0], "fill": ["f", 4278190080]}})",
                                R"({"default": {"fill": ["f", 4278190080]}, "blur": [1e30]})" })
    {
        Json object = Json::parse (effect);
        object["sk_pts"] = points;
        object["sk_verbs"] = verbs;
        const auto start = Clock::now();
        const auto list = QMDrawingData::parseDrawing (Json::array ({ object }), "default", {});
        // Reaching an effect's limit must not drop the object: it still has to come out as one
        // item.
        ASSERT_EQ (list.mItems.size(), 1u);
        auto surface = kyr::canvas::QMXSurface::make (200, 100);
        list.draw (*surface->getCanvas());
        EXPECT_LT (secondsSince (start), 20.0) << effect;
    }
}

TEST (DrawingFuzz, MutatedTranslationTablesMergeSafely)
{
    TempFolder folder;
    const auto base = *QMDrawingJSON::getShared()->getDocument();
    Json table = Json::object();
    // English drawings filed under "ko" give the table valid content before it is damaged, so a
    // single change leaves most of it intact and the merge gets past the first checks.
    table["clump-labels"] = { { "ko", base["clump-labels"]["en"] } };
    table["param-labels"] = { { "4", { { "ko", base["param-labels"]["4"]["en"] } } } };
    table["param-string-translations"] = { { "3", base["param-string-translations"]["3"] } };
    std::mt19937 random (99);
    for (int round = 0; round < 60; ++round)
    {
        Json mutated = table;
        for (int c = 0; c < 1 + round % 3; ++c)
            mutate (mutated, random, false);
        // The same file is overwritten each round, which works because each round builds a new
        // document and an instance reads its table once. The table never holds "bg": it starts
        // without one, and mutate adds no named members.
        const auto path = folder.writeTable ("table.gz", mutated);
        auto document = std::make_shared<QMDrawingJSON> (base, path);
        ASSERT_NO_THROW ({
            QMDrawingJSON::loadTranslations (*document, 1);
            auto surface = kyr::canvas::QMXSurface::make (300, 80);
            QMDrawingData::buildClumpLabels (document, 1, 0, false, {}).draw (*surface->getCanvas());
            QMDrawingData::buildParamLabel (document, 4, 1, 1).draw (*surface->getCanvas());
            for (int value = 0; value < 32; ++value)
                QMDrawingData::buildChoiceLabel (document, 3, value, 1, 0).draw (*surface->getCanvas());
        }) << mutated.dump().substr (0, 400);
        // the compiled-in English is never lost to a table
        EXPECT_EQ ((*document->getDocument())["bg"], base["bg"]);
    }
}
