/*
 * Checks the exact text of a written preset file and what reading gives back: presets, sections,
 * favourites, normalised values and a status text. The reader tests go through readFile, which
 * puts the lists and the status of one readPresetFile call into a ReadResult whose summaries are
 * easy to compare with a table. Reading reports trouble in the status and still returns what it
 * could list, whereas loadPresetText and writePresetDocument throw. The last test covers how the
 * file locations are formed.
 */
#include "processor/state/QMXPresetFile.h"

#include "definition/QMXParameterHelpers.h"
#include "tests/processor/PresetTestSupport.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

namespace
{
using nlohmann::json;
using presettest::fileIn;
using presettest::readText;
using presettest::writeText;

// Parameter 1 gets 0.1f widened to double, a number that float cannot hold exactly, so that the
// written digits show the conversion. The other parameters get the given value.
json presetObject (const std::string& name, const std::string& uuid, float value = 1.0f)
{
    json values = json::object();
    for (int i = 0; i < kNumParameters; ++i)
        values[std::to_string (i)] = static_cast<double> (i == 1 ? 0.1f : value);
    return { { "name", name }, { "note", "" }, { "url", "u" }, { "uuid", uuid }, { "values", values } };
}

struct ReadResult
{
    QMXPresetLists lists;
    juce::String status;

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& p : lists.presets)
            out.push_back (p.name.toStdString());
        return out;
    }
    // Writes a section as name, first preset index and count: "Second:1+2" starts at preset 1 and
    // holds two presets.
    std::vector<std::string> sectionSummary() const
    {
        std::vector<std::string> out;
        for (const auto& s : lists.sections)
            out.push_back (s.name.toStdString() + ":" + std::to_string (s.firstPresetIndex) + "+" + std::to_string (s.presetCount));
        return out;
    }
};

// in and out are the channel counts by which presets are filtered. The writer matters on reading
// too, because an old file is rewritten when it is read.
ReadResult readFile (const juce::File& file, int in = 2, int out = 2,
                     const kyr::platform::AtomicFileWriter& writer = kyr::platform::AtomicFileWriter())
{
    ReadResult r;
    r.status = readPresetFile ({ QMXPresetFiles::userSource, file }, in, out, r.lists, writer);
    return r;
}

// An overload of the imported readText. Given a folder and a text it writes p.json and reads it as
// a preset file; given just a file, the imported one returns the plain text.
ReadResult readText (const TemporaryFolder& folder, const std::string& text, int in = 2, int out = 2)
{
    const auto file = fileIn (folder, "p.json");
    writeText (file, text);
    return readFile (file, in, out);
}

