/*
 * Runs QMXPresetController against real JSON files in a temporary folder and compares its preset
 * list, signals, parameter values and the bytes left on disk. The fixture writes a factory file
 * with F1, F2 and F3 and no user file; a test that needs user presets writes them before
 * makeController, which connects the plugin state and has the controller read both files. User
 * presets stand before factory presets in the flat list, so index 0 means F1 only while no user
 * preset is listed. Failures are provoked through a hook in the file writer or through unusual
 * files at the preset paths.
 */
#include "processor/state/QMXPresetController.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"
#include "tests/processor/PresetTestSupport.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using nlohmann::json;
using presettest::fileIn;
using presettest::readText;
using presettest::TestProcessor;
using presettest::writeText;

// A preset object with the given plain values.
json preset (const std::string& name, const std::string& uuid, const std::map<int, double>& values = {})
{
    // An empty map still gives a "values" member, as an empty object. The keys are parameter
    // indices written as decimal text.
    json v = json::object();
    for (const auto& [index, value] : values)
        v[std::to_string (index)] = value;
    json p = { { "name", name }, { "values", v } };
    // An empty uuid leaves the member out instead of storing an empty string, which is how tests
    // get presets that have no identifier.
    if (! uuid.empty())
        p["uuid"] = uuid;
    return p;
}

// The nested braces become a JSON object because each inner pair starts with a string; the vector
// becomes an array, also when it is empty.
json section (const std::string& name, std::vector<json> presets) { return { { "section", name }, { "presets", presets } }; }

json document (std::vector<json> sections, const std::string& favorite = {})
{
    json q = { { "sections", sections } };
    // Without a favourite the member is absent, so an empty string in a test table means that the
    // file names none.
    if (! favorite.empty())
        q["favorite"] = favorite;
    return { { "QNR7", q } };
}

// Every signal of the controller and every value the processor announces, as one readable log.
struct Recorder : QMXSignals::Trackable, juce::AudioProcessorListener
{
    // Listens to the controller alone. Value changes reach the log only if the test also adds the
    // recorder to the processor as a listener.
    void connectTo (QMXPresetController& c)
    {
        c.onDefaultPresetChanged.connect (this, &Recorder::defaultChanged);
        c.onModifiedChanged.connect (this, &Recorder::modified);
        c.onPresetNameChanged.connect (this, &Recorder::name);
        c.onPresetIdChanged.connect (this, &Recorder::id);
        c.onPresetChangeBegin.connect (this, &Recorder::begin);
        c.onPresetIndexChanged.connect (this, &Recorder::index);
        c.onSectionOpened.connect (this, &Recorder::opened);
        c.onPresetChangeEnd.connect (this, &Recorder::end);
        c.onPresetsLoaded.connect (this, &Recorder::loaded);
    }
    void defaultChanged() { log.push_back ("default"); }
    void modified (bool m) { log.push_back (std::string ("modified:") + (m ? "1" : "0")); }
    void name (const juce::String& n, bool selected) { log.push_back ("name:" + n.toStdString() + (selected ? ":1" : ":0")); }
    void id (const juce::String& i) { log.push_back ("id:" + i.toStdString()); }
    void begin (juce::String i) { log.push_back ("begin:" + i.toStdString()); }
    void index (unsigned i) { log.push_back ("index:" + std::to_string (i)); }
    void opened (unsigned s) { log.push_back ("opened:" + std::to_string (s)); }
    void end (juce::String i) { log.push_back ("end:" + i.toStdString()); }
    void loaded() { log.push_back ("loaded"); }

    // Only the index is logged; tests that care about the value read it back through plain.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { log.push_back ("value:" + std::to_string (i)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::string> log;
};

// GoogleTest builds a new fixture for each test, so files, processor and state do not pass from
// one test to the next. Rounds of a loop inside one test do share them and have to reset what the
// round before has changed.
class PresetControllerTest : public ::testing::Test
{
protected:
    // The body runs after the members are built, so factoryFile already points into the temporary
    // folder. Tests rely on the numbers here: F2 stores parameters 0, 2 and 4, while F1 and F3
    // store parameter 2 only.
    PresetControllerTest()
    {
        writeText (factoryFile, document ({ section ("Factory A", { preset ("F1", "f1", { { 2, 50.0 } }), preset ("F2", "f2", { { 0, 1.0 }, { 2, 150.0 }, { 4, 30.0 } }) }),
                                            section ("Factory B", { preset ("F3", "f3", { { 2, 10.0 } }) }) })
                                      .dump());
    }

