// The preset dialogs: which dialog a request builds, their titles and Tab orders, and what each commit
// writes to the user file or asks for.
#include "editor/browser/QMXPresetDialogs.h"
#include "tests/browser/BrowserFixture.h"

namespace
{
using namespace browsertest;
using juce::QMXPresetDialog;
using juce::QMXModalViewer;
namespace Key = juce::QMXPresetModalKey;
namespace Kind = juce::QMXPresetModalKind;

// Keeps what a dialog asked for, in order, with nothing acting on it. A test can then tell a
// request to close from a request to open another dialog, and can prove that neither came.
struct DialogLog : QMXSignals::Trackable
{
    // May be called for several dialogs in one test. They all write to the same lists, so two
    // dialogs that each close once leave { 1, 1 }.
    void connectTo (QMXPresetDialog& d)
    {
        d.mCloseRequested.connect (this, &DialogLog::close);
        d.mDialogRequested.connect (this, &DialogLog::dialog);
    }
    // n is how many dialogs should close: 1 for a dialog on its own, 2 when the replace dialog
    // also takes down the save dialog that asked for it.
    void close (unsigned n) { closes.push_back (n); }
    void dialog (QMXModalViewer::ModalSettings s) { dialogs.push_back (s); }
    std::vector<unsigned> closes;
    std::vector<QMXModalViewer::ModalSettings> dialogs;
};

// The tests count positions in the list U1, U2, U3, F1, F2, F3: user presets hold 0 to 2 and
// factory presets follow. A newly saved user preset therefore lands at 3 and pushes each factory
// preset one place down.
class PresetDialogs : public ControllerFixture
{
protected:
    PresetDialogs()
    {
        // Start from the processor's own values, then make number 2 stand out. The 75 agrees with
        // the query in url, and the update test looks for it in the file.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float> (processor[static_cast<int> (i)].getValue());
        values[2] = 75.0f;
    }

    std::shared_ptr<QMXPresetDialog> make (QMXModalViewer::ModalSettings settings)
    {
        auto d = QMXPresetDialog::create (controller, values, url, std::move (settings));
        // create gives null for settings it refuses, and some tests expect exactly that, so only a
        // real dialog is connected and sized. The size gives its rows a width to lay out in, which
        // the check on the message height needs.
        if (d != nullptr)
        {
            log.connectTo (*d);
            d->setSize (826, 428);
        }
        return d;
    }

    std::shared_ptr<QMXPresetDialog> make (int kind, const juce::String& uuid = {})
    {
        auto s = juce::makePresetModalSettings (kind);
        // Without a uuid the key stays absent instead of holding an empty string.
        if (uuid.isNotEmpty())
            s.values[Key::presetUuid] = uuid;
        return make (s);
    }

    // the Save dialog with the name typed in, committed
    std::shared_ptr<juce::QMXPresetSaveModal> save (const juce::String& name, const juce::String& note = {}, bool makeDefault = false)
    {
        auto d = std::dynamic_pointer_cast<juce::QMXPresetSaveModal> (make (Kind::save));
        d->nameRow->getEditor().setText (name);
        d->notesRow->getEditor().setText (note);
        // The toggle is worked through its key handler. It starts off in a new save dialog, so one
        // Return turns it on.
        if (makeDefault)
            d->defaultRow->getChild().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The dialog is returned after the commit so that a test can still read the message of one
        // that stayed open.
        d->commit();
        return d;
    }