TEST (PresetFileWriter, NewUserFileMatchesTheLineTable)
{
    TemporaryFolder folder;
    const auto file = fileIn (folder, "Corvantis/KyrUserPresets.json");
    // The members are not given in file order. The JSON library sorts object keys, so the file has
    // "about", "presets" and then "section".
    json section = { { "section", "User" }, { "about", "User presets. Hooray!\n" }, { "presets", json::array() } };
    section["presets"].push_back (presetObject ("Warm", "0f3c2a1b-0000-4000-8000-000000000001"));
    json document;
    document["QNR7"]["sections"] = json::array ({ section });
    writePresetDocument (file, document, kyr::platform::AtomicFileWriter());

    const auto text = readText (file);
    ASSERT_FALSE (text.empty());
    // The file must not start with a UTF-8 byte order mark, and it ends at the closing brace
    // without a line break.
    EXPECT_NE (text.substr (0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ (text.back(), '}');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto pos = text.find ("\r\n"); pos != std::string::npos; pos = text.find ("\r\n", start))
    {
        lines.push_back (text.substr (start, pos - start));
        start = pos + 2;
    }
    // The last line has no line break behind it, so the loop does not collect it.
    lines.push_back (text.substr (start));

    const std::vector<std::pair<int, std::string>> head {
        { 0, "{" },
        { 4, "\"QNR7\": {" },
        { 8, "\"sections\": [" },
        { 12, "{" },
        { 16, "\"about\": \"User presets. Hooray!\\n\"," },
        { 16, "\"presets\": [" },
        { 20, "{" },
        { 24, "\"name\": \"Warm\"," },
        { 24, "\"note\": \"\"," },
        { 24, "\"url\": \"u\"," },
        { 24, "\"uuid\": \"0f3c2a1b-0000-4000-8000-000000000001\"," },
        { 24, "\"values\": {" },
        { 28, "\"0\": 1.0," },
        { 28, "\"1\": 0.10000000149011612," },
        { 28, "\"10\": 1.0," },
    };
    // The table of 15 head lines includes 3 value lines, which leaves 12 lines before the values.
    // With 62 values and 8 closing lines the file has 82 lines.
    ASSERT_EQ (lines.size(), head.size() - 3 + 62 + 8);
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ (lines[i], std::string (static_cast<std::size_t> (head[i].first), ' ') + head[i].second) << "line " << i;
    // Keys are sorted as text, so "10" follows "1" and the last value is "9", not "61". It is also
    // the only value line without a comma.
    const std::vector<std::pair<int, std::string>> tail {
        { 28, "\"9\": 1.0" }, { 24, "}" }, { 20, "}" }, { 16, "]," }, { 16, "\"section\": \"User\"" },
        { 12, "}" },          { 8, "]" },  { 4, "}" },  { 0, "}" },
    };
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ (lines[lines.size() - tail.size() + i], std::string (static_cast<std::size_t> (tail[i].first), ' ') + tail[i].second);
}

// A preset with a wrong type is left out alone, and a section that ends up with no presets is not
// listed, so the sections behind it move up.
TEST (PresetFileReader, FixturesTable)
{
    struct Case
    {
        const char* what;
        std::string text;
        int channels;
        std::vector<std::string> names;
        std::vector<std::string> sections;
        std::vector<std::string> favorites;
    };
    // These helpers join raw text instead of building JSON objects, so a row can hold spellings
    // and types that the builder would not produce.
    const auto p = [] (const char* name, const char* extra = "") { return std::string (R"({"name":")") + name + "\"" + extra + "}"; };
    const auto doc = [] (const std::string& sections) { return R"({"QNR7":{"sections":[)" + sections + "]}}"; };
    const auto sec = [] (const char* name, const std::string& presets) { return std::string (R"({"section":")") + name + R"(","presets":[)" + presets + "]}"; };

    // A preset with channel pairs is listed if one of them equals the current input and output
    // counts; an empty or null list means no restriction. Numbers are cut to integers and true
    // counts as 1, so [true,1.9] matches mono. Huge numbers must not wrap: 4294967298 is 2 to the
    // power of 32 plus 2 and would become 2 in 32 bits, giving a false match in stereo. Entries
    // that are no pair are passed over.
    const std::vector<Case> cases {
        { "favourite only", R"({"QNR7":{"favorite":"abc"}})", 2, {}, {}, { "abc" } },
        { "favourite not a string", R"({"QNR7":{"favorite":3}})", 2, {}, {}, {} },
        { "no QNR7", R"({"other":{"sections":[]}})", 2, {}, {}, {} },
        { "not an object", "[1,2]", 2, {}, {}, {} },
        { "empty text", "", 2, {}, {}, {} },
        { "mono pair in stereo", doc (sec ("S", p ("a", R"(,"channels":[[1,1]])") + "," + p ("b"))), 2, { "b" }, { "S:0+1" }, {} },
        { "mono pair in mono", doc (sec ("S", p ("a", R"(,"channels":[[1,1]])") + "," + p ("b"))), 1, { "a", "b" }, { "S:0+2" }, {} },
        { "empty channels", doc (sec ("S", p ("a", R"(,"channels":[])"))), 1, { "a" }, { "S:0+1" }, {} },
        { "null channels", doc (sec ("S", p ("a", R"(,"channels":null)"))), 2, { "a" }, { "S:0+1" }, {} },
        { "bool and float pairs", doc (sec ("S", p ("a", R"(,"channels":[[true,1.9],"x",[2]])"))), 1, { "a" }, { "S:0+1" }, {} },
        { "section emptied by the filter", doc (sec ("Mono", p ("a", R"(,"channels":[[1,1]])")) + "," + sec ("T", p ("b"))), 2, { "b" }, { "T:0+1" }, {} },
        { "huge channel numbers", doc (sec ("S", p ("a", R"(,"channels":[[1e300,2],[9e18,2],[-1e300,2],[4294967298,2],[2,-9e18]])"))), 2, {}, {}, {} },
        { "huge numbers and a match", doc (sec ("S", p ("a", R"(,"channels":[[1e300,2],[2,2]])"))), 2, { "a" }, { "S:0+1" }, {} },
        { "type error mid-file", doc (sec ("First", p ("a")) + "," + sec ("Second", p ("b") + R"(,{"name":7},)" + p ("c")) + "," + sec ("Third", p ("d"))), 2, { "a", "b", "c", "d" }, { "First:0+1", "Second:1+2", "Third:3+1" }, {} },
        { "channels object entry", doc (sec ("S", p ("a") + "," + p ("b", R"(,"channels":[{"x":1,"y":2}])"))), 2, { "a" }, { "S:0+1" }, {} },
        { "sections not an array", R"({"QNR7":{"favorite":"f","sections":{"section":"S"}}})", 2, {}, {}, { "f" } },
        { "section without presets", doc (sec ("Empty", "") + "," + sec ("S", p ("a"))), 2, { "a" }, { "S:0+1" }, {} },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto r = readText (folder, c.text, c.channels, c.channels);
        EXPECT_EQ (r.names(), c.names) << c.what;
        EXPECT_EQ (r.sectionSummary(), c.sections) << c.what;
        std::vector<std::string> favorites;
        for (const auto& f : r.lists.favorites)
            favorites.push_back (f.toStdString());
        EXPECT_EQ (favorites, c.favorites) << c.what;
        // Section indices refer to the listed sections, not to those in the file, so they must
        // stay in range when sections are dropped.
        for (const auto& preset : r.lists.presets)
            EXPECT_LT (preset.sectionIndex, r.lists.sections.size()) << c.what;
    }
}

// Out-of-range plain values are kept, as clamping is left to the selection. 1e9 fits a float and
// ends above 1 after normalising, while 1e300 and -1e300 do not fit and count as absent.
TEST (PresetFileReader, ValuesAreNormalisedUnclampedAndOnlyNumbersCount)
{
    TemporaryFolder folder;
    const auto r = readText (folder, R"({"QNR7":{"sections":[{"section":"S","presets":[{"name":"a","note":null,
        "values":{"0":1,"1":1e9,"2":1e300,"3":"12","4":true,"5":null,"6":-1e300,"7":0.5,"08":5,"99":1}}]}]}})");
    ASSERT_EQ (r.lists.presets.size(), 1u) << r.status;
    const auto& v = r.lists.presets[0].values;
    ASSERT_EQ (v.size(), static_cast<std::size_t> (kNumParameters));
    EXPECT_EQ (v[0].get(), normaliseParameterValue (0, 1.0f));
    ASSERT_TRUE (v[1].isValid());
    EXPECT_EQ (v[1].get(), normaliseParameterValue (1, 1e9f));
    EXPECT_GT (v[1].get(), 1.0f) << "stored values stay unclamped";
    // Absent are the two that no float can hold, the string, true and null. The key "08" is not
    // taken for 8, and 61, the last parameter, is not in the file.
    for (int absent : { 2, 3, 4, 5, 6, 8, 61 })
        EXPECT_FALSE (v[static_cast<std::size_t> (absent)].isValid()) << absent;
    EXPECT_EQ (r.lists.presets[0].note, "");
    EXPECT_EQ (r.lists.presets[0].uuid, "");

    // The JSON library refuses numbers beyond double: the file stops there and says why.
    const auto overflow = readText (folder, R"({"QNR7":{"sections":[{"section":"S","presets":[{"name":"a"},{"name":"b","values":{"2":1e400}}]}]}})");
    // Preset a stands before the bad number and is still not listed, because the text fails to
    // parse as a whole.
    EXPECT_EQ (overflow.names(), std::vector<std::string> {});
    EXPECT_TRUE (overflow.status.contains ("overflow")) << overflow.status;
}