    // The state is connected before setUpPresetFiles because the preset chosen during set-up is
    // announced there; connected later, the state would miss that identifier. The writer argument
    // lets a test watch the steps of a save or make one fail.
    std::unique_ptr<QMXPresetController> makeController (kyr::platform::AtomicFileWriter writer = kyr::platform::AtomicFileWriter())
    {
        auto c = std::make_unique<QMXPresetController> (processor, state, QMXPresetLocations { userFile, factoryFile }, std::move (writer));
        c->onPresetIdChanged.connect (&state, &QMXPluginState::setLastPresetRecorded);
        c->setUpPresetFiles();
        return c;
    }

    std::vector<std::string> names (const QMXPresetController& c) const
    {
        std::vector<std::string> out;
        for (const auto& p : c.getPresets())
            out.push_back (p.name.toStdString());
        return out;
    }

    // Turns the normalised value back into plain units and snaps it to the parameter's step, so
    // that exact comparison with a number such as 10.0f holds despite float rounding.
    float plain (int index) { return denormaliseAndSnapParameterValue (static_cast<unsigned> (index), processor[index].getValue()); }
    // Changes the processor only. A test that wants the modified flag to follow passes the new
    // value on through updateModified.
    void setPlain (int index, float value)
    {
        processor[index].setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (index), value));
    }

    // Has to stay above the two files, whose paths are built from it. Members are destroyed in
    // reverse order, so the folder also outlives them and the processor.
    TemporaryFolder folder;
    juce::File userFile = fileIn (folder, "Documents/Corvantis/KyrUserPresets.json");
    juce::File factoryFile = fileIn (folder, "data/QNR7/QMPresets.json");
    TestProcessor processor;
    QMXPluginState state;
    // Plain values handed to the saving calls, all zero unless a test sets some.
    std::array<float, kNumParameters> values {};
};

// Goes from F1 to F3. The begin entry carries the identifier being left, f1, and the end entry the
// one arrived at, f3. The parameter change lies between the two, and the index is announced after
// name and identifier.
TEST_F (PresetControllerTest, RecordedSelectionEmitsInOrder)
{
    auto c = makeController();
    ASSERT_EQ (names (*c), (std::vector<std::string> { "F1", "F2", "F3" }));
    EXPECT_EQ (c->getDefaultIndex(), 0u);
    EXPECT_EQ (c->getCurrentIndex(), 0u);

    Recorder r;
    r.connectTo (*c);
    processor.addListener (&r);
    EXPECT_TRUE (c->selectPreset (2, 1, true));
    // Removed here so that the processor keeps no pointer to a local that dies with the test, and
    // so that the next selection logs signals only.
    processor.removeListener (&r);
    EXPECT_EQ (r.log, (std::vector<std::string> { "opened:1", "begin:f1", "value:2", "modified:0", "name:F3:1", "id:f3", "index:2", "end:f3" }));
    EXPECT_EQ (plain (2), 10.0f);

    // Without a recorded undo step there is no begin or end.
    r.log.clear();
    EXPECT_TRUE (c->selectPreset (1, 0, false));
    // No section is opened either, although the selection goes from section 1 back to section 0.
    EXPECT_EQ (r.log, (std::vector<std::string> { "name:F2:1", "id:f2", "index:1" }));
}

TEST_F (PresetControllerTest, CurrentUnmodifiedPresetIsNotSelectedAgain)
{
    auto c = makeController();
    c->selectPreset (1, 0, true);
    Recorder r;
    r.connectTo (*c);
    // The section argument differs from the first call, 1 instead of 0, and the call is still
    // refused: what counts is the same preset index together with an unmodified state.
    EXPECT_FALSE (c->selectPreset (1, 1, true));
    EXPECT_TRUE (r.log.empty());

    setPlain (2, 20.0f);
    // The value is passed in normalised form and compared with the stored one, here 20 against
    // 150. Once the flag is set the same index is accepted again, and selecting it puts 150 back.
    c->updateModified (2u, processor[2].getValue());
    EXPECT_TRUE (c->isModified());
    EXPECT_TRUE (c->selectPreset (1, 1, true));
    EXPECT_EQ (plain (2), 150.0f);
    EXPECT_FALSE (c->isModified());
}