    QMXPresetDialog::Values values {};
    juce::String url = "https://www.corvantis.com/quenfel/3.14?2=75";
    DialogLog log;
};

TEST_F (PresetDialogs, CreateBuildsTheKindAskedForAndNothingElse)
{
    // The temporary shared_ptr lives until the end of the full expression, so the raw pointer is
    // still valid when it is compared.
    EXPECT_NE (dynamic_cast<juce::QMXPresetSaveModal*> (make (Kind::save).get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::QMXPresetUpdateModal*> (make (Kind::update, "u1").get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::QMXPresetEditModal*> (make (Kind::edit, "u1").get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::QMXPresetDeleteModal*> (make (Kind::remove, "u1").get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::QMXPresetReplaceModal*> (make (Kind::replace, "u1").get()), nullptr);

    // Numbers that name no kind must give null, not some fallback dialog.
    for (int kind : { -1, 5, 7 })
        EXPECT_EQ (make (kind), nullptr) << kind;
    // The other settings are filled in, so the missing kind is the only reason left for the null.
    QMXModalViewer::ModalSettings noKind;
    noKind.dismissable = true;
    noKind.values[Key::presetUuid] = "u1";
    EXPECT_EQ (make (noKind), nullptr);
    auto text = juce::makePresetModalSettings (0);
    // A kind given as text is refused too: the type of the value counts, not just its presence.
    text.values[Key::kind] = "save";
    EXPECT_EQ (make (text), nullptr);
}

TEST_F (PresetDialogs, TitlesAndTabOrders)
{
    struct Case
    {
        int kind;
        const char* uuid;
        const char* title;
        // Counts fields and buttons together. Save has 6: name, notes, default toggle, URL and the
        // two buttons. Remove and replace have only the two buttons.
        std::size_t focusCount;
    };
    // The titles are UTF-8 bytes with curly quotes. A hex escape swallows every hex digit after
    // it, so the F of "F2" has to start a new literal; U and N are not hex digits and can follow
    // directly. The last row shows that an unknown uuid still builds a dialog, titled with None.
    const Case cases[] {
        { Kind::save, "", "Create New Preset", 6 },
        { Kind::update, "u2", "Update \xe2\x80\x9cU2\xe2\x80\x9d", 3 },
        { Kind::edit, "u1", "Edit \xe2\x80\x9cU1\xe2\x80\x9d", 5 },
        { Kind::remove, "u3", "Delete \xe2\x80\x9cU3\xe2\x80\x9d?", 2 },
        { Kind::replace, "f2", "Replace \xe2\x80\x9c" "F2\xe2\x80\x9d?", 2 },
        { Kind::remove, "nobody", "Delete \xe2\x80\x9cNone\xe2\x80\x9d?", 2 },
    };
    for (const auto& c : cases)
    {
        const auto d = make (c.kind, c.uuid);
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->getTitle(), juce::String::fromUTF8 (c.title));
        // Stops here on a wrong size, because the indexes below count back from focusCount.
        ASSERT_EQ (d->getFocusList().size(), c.focusCount) << c.title;
        // the confirming button, then Cancel, close the Tab order
        const auto& list = d->getFocusList();
        EXPECT_EQ (list[c.focusCount - 2].get(), &d->getButtonRow().getButton (0));
        EXPECT_EQ (list[c.focusCount - 1].get(), &d->getButtonRow().getButton (1));
    }
}

TEST_F (PresetDialogs, SaveTabOrderWrapsBothWays)
{
    auto d = std::dynamic_pointer_cast<juce::QMXPresetSaveModal> (make (Kind::save));
    auto traverser = d->createKeyboardFocusTraverser();
    const std::vector<juce::Component*> expected { &d->nameRow->getEditor(), &d->notesRow->getEditor(), &d->defaultRow->getChild(),
                                                   &d->urlRow->getEditor(), &d->getButtonRow().getButton (0),
                                                   &d->getButtonRow().getButton (1) };
    EXPECT_EQ (traverser->getAllComponents (d.get()), expected);
    EXPECT_EQ (traverser->getDefaultComponent (d.get()), expected.front());
    EXPECT_EQ (traverser->getNextComponent (expected.back()), expected.front());
    EXPECT_EQ (traverser->getPreviousComponent (expected.front()), expected.back());
    EXPECT_EQ (traverser->getNextComponent (expected[2]), expected[3]);
    // the URL is read-only but stays reachable
    EXPECT_TRUE (d->urlRow->getEditor().readOnly);
    EXPECT_EQ (d->urlRow->getEditor().getText(), url);
}

TEST_F (PresetDialogs, AnEmptyNameShowsTheMessageAndWritesNothing)
{
    // Comparing the whole text catches any write, even one that leaves the presets alike.
    const auto before = presettest::readText (userFile);
    for (int kind : { Kind::save, Kind::edit })
    {
        auto d = make (kind, kind == Kind::edit ? "u1" : "");
        // The edit dialog opens with the preset's name filled in, so it has to be cleared first.
        // The save dialog starts out empty.
        if (auto* edit = dynamic_cast<juce::QMXPresetEditModal*> (d.get()))
            edit->nameRow->getEditor().setText ({});
        d->commit();
        EXPECT_EQ (d->getMessage(), "Preset name is required");
        EXPECT_GT (d->getMessageBlock()->getHeight(), 18);
    }
    EXPECT_TRUE (log.closes.empty());
    EXPECT_EQ (presettest::readText (userFile), before);
}

// Names are compared case-sensitively, so "u1" does not clash with "U1". The new preset goes to
// the end of the user group, index 3, and becomes the current one.
TEST_F (PresetDialogs, ANameDifferingOnlyInCaseIsANewPreset)
{
    save ("u1", "lower");
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1 }));
    EXPECT_TRUE (log.dialogs.empty());
    EXPECT_EQ (names(), (std::vector<std::string> { "U1", "U2", "U3", "u1", "F1", "F2", "F3" }));
    EXPECT_EQ (controller->getCurrentIndex(), 3u);
    EXPECT_EQ (controller->getPresets()[3].note, "lower");
}

TEST_F (PresetDialogs, AnExactNameAsksForReplaceWithEveryKey)
{
    // The name matches exactly, so the save dialog neither writes nor closes. It hands what was
    // typed to a replace dialog, and the uuid in that request says which preset is meant.
    save ("U2", "new note", true);
    EXPECT_TRUE (log.closes.empty());
    ASSERT_EQ (log.dialogs.size(), 1u);
    // s refers into the log, so it is good only while no further dialog request is recorded.
    const auto& s = log.dialogs[0];
    EXPECT_TRUE (s.dismissable);
    EXPECT_EQ (static_cast<int> (s.values.at (Key::kind)), Kind::replace);
    EXPECT_EQ (s.values.at (Key::presetUuid).toString(), "u2");
    EXPECT_EQ (s.values.at (Key::name).toString(), "U2");
    EXPECT_EQ (s.values.at (Key::note).toString(), "new note");
    EXPECT_TRUE (static_cast<bool> (s.values.at (Key::makeDefault)));

    // confirming replaces the user preset in place, keeps its uuid, makes it the default and closes both
    make (s)->commit();
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 2 }));
    EXPECT_EQ (names(), (std::vector<std::string> { "U1", "U2", "U3", "F1", "F2", "F3" }));
    EXPECT_EQ (controller->getPresets()[1].uuid, "u2");
    EXPECT_EQ (controller->getPresets()[1].note, "new note");
    EXPECT_EQ (controller->getDefaultIndex(), 1u);
    EXPECT_EQ (userDocument()["QNR7"]["sections"][0]["presets"][1]["url"], url.toStdString());
}

