/*
 * Checks how the shared drawing document lives and dies, how packed JSON is read, and how a
 * translation table is merged into a document. The holder test counts built instances and watches
 * one through a weak pointer. The merge tests each write a gzip table to a temporary folder, build
 * a document on its path and compare the snapshots returned by getDocument before and after. A
 * merge that applies swaps in a new document, while one that fails keeps the old one, so several
 * checks compare the snapshot pointers themselves and not just their contents.
 */
#include "DrawingTestSupport.h"

#include <gtest/gtest.h>

using namespace drawingtest;
using juce::QMDrawingData;
using juce::QMDrawingJSON;

namespace
{
// Offers the merge one target of each shape: an array to replace, a language map to extend, a
// scalar where a table may bring an object, and a null. The tests below rely on these exact
// values, for instance the single "old" entry in "bg" and the 5 under "param-labels".
Json baseDocument()
{
    return Json::parse (R"({
        "bg": [ { "default": { "fill": ["f", 1] }, "tag": "old" } ],
        "clump-labels": { "en": [ { "default": {}, "tag": "english" } ] },
        "param-labels": { "3": 5 },
        "flags": null,
        "md5": "0123456789abcdef0123456789abcdef"
    })");
}
} // namespace

TEST (DrawingHolders, UsersShareOneDocumentUntilTheLastLetsGo)
{
    // The counter runs for the whole process, so other tests may already have raised it; the
    // checks use differences from this value.
    const int before = QMDrawingJSON::sharedInstancesBuilt();
    auto first = QMDrawingData::SharedHolder::get();
    auto second = QMDrawingData::SharedHolder::get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    auto direct = QMDrawingJSON::getShared();
    EXPECT_EQ (direct, first->getJSON());
    EXPECT_EQ (QMDrawingJSON::sharedInstancesBuilt(), before + 1);
    EXPECT_TRUE (direct->getDocument()->is_object());

    // A weak pointer sees whether the document is still alive without being one of its users.
    const std::weak_ptr<QMDrawingJSON> watch = direct;
    direct.reset();
    first.reset();
    EXPECT_FALSE (watch.expired()); // the second user still holds the companion, which holds the document
    second.reset();
    EXPECT_TRUE (watch.expired());

    // With the last user gone, the next request has to build a second instance, hence before + 2.
    auto again = QMDrawingJSON::getShared();
    EXPECT_EQ (QMDrawingJSON::sharedInstancesBuilt(), before + 2);
    EXPECT_TRUE (again->getDocument()->contains ("bg"));
}