// Parameter 2 is locked at 77 while F2 stores 150. The selection passes over it but still applies
// the unlocked parameter 4.
TEST_F (PresetControllerTest, LockedParametersKeepTheirValuesButCountAsModified)
{
    auto c = makeController();
    QMXPluginState::LockStates locks {};
    locks[2] = true;
    state.setParameterLockStates (locks);
    setPlain (2, 77.0f);
    c->selectPreset (1, 0, true);
    EXPECT_EQ (plain (2), 77.0f);
    EXPECT_EQ (plain (4), 30.0f);
    EXPECT_FALSE (c->isModified());
    // Right after the selection the flag is false. The check that names no parameter then finds
    // the locked 77 against the stored 150 and sets it, so a lock protects the value but does not
    // hide the difference.
    c->updateModified ({}, {});
    EXPECT_TRUE (c->isModified());
}

TEST_F (PresetControllerTest, ModifiedTable)
{
    auto c = makeController();
    c->selectPreset (1, 0, true); // parameter 2 at 150, parameter 4 at 30
    struct Case
    {
        unsigned index;
        float plainValue;
        bool modified;
    };
    // F2 stores 1 for parameter 0, so the first row differs from the preset and must still give
    // false. Parameter 2 moves in steps of 1: 150.3 is 0.3 away and counts as equal, 151 is a
    // whole step away and does not. Index 70 lies past the last parameter, 61, and gives false as
    // well.
    const std::vector<Case> cases {
        { 0, 0.0f, false },   // the master switch never counts
        { 2, 150.0f, false }, { 2, 150.3f, false }, // within half a step
        { 2, 151.0f, true },  { 4, 29.0f, true },
        { 5, 99.0f, false },  // the preset holds no value
        { 70, 1.0f, false },
    };
    for (const auto& k : cases)
        EXPECT_EQ (c->isParameterModified (k.index, normaliseParameterValue (k.index, k.plainValue)), k.modified) << k.index << " " << k.plainValue;

    // The same exemption seen through the flag: the switch goes to 0 while the preset stores 1.
    setPlain (0, 0.0f);
    c->updateModified (0u, processor[0].getValue());
    EXPECT_FALSE (c->isModified());
}

// Reading keeps stored values as they are, so the limits have to be applied on selection: 500 ends
// at the upper limit of parameter 2, which is 200, and -900 at the lower limit of parameter 1,
// which is -100.
TEST_F (PresetControllerTest, OutOfRangeStoredValueIsClampedWhenApplied)
{
    writeText (userFile, document ({ section ("User", { preset ("Loud", "u1", { { 2, 500.0 }, { 1, -900.0 } }) }) }).dump());
    auto c = makeController();
    // Loud is at index 0 because user presets come first. No file names a favourite, so the
    // default is F1 at index 1.
    c->selectPreset (0, 0, true);
    EXPECT_EQ (plain (2), 200.0f);
    EXPECT_EQ (plain (1), -100.0f);
}

TEST_F (PresetControllerTest, FavouriteResolution)
{
    struct Case
    {
        const char* userFavorite;
        const char* factoryFavorite;
        const char* expected;
    };
    // In the second row both favourites are factory presets: the user file names f3, the factory
    // file f2, and the one from the factory file, which comes later, is taken. In the last row the
    // identifier matches no preset, and the result is f1 at index 1, not U1 at index 0.
    const std::vector<Case> cases {
        { "u1", "f2", "u1" }, // a user preset wins
        { "f3", "f2", "f2" }, // otherwise the last favourite found
        { "", "", "f1" },     // no favourite: the first factory preset
        { "gone", "", "f1" },
    };
    for (const auto& k : cases)
    {
        writeText (userFile, document ({ section ("User", { preset ("U1", "u1") }) }, k.userFavorite).dump());
        writeText (factoryFile, document ({ section ("A", { preset ("F1", "f1"), preset ("F2", "f2") }), section ("B", { preset ("F3", "f3") }) }, k.factoryFavorite).dump());
        // The plugin state is shared by the rounds and still holds the identifier recorded in the
        // previous one. The test therefore looks at the default index, not at the current preset.
        auto c = makeController();
        EXPECT_EQ (c->getPresets()[c->getDefaultIndex()].uuid, k.expected) << k.userFavorite << "/" << k.factoryFavorite;
    }
}