// The check for a missing name does not trim: three spaces count as a name and are stored
// unchanged.
TEST_F (PresetDialogs, ANameOfSpacesOnlyIsAccepted)
{
    save ("   ");
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1 }));
    EXPECT_EQ (names()[3], "   ");
}

TEST_F (PresetDialogs, AwkwardNamesRoundTripThroughTheFileAsLiteralText)
{
    // Quotes and backslashes need escaping in JSON, the third name is not ASCII and the last looks
    // like markup. The letters c and d are written as \x63 and \x64 because, as plain hex digits,
    // they would join the escape before them.
    const char* const awkward[] { "quote \"x\" 'y'", "back\\slash\\", "\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac", "<b>&amp;" };
    for (const char* name : awkward)
        save (juce::String::fromUTF8 (name), juce::String::fromUTF8 (name));
    // Four closes mean that each save went through and none ran into an existing name.
    ASSERT_EQ (log.closes.size(), 4u);

    // A second controller has to take the names from the file, so this does not merely compare
    // what the first one holds in memory.
    auto reread = makeController();
    for (const char* name : awkward)
    {
        const auto text = juce::String::fromUTF8 (name);
        const auto it = std::find_if (reread->getPresets().begin(), reread->getPresets().end(), [&] (const QMXPreset& p) { return p.name == text; });
        ASSERT_NE (it, reread->getPresets().end()) << name;
        EXPECT_EQ (it->note, text);
        // The dialog works on the first controller with a uuid found by the second, so the uuid
        // must have survived the file as well.
        auto edit = std::dynamic_pointer_cast<juce::QMXPresetEditModal> (make (Kind::edit, it->uuid));
        EXPECT_EQ (edit->nameRow->getEditor().getText(), text);
        EXPECT_EQ (edit->getTitle(), juce::String::fromUTF8 ("Edit \xe2\x80\x9c") + text + juce::String::fromUTF8 ("\xe2\x80\x9d"));
    }
}