// An old file keeps its presets under the key "6102". The first reading adds "QNR7" and leaves the
// old key in place.
TEST (PresetFileReader, OldFileIsMigratedOnce)
{
    TemporaryFolder folder;
    const auto file = fileIn (folder, "p.json");
    writeText (file, R"({"6102":{"sections":[{"section":"Old","presets":[{"name":"a","uuid":"x"}]}]}})");
    const auto first = readFile (file);
    EXPECT_EQ (first.names(), std::vector<std::string> { "a" });
    const auto migrated = json::parse (readText (file));
    EXPECT_TRUE (migrated.contains ("6102"));
    EXPECT_TRUE (migrated.contains ("QNR7"));

    int writes = 0;
    kyr::platform::AtomicFileWriter counting ([&writes] (kyr::platform::AtomicWriteStep step)
                                              {
                                                  // A write begins by creating its temporary file, so
                                                  // counting that step counts writes. Returning false
                                                  // lets the step go ahead.
                                                  writes += step == kyr::platform::AtomicWriteStep::createTemporary;
                                                  return false;
                                              });
    const auto second = readFile (file, 2, 2, counting);
    EXPECT_EQ (second.names(), std::vector<std::string> { "a" });
    // Finding "QNR7" is enough for the second reading to leave the file alone.
    EXPECT_EQ (writes, 0);
}