TEST_F (PresetControllerTest, FavouriteOffGivesTheFirstFactoryPreset)
{
    writeText (userFile, document ({ section ("User", { preset ("U1", "u1") }) }, "u1").dump());
    auto c = makeController();
    ASSERT_EQ (c->getDefaultIndex(), 0u);
    Recorder r;
    r.connectTo (*c);
    // Switching the favourite off does not remove the entry from the user file. It is rewritten to
    // the first factory preset, f1, and the default moves from index 0 to index 1.
    c->setFavorite ("u1", false);
    EXPECT_EQ (c->getPresets()[c->getDefaultIndex()].uuid, "f1");
    EXPECT_EQ (json::parse (readText (userFile))["QNR7"]["favorite"], "f1");
    EXPECT_EQ (r.log.back(), "default");
    // A factory preset can be the favourite named in the user file. It takes effect here because
    // the fixture's factory file names none of its own.
    c->setFavorite ("f3", true);
    EXPECT_EQ (c->getPresets()[c->getDefaultIndex()].uuid, "f3");
}

// Saves twice under the name Mine. The second save keeps the list at four entries and the preset
// at index 0, but gives it the new identifier.
TEST_F (PresetControllerTest, SavingUnderAnExistingNameReplacesAndSelectsWithAnUndoStep)
{
    auto c = makeController();
    values.fill (0.0f);
    values[2] = 123.4f;
    const auto first = c->createUserPreset ("Mine", "n", "url", values);
    // The generated identifier has the usual UUID text form, 32 hexadecimal digits and 4 hyphens,
    // in lower case.
    EXPECT_EQ (first.length(), 36);
    EXPECT_EQ (first, first.toLowerCase());
    ASSERT_EQ (names (*c), (std::vector<std::string> { "Mine", "F1", "F2", "F3" }));
    // Saving takes plain values and lists normalised ones: 123.4 is first rounded to the step,
    // 123, and then normalised.
    EXPECT_EQ (c->getPresets()[0].values[2].get(), normaliseParameterValue (2, 123.0f)) << "snapped to the step";

    Recorder r;
    r.connectTo (*c);
    c->writeUserPreset ("Mine", "", "url", "second-id", values);
    ASSERT_EQ (names (*c), (std::vector<std::string> { "Mine", "F1", "F2", "F3" }));
    EXPECT_EQ (c->getPresets()[0].uuid, "second-id");
    // An end entry is logged only for selections recorded as an undo step, so finding it shows
    // that replacing the preset also selected it in that way.
    EXPECT_NE (std::find (r.log.begin(), r.log.end(), "end:second-id"), r.log.end());
    EXPECT_EQ (r.log.back(), "modified:0");
    EXPECT_EQ (c->getSections()[0].name, "User");
}

TEST_F (PresetControllerTest, DeletingTheLastPresetOfASectionRemovesTheSection)
{
    writeText (userFile, document ({ section ("Mine", { preset ("Only", "o1") }), section ("Other", { preset ("X", "x1") }) }).dump());
    auto c = makeController();
    // Two user sections and the fixture's two factory sections.
    ASSERT_EQ (c->getSections().size(), 4u);
    EXPECT_TRUE (c->deleteUserPreset (0));
    ASSERT_EQ (c->getSections().size(), 3u);
    // Other moves up to index 0 and X to preset index 0, so indices kept from before the deletion
    // no longer fit.
    EXPECT_EQ (c->getSections()[0].name, "Other");
    EXPECT_EQ (names (*c), (std::vector<std::string> { "X", "F1", "F2", "F3" }));
}

TEST_F (PresetControllerTest, RenamingTheCurrentPresetEmitsItsName)
{
    writeText (userFile, document ({ section ("User", { preset ("Old", "u1"), preset ("Other", "u2") }) }, "u1").dump());
    auto c = makeController();
    // Makes sure that u1 is the current preset, chosen at set-up as the favourite and passed to
    // the state by the connection in makeController. The name signal expected below depends on
    // that.
    ASSERT_EQ (state.getState().getStringAttribute ("LastPresetRecorded"), "u1");
    Recorder r;
    r.connectTo (*c);
    EXPECT_TRUE (c->editUserPreset ("u1", "New", "note"));
    // The flag in this entry is 0 because the preset is renamed and not selected.
    EXPECT_NE (std::find (r.log.begin(), r.log.end(), "name:New:0"), r.log.end());
    EXPECT_EQ (c->getPresetNote ("u1").get(), "note");
    EXPECT_FALSE (c->editUserPreset ("u1", "New", "note")) << "nothing to change";
    // An unknown identifier makes an edit throw, while asking for its name just gives a fixed
    // text.
    EXPECT_THROW (c->editUserPreset ("nobody", "a", "b"), std::runtime_error);
    EXPECT_EQ (c->getPresetName ("nobody").get(), "None");
}