TEST_F (PresetDialogs, EditRenamesAndTheToggleOffOnTheDefaultFallsBackToTheFirstFactoryPreset)
{
    // Index 0 is U1, so its edit dialog opens with the toggle on, and the Return below turns it
    // off.
    controller->setDefaultPreset (0);
    auto d = std::dynamic_pointer_cast<juce::QMXPresetEditModal> (make (Kind::edit, "u1"));
    EXPECT_EQ (d->nameRow->getEditor().getText(), "U1");
    EXPECT_EQ (d->notesRow->getEditor().getText(), "first");
    EXPECT_EQ (d->defaultRow->getChild().getSelectedIndex(), 1u);
    d->nameRow->getEditor().setText ("Renamed");
    d->defaultRow->getChild().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    d->commit();
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1 }));
    EXPECT_EQ (controller->getPresets()[0].name, "Renamed");
    // With no user preset as default the mark moves to index 3, F1, right after the three user
    // presets. The file records it by uuid, not by index.
    EXPECT_EQ (controller->getDefaultIndex(), 3u);
    EXPECT_EQ (userDocument()["QNR7"]["favorite"], "f1");
}

TEST_F (PresetDialogs, DeleteRemovesTheUserPresetAndAnUnknownUuidJustCloses)
{
    make (Kind::remove, "u2")->commit();
    EXPECT_EQ (names(), (std::vector<std::string> { "U1", "U3", "F1", "F2", "F3" }));
    // Taken after the real delete, so the comparison covers only the unknown uuid.
    const auto before = presettest::readText (userFile);
    auto unknown = make (Kind::remove, "nobody");
    EXPECT_EQ (unknown->getTitle(), juce::String::fromUTF8 ("Delete \xe2\x80\x9cNone\xe2\x80\x9d?"));
    unknown->commit();
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1, 1 }));
    EXPECT_EQ (presettest::readText (userFile), before);
}

TEST_F (PresetDialogs, UpdateWritesTheCurrentValuesAndUrlUnderTheSameNameNoteAndUuid)
{
    make (Kind::update, "u1")->commit();
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1 }));
    // Read from the file itself, not through the controller, so it shows what was really stored.
    // Values are keyed by their number as text: values[2] appears under "2".
    const auto p = userDocument()["QNR7"]["sections"][0]["presets"][0];
    EXPECT_EQ (p["name"], "U1");
    EXPECT_EQ (p["note"], "first");
    EXPECT_EQ (p["uuid"], "u1");
    EXPECT_EQ (p["url"], url.toStdString());
    EXPECT_DOUBLE_EQ (p["values"]["2"].get<double>(), 75.0);
}