TEST (PresetFileReader, OldFileInAReadOnlyFolderIsStillListed)
{
    TemporaryFolder folder;
    const auto file = fileIn (folder, "p.json");
    const std::string old = R"({"6102":{"favorite":"x","sections":[{"section":"Old","presets":[{"name":"a","uuid":"x"}]}]}})";
    writeText (file, old);
    // Running as root ignores folder permissions, so the refusal is injected.
    kyr::platform::AtomicFileWriter readOnly ([] (kyr::platform::AtomicWriteStep) { return true; });
    const auto r = readFile (file, 2, 2, readOnly);
    EXPECT_EQ (r.names(), std::vector<std::string> { "a" });
    EXPECT_EQ (r.lists.favorites.size(), 1u);
    EXPECT_EQ (readText (file), old);
}

TEST (PresetFileReader, HostileFilesAreRefusedWithAReason)
{
    TemporaryFolder folder;
    const auto file = fileIn (folder, "p.json");

    writeText (file, "{\n  \"QNR7\": {\n    \"sections\": [,]\n}}");
    auto r = readFile (file);
    EXPECT_TRUE (r.status.contains (file.getFullPathName())) << r.status;
    // The third line has four spaces, the quoted key of ten characters, a colon, a space and the
    // bracket, 17 characters in all. The unexpected comma is therefore in column 18.
    EXPECT_TRUE (r.status.contains ("line 3, column 18")) << r.status;

    // The brackets are balanced, so the refusal is about depth and not about syntax.
    writeText (file, R"({"QNR7":{"sections":)" + std::string (100000, '[') + std::string (100000, ']') + "}}");
    r = readFile (file);
    EXPECT_TRUE (r.status.contains ("nested deeper")) << r.status;
    EXPECT_TRUE (r.lists.presets.empty());

    // Brackets inside strings are text, not nesting.
    writeText (file, R"({"QNR7":{"sections":[{"section":")" + std::string (1000, '[') + R"(","presets":[{"name":"a"}]}]}})");
    r = readFile (file);
    EXPECT_TRUE (r.status.isEmpty()) << r.status;
    EXPECT_EQ (r.names(), std::vector<std::string> { "a" });

    {
        std::ofstream big (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        // Seeking to the limit and writing one byte gives a file one byte too large without
        // writing out the rest.
        big.seekp (QMXPresetFiles::maxFileBytes);
        big.put (' ');
    }
    r = readFile (file);
    EXPECT_TRUE (r.status.contains ("MiB")) << r.status;
}

// One malformed entry used to end the reading of its file, hiding every preset after it.
TEST (PresetFileReader, MalformedEntriesAreSkippedAndEverythingElseIsListed)
{
    // The corpus file is read in place and not copied, which is why its text is compared again at
    // the end.
    const juce::File file (KYR_TEST_CORPUS "/presets/malformed-entries.json");
    const auto before = readText (file);
    const auto r = readFile (file);
    EXPECT_EQ (r.names(), (std::vector<std::string> { "A", "C", "D" }));
    EXPECT_EQ (r.sectionSummary(), (std::vector<std::string> { "User:0+2", "Third:2+1" }));
    ASSERT_EQ (r.lists.favorites.size(), 1u);
    EXPECT_EQ (r.lists.favorites[0], "c");
    // Each listed preset knows where it stands in the file, skipped elements counted.
    ASSERT_EQ (r.lists.presets.size(), 3u);
    // C is second in the list but stands at place 4 of its section in the file. D is in file
    // section 3, yet its listed section is 1, because two file sections in between are not listed.
    EXPECT_EQ (std::pair (r.lists.presets[1].fileSection, r.lists.presets[1].filePosition), std::pair (0u, 4u));
    EXPECT_EQ (std::pair (r.lists.presets[2].fileSection, r.lists.presets[2].filePosition), std::pair (3u, 0u));
    EXPECT_EQ (r.lists.presets[2].sectionIndex, 1u);
    EXPECT_TRUE (r.lists.presets[1].values[2].isValid());
    // What was skipped is said; the file is left as it was.
    EXPECT_TRUE (r.status.contains ("5 entries skipped")) << r.status;
    EXPECT_TRUE (r.status.contains ("preset 2 of section 1")) << r.status;
    EXPECT_EQ (readText (file), before);
}

// A FIFO at a preset path used to block the reader for ever, waiting for a writer.
TEST (PresetFileReader, AFifoOrDeviceIsRefusedWithoutWaiting)
{
    TemporaryFolder folder;
    const auto fifo = fileIn (folder, "p.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    testsupport::HangGuard guard ("reading a FIFO and /dev/zero as preset files", 10000);
    for (const auto& file : { fifo, juce::File ("/dev/zero") })
    {
        const auto r = readFile (file);
        EXPECT_TRUE (r.lists.presets.empty());
        EXPECT_TRUE (r.status.contains ("not a regular file")) << r.status;
        // The same refusal comes as an exception here, where readPresetFile turns it into a status
        // text.
        EXPECT_THROW (loadPresetText (file), std::runtime_error);
    }
}

// An empty documents path or the root itself gives an empty file, so that no preset folder is
// created directly under the root.
TEST (PresetLocations, UnknownDocumentsFolderLeavesTheUserFileUnavailable)
{
    EXPECT_TRUE (QMXPresetLocations::userFileIn (juce::File()).getFullPathName().isEmpty());
    EXPECT_TRUE (QMXPresetLocations::userFileIn (juce::File ("/")).getFullPathName().isEmpty());
    EXPECT_EQ (QMXPresetLocations::userFileIn (juce::File ("/home/u/Documents")).getFullPathName(),
               "/home/u/Documents/Corvantis/KyrUserPresets.json");
    EXPECT_EQ (QMXPresetLocations::factoryFileIn (juce::File ("/usr/share/Corvantis")).getFullPathName(),
               "/usr/share/Corvantis/QNR7/QMPresets.json");
    // The empty file is refused with an exception, so a save without a known folder is reported
    // and not lost silently.
    EXPECT_THROW (writePresetDocument (juce::File(), json::object(), kyr::platform::AtomicFileWriter()), std::runtime_error);
}
} // namespace