// A and B both lack a uuid, so an identifier cannot tell them apart. The deletion has to go by the
// place in the file, and must take B without touching A.
TEST_F (PresetControllerTest, DeletingOneOfTwoPresetsWithoutIdentifierKeepsTheOther)
{
    writeText (userFile, document ({ section ("User", { preset ("A", ""), preset ("B", ""), preset ("C", "c") }) }).dump());
    auto c = makeController();
    ASSERT_EQ (names (*c), (std::vector<std::string> { "A", "B", "C", "F1", "F2", "F3" }));
    EXPECT_TRUE (c->deleteUserPreset (1));
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "C", "F1", "F2", "F3" }));
    EXPECT_TRUE (c->getLoadStatus()[0].isEmpty()) << c->getLoadStatus()[0];
    // Moving also works for a preset without an identifier: A at index 0 changes places with C.
    EXPECT_TRUE (c->moveUserPreset (0, 1));
    EXPECT_EQ (names (*c), (std::vector<std::string> { "C", "A", "F1", "F2", "F3" }));
}

TEST_F (PresetControllerTest, StaleIndexOrPositionChangesNothing)
{
    writeText (userFile, document ({ section ("User", { preset ("A", ""), preset ("B", "") }) }).dump());
    auto c = makeController();
    // Another instance removes "A" behind this one's back.
    writeText (userFile, document ({ section ("User", { preset ("B", "") }) }).dump());
    const auto before = readText (userFile);
    // The controller still lists A at 0 and B at 1, but the file now has B at place 0. The element
    // found there is not A, so nothing is removed; deleting by place alone would lose B.
    EXPECT_FALSE (c->deleteUserPreset (0));
    EXPECT_EQ (readText (userFile), before);
    EXPECT_FALSE (c->deleteUserPreset (1)) << "B now stands at another place";
    EXPECT_FALSE (c->deleteUserPreset (2)) << "a factory preset";
    EXPECT_FALSE (c->deleteUserPreset (99));
    EXPECT_EQ (readText (userFile), before);

    c->loadPresets();
    // After the reload B is the only user preset, so it can move neither down nor up, and the file
    // must not be rewritten for a move that does nothing.
    EXPECT_FALSE (c->moveUserPreset (0, 1));
    EXPECT_FALSE (c->moveUserPreset (0, -1));
    EXPECT_EQ (readText (userFile), before);
}

// Saves P into user files whose "sections" member is missing, of the wrong type, empty or partly
// foreign. The column names lists the user presets expected afterwards in order, and readToEnd
// tells whether the load status should be empty.
TEST_F (PresetControllerTest, WriteUserPresetOnEverySectionsShape)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        bool readToEnd = true;
    };
    const std::vector<Case> cases {
        { "missing file", "", { "P" } },
        { "no sections", R"({"QNR7":{"favorite":"x"},"keep":1})", { "P" } },
        { "not an array", R"({"QNR7":{"sections":"x"}})", { "P" } },
        { "empty", R"({"QNR7":{"sections":[]}})", { "P" } },
        // the foreign element stays in the file and is skipped; what follows it is listed
        { "first not a section", R"({"QNR7":{"sections":[1,{"section":"S","presets":[{"name":"q"}]}]}})", { "P", "q" }, false },
        { "first section without presets", R"({"QNR7":{"sections":[{"section":"S"}]}})", { "P" } },
        { "regular", R"({"QNR7":{"sections":[{"section":"S","presets":[{"name":"q"}]}]}})", { "q", "P" } },
    };
    for (const auto& k : cases)
    {
        // Removes what the previous round wrote. With an empty text nothing is written in its
        // place, so that row tests a missing file and not an empty one.
        userFile.deleteFile();
        if (! k.text.empty())
            writeText (userFile, k.text);
        auto c = makeController();
        c->writeUserPreset ("P", "", "", "p-id", values);
        std::vector<std::string> user;
        for (const auto& p : c->getPresets())
            if (p.source == QMXPresetFiles::userSource)
                user.push_back (p.name.toStdString());
        EXPECT_EQ (user, k.names) << k.what;
        EXPECT_EQ (c->getLoadStatus()[0].isEmpty(), k.readToEnd) << k.what << ": " << c->getLoadStatus()[0];
    }
    // A "sections" value of the wrong type still let the save through, but a "presets" member that
    // is an object makes it throw, and the file keeps its bytes.
    writeText (userFile, R"({"QNR7":{"sections":[{"section":"S","presets":{}}]}})");
    auto c = makeController();
    const auto before = readText (userFile);
    EXPECT_THROW (c->writeUserPreset ("P", "", "", "p-id", values), std::runtime_error);
    EXPECT_EQ (readText (userFile), before);
}