TEST_F (PresetDialogs, ReplacingAFactoryNameMakesANewUserPresetAndLeavesTheFactoryOneReachable)
{
    save ("F2", "mine");
    ASSERT_EQ (log.dialogs.size(), 1u);
    EXPECT_EQ (log.dialogs[0].values.at (Key::presetUuid).toString(), "f2");
    // Index 4 is F2 at this point. The replace below inserts a user preset at 3, so the same
    // factory preset is found at 5 afterwards, and the default has to follow it there.
    controller->setDefaultPreset (4);
    // A copy, because a key is changed before it is used.
    auto replace = log.dialogs[0];
    replace.values[Key::makeDefault] = false;
    make (replace)->commit();
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 2 }));

    ASSERT_EQ (names(), (std::vector<std::string> { "U1", "U2", "U3", "F2", "F1", "F2", "F3" }));
    const auto& mine = controller->getPresets()[3];
    EXPECT_NE (mine.uuid, "f2");
    EXPECT_FALSE (mine.uuid.isEmpty());
    EXPECT_EQ (mine.note, "mine");
    // the factory preset still answers to its uuid, from its row, the default mark and "f"
    const auto factory = controller->findPresetIndex ("f2");
    // Asserted before get, which needs a valid index.
    ASSERT_TRUE (factory.isValid());
    EXPECT_EQ (factory.get(), 5u);
    EXPECT_TRUE (controller->selectPresetByUuid ("f2"));
    EXPECT_EQ (controller->getCurrentIndex(), 5u);
    // the factory default stays where it was: it was not the replaced preset
    EXPECT_EQ (controller->getDefaultIndex(), 5u);
}

TEST_F (PresetDialogs, ReturnCommitsFromATextFieldButAFocusedButtonTakesItItself)
{
    auto d = std::dynamic_pointer_cast<juce::QMXPresetSaveModal> (make (Kind::save));
    d->nameRow->getEditor().setText ("From Return");
    const auto ret = juce::KeyPress (juce::KeyPress::returnKey);
    // deliverKey returns the component that took the key. The key starts at the read-only URL
    // field and ends at the dialog, which commits the name typed in another field.
    EXPECT_EQ (deliverKey (d->urlRow->getEditor(), ret), d.get());
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1 }));
    EXPECT_EQ (names()[3], "From Return");

    auto again = std::dynamic_pointer_cast<juce::QMXPresetSaveModal> (make (Kind::save));
    again->nameRow->getEditor().setText ("Not saved");
    // Button 1 is Cancel. It takes Return itself and closes without saving, so the list stays at
    // seven: the six from the start and "From Return".
    EXPECT_EQ (deliverKey (again->getButtonRow().getButton (1), ret), &again->getButtonRow().getButton (1));
    EXPECT_EQ (log.closes, (std::vector<unsigned> { 1, 1 }));
    EXPECT_EQ (names().size(), 7u);
    // Escape is left to the modal viewer
    EXPECT_EQ (deliverKey (again->nameRow->getEditor(), juce::KeyPress (juce::KeyPress::escapeKey)), nullptr);
}

TEST_F (PresetDialogs, AFileThatCannotBeWrittenKeepsTheDialogOpenWithTheReason)
{
    // A folder now stands where the file should be, so the write has to fail. The presets were
    // loaded earlier, so u1 can still be found below.
    userFile.deleteFile();
    userFile.createDirectory();
    auto d = save ("Nowhere");
    EXPECT_TRUE (log.closes.empty());
    EXPECT_TRUE (d->getMessage().isNotEmpty());
    // This is an update dialog: writing over an existing preset must stay open on failure just as
    // a new save does.
    auto remove = make (Kind::update, "u1");
    remove->commit();
    EXPECT_TRUE (log.closes.empty());
}
} // namespace