TEST (DecompressAndParse, EveryFailureGivesNull)
{
    const std::string text = R"({"a": [1, 2, 3], "b": "text"})";
    const auto packed = gzip (text);
    EXPECT_EQ (QMDrawingJSON::decompressAndParse (packed.data(), packed.size()), Json::parse (text));

    // a longer document, so that half of it cannot be a whole document
    Json long_ = Json::object();
    for (int i = 0; i < 2000; ++i)
        long_[std::to_string (i)] = Json::array ({ i, i * 0.5, "entry" });
    const auto longPacked = gzip (long_.dump());
    ASSERT_EQ (QMDrawingJSON::decompressAndParse (longPacked.data(), longPacked.size()), long_);

    const auto notJson = gzip ("this is not JSON {");
    struct Case
    {
        const char* name;
        const void* data;
        std::size_t size;
    };
    // The cases only point into text, longPacked and notJson, which must outlive the loop below.
    // Ten bytes is the length of the fixed gzip header, so that case has a valid start and no
    // compressed data. The "empty" case keeps a valid pointer with size 0, while "null" has
    // neither.
    const Case cases[] {
        { "not gzip", text.data(), text.size() },
        { "truncated gzip", longPacked.data(), longPacked.size() / 2 },
        { "gzip header only", longPacked.data(), 10 },
        { "gzip of non-JSON", notJson.data(), notJson.size() },
        { "empty", text.data(), 0 },
        { "null", nullptr, 0 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (QMDrawingJSON::decompressAndParse (c.data, c.size).is_null()) << c.name;
}

TEST (TranslationMerge, AddsALanguageBesideEnglishAndReplacesLists)
{
    TempFolder folder;
    const auto path = folder.writeTable ("table.gz", Json::parse (R"({
        "clump-labels": { "ko": [ { "default": {}, "tag": "korean" } ] },
        "bg": [ { "default": {}, "tag": "new" }, { "default": {}, "tag": "new2" } ],
        "flags": { "arm": [] }
    })"));
    auto document = documentOf (baseDocument(), path);
    const auto before = document->getDocument();
    QMDrawingJSON::mergeTranslationFile (*document);
    const auto after = document->getDocument();

    EXPECT_EQ ((*after)["clump-labels"]["en"], (*before)["clump-labels"]["en"]);
    EXPECT_EQ ((*after)["clump-labels"]["ko"][0]["tag"], "korean");
    // Arrays are replaced whole, not appended to: one old entry and two new ones give two, not
    // three.
    ASSERT_EQ ((*after)["bg"].size(), 2u);
    EXPECT_EQ ((*after)["bg"][0]["tag"], "new");
    EXPECT_EQ ((*after)["flags"], Json::parse (R"({"arm": []})")); // an object over null replaces it
    EXPECT_EQ ((*after)["param-labels"], (*before)["param-labels"]);
    // a snapshot taken before the merge still reads the old document
    EXPECT_EQ ((*before)["bg"][0]["tag"], "old");
}

// The table's "bg" could be applied by itself, but its object under "param-labels"/"3" meets the
// number 5. The one conflict must discard the whole merge, so "bg" keeps its old entry too.
TEST (TranslationMerge, AnObjectOverAScalarLeavesTheDocumentAsItWas)
{
    TempFolder folder;
    const auto path = folder.writeTable ("table.gz", Json::parse (R"({
        "bg": [],
        "param-labels": { "3": { "ko": [] } }
    })"));
    auto document = documentOf (baseDocument(), path);
    const auto before = document->getDocument();
    QMDrawingJSON::mergeTranslationFile (*document);
    EXPECT_EQ (document->getDocument(), before);
    EXPECT_EQ (*document->getDocument(), baseDocument());
}

TEST (TranslationMerge, UnusableFilesChangeNothing)
{
    TempFolder folder;
    std::filesystem::create_directories (folder.file ("folder.gz"));
    // The gzip signature 0x1f 0x8b comes one byte late here, so the data does not start as a gzip
    // stream.
    const auto garbage = std::vector<char> { 'x', char (0x1f), char (0x8b), 8, 0, 0, 1, 2 };
    const std::string paths[] {
        folder.write ("empty.gz", {}),
        folder.write ("corrupt.gz", garbage),
        folder.file ("missing.gz"),
        folder.file ("folder.gz"),
        folder.write ("array.gz", gzip ("[1, 2, 3]")),
        folder.write ("plain.json", { '{', '}' }),
    };
    for (const auto& path : paths)
    {
        auto document = documentOf (baseDocument(), path);
        const auto before = document->getDocument();
        QMDrawingJSON::mergeTranslationFile (*document);
        // Compares pointers: a table that cannot be used must not even replace the snapshot with
        // an equal copy.
        EXPECT_EQ (document->getDocument(), before) << path;
    }
}

TEST (TranslationMerge, LanguageZeroReadsNothingAndTheMergeRunsOnce)
{
    TempFolder folder;
    const auto path = folder.writeTable ("table.gz", Json::parse (R"({"clump-labels": {"ko": [{"default": {}}]}})"));
    auto document = documentOf (baseDocument(), path);

    QMDrawingJSON::loadTranslations (*document, 0);
    // Language 0 must also leave the one merge unspent, since the next call with language 1 still
    // has to perform it.
    EXPECT_EQ (*document->getDocument(), baseDocument());

    QMDrawingJSON::loadTranslations (*document, 1);
    const auto merged = document->getDocument();
    EXPECT_TRUE ((*merged)["clump-labels"].contains ("ko"));

    // a changed file is never read again by this instance, whatever the language
    folder.writeTable ("table.gz", Json::parse (R"({"clump-labels": {"ja": [{"default": {}}]}})"));
    QMDrawingJSON::loadTranslations (*document, 2);
    QMDrawingJSON::loadTranslations (*document, 1);
    EXPECT_EQ (document->getDocument(), merged);

    // a reader of a language-keyed section loads the table for a new instance
    auto fresh = documentOf (baseDocument(), path);
    // The English list holds one entry as well, so the count alone does not show that the table
    // was read; the check for "ja" does.
    EXPECT_EQ (QMDrawingData::buildClumpLabels (fresh, 2, 0, false, {}).mItems.size(), 1u);
    EXPECT_TRUE ((*fresh->getDocument())["clump-labels"].contains ("ja"));
}