TEST_F (PresetControllerTest, EditOutsideTheFirstSectionTouchesNothing)
{
    writeText (userFile, document ({ section ("One", { preset ("A", "a") }), section ("Two", { preset ("B", "b") }) }).dump());
    auto c = makeController();
    const auto before = readText (userFile);
    // Edits reach only the first section of the user file. For a known preset elsewhere the call
    // returns false, unlike an unknown identifier, which throws.
    EXPECT_FALSE (c->editUserPreset ("b", "Renamed", ""));
    EXPECT_EQ (readText (userFile), before);
    EXPECT_EQ (c->getPresetName ("b").get(), "B");
}

TEST_F (PresetControllerTest, UnknownIdentifiersAndFactoryPresets)
{
    auto c = makeController();
    // With nothing recorded, the controller answers with defaultPresetId instead of an empty
    // identifier.
    state.setLastPresetRecorded ({});
    EXPECT_EQ (c->getLastPresetRecorded(), defaultPresetId);
    EXPECT_THROW (c->selectPresetByUuid ("nobody"), std::runtime_error);
    EXPECT_TRUE (c->selectPresetByUuid ("f2"));
    Recorder r;
    r.connectTo (*c);
    // Restoring an unknown identifier is ignored without a signal, whereas selectPresetByUuid
    // throws for the same one. Updating a factory preset is ignored too.
    c->restoreSelection ("nobody", true);
    c->updateUserPreset ("f1", "url", values);
    EXPECT_TRUE (r.log.empty());
    EXPECT_FALSE (userFile.exists()) << "a factory preset is never written to the user file";
    // Three presets are listed, so index 3 is one past the end and gives an invalid result.
    EXPECT_FALSE (c->getPreset (3).isValid());
    EXPECT_EQ (c->getPreset (1).get().name, "F2");

    c->restoreSelection ("f3", true);
    // Restoring with true first selects F3 and then marks it modified, which announces the name
    // again with flag 0 and the identifier a second time. There is no begin or end, so no undo
    // step is recorded. Values do not appear because the recorder is not attached to the
    // processor.
    EXPECT_EQ (r.log, (std::vector<std::string> { "opened:1", "name:F3:1", "id:f3", "index:2", "modified:1", "name:F3:0", "id:f3" }));
    EXPECT_TRUE (c->isModified());
}

// A broken user file does not keep the factory presets from being listed. Saving and setting the
// default both throw, since writing a new document would destroy text that could still be repaired
// by hand.
TEST_F (PresetControllerTest, UnparsableUserFileIsNeverOverwritten)
{
    writeText (userFile, "{ not json");
    auto c = makeController();
    EXPECT_EQ (names (*c), (std::vector<std::string> { "F1", "F2", "F3" }));
    EXPECT_TRUE (c->getLoadStatus()[0].contains ("line 1")) << c->getLoadStatus()[0];
    EXPECT_THROW (c->writeUserPreset ("P", "", "", "p", values), std::runtime_error);
    EXPECT_THROW (c->setDefaultPreset (2), std::runtime_error);
    EXPECT_EQ (c->getDefaultIndex(), 0u);
    EXPECT_EQ (readText (userFile), "{ not json");
}

TEST_F (PresetControllerTest, UnknownDocumentsFolderNeverWritesAtTheRoot)
{
    // Built by hand because makeController would use the fixture's user file. An unknown folder
    // gives an empty path, which set-up tolerates and saving refuses.
    auto c = std::make_unique<QMXPresetController> (processor, state, QMXPresetLocations { QMXPresetLocations::userFileIn ({}), factoryFile });
    c->setUpPresetFiles();
    EXPECT_EQ (names (*c), (std::vector<std::string> { "F1", "F2", "F3" }));
    EXPECT_THROW (c->writeUserPreset ("P", "", "", "p", values), std::runtime_error);
    EXPECT_FALSE (juce::File ("/Corvantis").exists());
}

TEST_F (PresetControllerTest, AFailedWriteStepLeavesTheFileAndTheListsUnchanged)
{
    using Step = kyr::platform::AtomicWriteStep;
    // The steps up to and including the rename. The folder sync is left out because it comes after
    // the rename, when the new file is already in place.
    for (const auto step : { Step::createTemporary, Step::write, Step::syncFile, Step::closeFile, Step::rename })
    {
        // Indented with plain line feeds, while the preset writer ends lines with carriage return
        // and line feed. Even a rewrite with the same content would therefore show in the
        // comparison of bytes.
        writeText (userFile, document ({ section ("User", { preset ("A", "a"), preset ("B", "b") }) }).dump (4));
        const auto before = readText (userFile);
        bool armed = false;
        // Returning true makes the step fail. The hook stays off during set-up, and as it captures
        // by reference, switching armed later affects the controller that already holds it.
        auto c = makeController (kyr::platform::AtomicFileWriter ([&] (Step s) { return armed && s == step; }));
        armed = true;
        const auto listed = names (*c);
        // Caught by hand, not with EXPECT_THROW, because the message has to name the file that
        // could not be written.
        try
        {
            c->writeUserPreset ("New", "", "", "n", values);
            ADD_FAILURE() << "no error for step " << static_cast<int> (step);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_TRUE (std::string (e.what()).find (userFile.getFullPathName().toStdString()) != std::string::npos) << e.what();
        }
        EXPECT_THROW (c->deleteUserPreset (0), std::runtime_error);
        EXPECT_THROW (c->setDefaultPreset (1), std::runtime_error);
        EXPECT_EQ (readText (userFile), before) << static_cast<int> (step);
        EXPECT_EQ (names (*c), listed);
        // A failed save must also take away its own temporary file.
        EXPECT_EQ (userFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp*"), 0);
        armed = false;
        // Reading again with the hook off shows that the unchanged list was no mere leftover in
        // memory: the file still holds A and B.
        c->loadPresets();
        EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "B", "F1", "F2", "F3" }));
    }
}

// A malformed entry used to hide every preset after it, and a preset saved behind it was written but
// never listed while the save reported success.
TEST_F (PresetControllerTest, SavingIntoAFileWithAMalformedEntryListsThePresetAndKeepsTheEntry)
{
    // Has values but no name, so it cannot be listed. It stands between A and B to show that
    // reading goes on behind it.
    const json bad = { { "note", "no name" }, { "values", { { "2", 7 } } } };
    writeText (userFile, document ({ section ("User", { preset ("A", "a"), bad, preset ("B", "b") }) }).dump());
    auto c = makeController();
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "B", "F1", "F2", "F3" }));

    c->writeUserPreset ("P", "", "", "p-id", values);
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "B", "P", "F1", "F2", "F3" }));
    EXPECT_EQ (c->getPresets()[c->getCurrentIndex()].uuid, "p-id");
    const auto saved = json::parse (readText (userFile));
    EXPECT_EQ (saved["QNR7"]["sections"][0]["presets"][1], bad);

    // Later changes find their presets by their places in the file, skipped element included.
    ASSERT_TRUE (c->deleteUserPreset (1));
    // The file held A, the nameless entry, B and P, so list index 1 was place 2 in the file.
    // Taking the index for the place would have removed the nameless entry and kept B.
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "P", "F1", "F2", "F3" }));
    EXPECT_EQ (json::parse (readText (userFile))["QNR7"]["sections"][0]["presets"][1], bad);
}

// A save whose file cannot be read back (here another writer spoils it right after the rename) is a
// failure to report: the preset is not in the list the user sees.
TEST_F (PresetControllerTest, ASaveThatCannotBeReadBackIsReported)
{
    writeText (userFile, document ({ section ("User", { preset ("A", "a") }) }).dump());
    // The hook overwrites the user file at the folder sync and returns false, so no step of the
    // write itself fails. The exception can then only come from reading the file back.
    auto c = makeController (kyr::platform::AtomicFileWriter ([this] (kyr::platform::AtomicWriteStep step) {
        if (step == kyr::platform::AtomicWriteStep::syncFolder)
            TemporaryFolder::write (userFile.getFullPathName().toStdString(), "{ spoilt");
        return false;
    }));
    EXPECT_THROW (c->writeUserPreset ("P", "", "", "p-id", values), std::runtime_error);
    EXPECT_FALSE (c->findPresetIndex ("p-id").isValid());
}

// A user file that is a link (to a synced folder, say) stays a link: the file it names is rewritten.
TEST_F (PresetControllerTest, AUserFileThatIsASymbolicLinkIsWrittenThrough)
{
    const auto real = fileIn (folder, "Synced/KyrUserPresets.json");
    writeText (real, document ({ section ("User", { preset ("A", "a") }) }).dump());
    // Nothing has been written at the user path yet, so its folder has to exist before a link can
    // be made in it.
    userFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (real.createSymbolicLink (userFile, true));
    auto c = makeController();
    c->writeUserPreset ("P", "", "", "p-id", values);
    // A rename onto the link's own path would replace the link by a regular file, so the writer
    // has to resolve it first.
    EXPECT_TRUE (userFile.isSymbolicLink());
    EXPECT_EQ (userFile.getLinkedTarget(), real);
    EXPECT_EQ (json::parse (readText (real))["QNR7"]["sections"][0]["presets"].size(), 2u);
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "P", "F1", "F2", "F3" }));
}

TEST_F (PresetControllerTest, AFifoAtEitherPresetPathIsSkippedAndNeverWrittenOver)
{
    for (const bool userIsFifo : { true, false })
    {
        SCOPED_TRACE (userIsFifo ? "user file" : "factory file");
        const auto fifo = userIsFifo ? userFile : factoryFile;
        // The second round puts the FIFO at the factory path and deletes the file there, so its
        // text is kept and written back at the end.
        const auto saved = readText (factoryFile);
        userFile.deleteFile();
        fifo.deleteFile();
        fifo.getParentDirectory().createDirectory();
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
        {
            // Opening a FIFO for reading can block until a writer appears. The guard covers both
            // the loading and the attempt to save.
            testsupport::HangGuard guard ("loading presets with a FIFO at a preset path", 10000);
            auto c = makeController();
            // With the FIFO at the factory path and no user file there is nothing to list, and
            // set-up still completes. The load status has the user file at 0 and the factory file
            // at 1.
            EXPECT_EQ (names (*c), userIsFifo ? (std::vector<std::string> { "F1", "F2", "F3" }) : std::vector<std::string> {});
            EXPECT_TRUE (c->getLoadStatus()[userIsFifo ? 0 : 1].contains ("not a regular file"));
            if (userIsFifo)
            {
                EXPECT_THROW (c->writeUserPreset ("P", "", "", "p-id", values), std::runtime_error);
            }
        }
        // A save that renamed over the path would have left a regular file here.
        EXPECT_EQ (std::filesystem::status (fifo.getFullPathName().toStdString()).type(), std::filesystem::file_type::fifo);
        fifo.deleteFile();
        writeText (factoryFile, saved);
    }
}

// A save that the file-size limit killed (SIGXFSZ) half way used to leave its temporary file beside the
// user file for good; the next save clears it.
TEST_F (PresetControllerTest, TheNextSaveClearsTheTemporaryFileOfASaveKilledByTheFileSizeLimit)
{
    writeText (userFile, document ({ section ("User", { preset ("A", "a") }) }).dump());
    const auto temporaries = [this] { return userFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp-*"); };
    // The limits are set in a child process because they last for the life of the process and the
    // signal ends it. The parent then looks at what the child left in the shared folder.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // A write beyond 100 bytes raises SIGXFSZ, whose default action ends the process; a preset
        // with all its values is longer than that. The core limit of 0 keeps the signal from
        // leaving a core file.
        const rlimit noCore { 0, 0 }, small { 100, 100 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        ::setrlimit (RLIMIT_FSIZE, &small);
        auto c = makeController();
        // Expected not to return. If it does, the _exit behind it ends the child without running
        // destructors, which would act on the folder the parent still uses, and the parent's check
        // for the signal fails.
        c->writeUserPreset ("Big", "", "", "big", values);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << status;
    // The signal ends the child before it can clean up, so one temporary file remains. This has to
    // hold for the check after the next save to mean anything.
    ASSERT_EQ (temporaries(), 1);

    auto c = makeController();
    c->writeUserPreset ("P", "", "", "p-id", values);
    EXPECT_EQ (temporaries(), 0);
    EXPECT_EQ (names (*c), (std::vector<std::string> { "A", "P", "F1", "F2", "F3" }));
}
} // namespace
