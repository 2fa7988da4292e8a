// The editor's modal states: which overlay shows, what is dimmed, the stack of states left, and the
// dialogs closing themselves from their own buttons.
#include "editor/browser/QMXPresetDialogs.h"
#include "editor/browser/QMXPresetView.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

// LeakSanitizer finds this function by its unmangled C name, so it needs C linkage. Each line of
// the returned text is one pattern, and a leak is dropped when a frame of its allocation stack
// matches one. Leaks that come through these window, font and drawing libraries therefore do not
// fail the run, while leaks without such a frame still do.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libLLVM\nleak:swrast_dri.so\n";
}

namespace
{
using editortest::EditorFixture;
using juce::QMXModalViewer;
namespace Key = juce::QMXPresetModalKey;
namespace Kind = juce::QMXPresetModalKind;

// How much of the editor's controls is dimmed, as worked out by dimmed(). There is no value for a
// partly dimmed panel: that case is reported as a test failure instead.
enum Dimmed
{
    noneDimmed,
    mainDimmed,
    allDimmed
};

// What a test compares after a run of events. The fields are filled by position in the tables
// below, so a new field or a changed order must be carried into each expected value. The defaulted
// comparison covers a new field by itself; the printer below does not.
struct Snapshot
{
    int state;
    std::size_t depth;
    Dimmed dimmed;
    bool viewer;
    bool browser;
    unsigned presetsEntry;
    bool operator== (const Snapshot&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison. The dimming prints as its
// number: 0 none, 1 main panel, 2 all.
std::ostream& operator<< (std::ostream& out, const Snapshot& s)
{
    return out << "{state " << s.state << ", depth " << s.depth << ", dimmed " << s.dimmed << ", viewer " << s.viewer << ", browser "
               << s.browser << ", presets " << s.presetsEntry << "}";
}

// Builds the settings for one dialog kind. An empty uuid leaves the key out altogether rather than
// storing an empty value.
QMXModalViewer::ModalSettings request (int kind, const juce::String& uuid = {})
{
    auto s = juce::makePresetModalSettings (kind);
    if (uuid.isNotEmpty())
        s.values[Key::presetUuid] = uuid;
    return s;
}

class ModalStates : public EditorFixture
{
public:
    // The user file has to be on disk before the editor is made, so that the presets m1 and m2
    // which the tests name are there to be loaded.
    ModalStates()
    {
        const auto user = locations().userFile;
        user.getParentDirectory().createDirectory();
        user.replaceWithText (R"({"QNR7":{"sections":[{"section":"User","presets":[)" + editortest::presetText ("Mine", "m1") + ","
                              + editortest::presetText ("Other", "m2") + "]}]}}");
        editor = makeEditor();
    }

    // The editor goes first and the messages are pumped after it, so work posted during its
    // destruction still runs while the base fixture exists.
    ~ModalStates() override
    {
        editor.reset();
        editortest::pumpMessages();
    }

    juce::QMXAudioProcessorEditor& e() { return *editor; }

    // Counts dimmed controls inside and outside the main panel. The test for none comes first,
    // because with no main panel controls at all the next test would also hold at 0 == 0. Whatever
    // is neither none nor exactly the main panel has to be every control.
    Dimmed dimmed()
    {
        int main = 0, others = 0, mainTotal = 0;
        for (const auto& control : e().mControls)
        {
            const bool isMain = e().parameterInfo (control->getIndex()).panelGroup == QMXPanelGroup::mainPanel;
            const bool d = control->getPainter()->dataMover.getStaged().dimmed != 0;
            mainTotal += isMain ? 1 : 0;
            (isMain ? main : others) += d ? 1 : 0;
        }
        if (main == 0 && others == 0)
            return noneDimmed;
        if (main == mainTotal && others == 0)
            return mainDimmed;
        // This expectation does not stop the test, so a partly dimmed editor is reported here and
        // still returned as allDimmed.
        EXPECT_EQ (main + others, static_cast<int> (e().mControls.size())) << "partly dimmed";
        return allDimmed;
    }

    // The depth counts the states left behind, not the current one: with the browser open the
    // state is 1 and the depth 1, for the state 0 beneath it. Button 7 is the Presets button,
    // whose entry is 1 while the browser is open or waits under a dialog.
    Snapshot snapshot()
    {
        return { e().mModalState, e().mModalStack.size(), dimmed(), e().mModalViewer->isVisible(), e().mPresetView->isVisible(),
                 e().mMainToolbar->getButton (7).getSelectedIndex() };
    }

    // Null when the viewer has no content or its content is not a preset dialog. Fetch it again
    // after each event, since a state change can swap the dialog.
    juce::QMXPresetDialog* dialog() const { return dynamic_cast<juce::QMXPresetDialog*> (editor->mModalViewer->getContent()); }

    // the "Presets" button pressed as the user does it: its entry steps and the editor hears the click
    void pressPresets() { e().mMainToolbar->getButton (7).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }

    std::unique_ptr<juce::QMXAudioProcessorEditor> editor;
};

TEST_F (ModalStates, EventSequences)
{
    struct Case
    {
        const char* name;
        std::function<void (ModalStates&)> events;
        Snapshot expected;
    };
    // The expected values read state, depth, dimming, viewer visible, browser visible, Presets
    // entry. Editing from the browser gives 2, 2: states 0 and 1 lie on the stack, and the browser
    // is hidden while its button keeps entry 1. Requests without a kind or with kind 7 are
    // refused, leaving state, stack and any open dialog as they were.
    const Case cases[] {
        { "nothing", [] (ModalStates&) {}, { 0, 0, noneDimmed, false, false, 0 } },
        { "browser", [] (ModalStates& t) { t.pressPresets(); }, { 1, 1, mainDimmed, false, true, 1 } },
        { "browser closed by its button", [] (ModalStates& t) { t.pressPresets(), t.pressPresets(); }, { 0, 0, noneDimmed, false, false, 0 } },
        { "browser closed by itself", [] (ModalStates& t) { t.pressPresets(), t.e().mPresetView->requestClose(); }, { 0, 0, noneDimmed, false, false, 0 } },
        { "new preset", [] (ModalStates& t) { t.e().setModalState (2, true, request (Kind::save)); }, { 2, 1, allDimmed, true, false, 0 } },
        { "new preset dismissed", [] (ModalStates& t) { t.e().setModalState (2, true, request (Kind::save)), t.e().mModalViewer->dismissRequested.emit(); },
          { 0, 0, noneDimmed, false, false, 0 } },
        { "edit from the browser", [] (ModalStates& t) { t.pressPresets(), t.e().mPresetView->mDialogRequested.emit (request (Kind::edit, "m1")); },
          { 2, 2, allDimmed, true, false, 1 } },
        { "edit from the browser, Escape", [] (ModalStates& t) {
              // The stack grows to 0, 1 under the dialog, and Escape takes off one entry, so the
              // browser comes back with depth 1 instead of everything closing.
              t.pressPresets();
              t.e().mPresetView->mDialogRequested.emit (request (Kind::edit, "m1"));
              t.e().mModalViewer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
          },
          { 1, 1, mainDimmed, false, true, 1 } },
        { "pop with an empty stack", [] (ModalStates& t) { t.e().popModalState(); }, { 0, 0, noneDimmed, false, false, 0 } },
        { "no kind", [] (ModalStates& t) { t.pressPresets(); QMXModalViewer::ModalSettings s; s.dismissable = true; t.e().pushModalState (2, s); },
          { 1, 1, mainDimmed, false, true, 1 } },
        { "kind 7", [] (ModalStates& t) { t.pressPresets(), t.e().pushModalState (2, request (7)); }, { 1, 1, mainDimmed, false, true, 1 } },
        { "kind 7 over a dialog", [] (ModalStates& t) { t.e().setModalState (2, true, request (Kind::save)), t.e().pushModalState (2, request (7)); },
          { 2, 1, allDimmed, true, false, 0 } },
    };
    for (const auto& c : cases)
    {
        // Assigning straight from makeEditor() would build the new editor while the old one still
        // lived. Resetting and pumping first gives each case a fresh editor with no messages
        // pending from the case before.
        editor.reset();
        editortest::pumpMessages();
        editor = makeEditor();
        c.events (*this);
        EXPECT_EQ (snapshot(), c.expected) << c.name;
    }
}

TEST_F (ModalStates, ConfirmingADeleteFromTheBrowserReturnsToTheBrowserWithoutThePreset)
{
    pressPresets();
    e().mPresetView->mDialogRequested.emit (request (Kind::remove, "m1"));
    ASSERT_NE (dialog(), nullptr);
    dialog()->getButtonRow().getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (snapshot(), (Snapshot { 1, 1, mainDimmed, false, true, 1 }));
    // The entry beneath the browser is the initial state, so the delete dialog was taken off and
    // not left behind as a state to return to.
    EXPECT_EQ (e().mModalStack.back().state, 0);
    // Posted messages run before the rows are read, so a list refresh that was put off is included
    // in the check.
    editortest::pumpMessages();
    for (const auto& header : e().mPresetView->getList()->getHeaders())
        for (const auto& row : header->getRows())
            EXPECT_NE (row->getPreset().uuid, "m1");
    EXPECT_FALSE (e().mPresetController->findPresetIndex ("m1").isValid());
}

TEST_F (ModalStates, CreateNewOverTheBrowserDismissesBackToIt)
{
    pressPresets();
    e().setModalState (2, true, request (Kind::save));
    // The dialog is opened on the editor directly, not through the browser's signal, and the
    // browser's state is stacked all the same. That entry is what dismissing returns to.
    EXPECT_EQ (e().mModalStack.back().state, 1);
    EXPECT_EQ (dimmed(), allDimmed);
    e().mModalViewer->dismissRequested.emit();
    EXPECT_EQ (snapshot(), (Snapshot { 1, 1, mainDimmed, false, true, 1 }));
}

TEST_F (ModalStates, AnIdenticalRequestIsIgnoredAndAnotherUuidStacksANewDialog)
{
    e().setModalState (2, true, request (Kind::edit, "m1"));
    auto* first = dialog();
    e().setModalState (2, true, request (Kind::edit, "m1"));
    EXPECT_EQ (dialog(), first);
    EXPECT_EQ (e().mModalStack.size(), 1u);
    e().setModalState (2, true, request (Kind::edit, "m2"));
    // No messages are pumped since first was taken. The pointer is compared but not followed, and
    // the comparison means something only while the old dialog's memory has not been handed to a
    // new one.
    EXPECT_NE (dialog(), first);
    ASSERT_EQ (e().mModalStack.size(), 2u);
    EXPECT_EQ (e().mModalStack.back().state, 2);
    // A stacked entry keeps the settings of its dialog, here the uuid m1, which is what rebuilding
    // that dialog needs.
    EXPECT_EQ (e().mModalStack.back().settings.values.at (Key::presetUuid).toString(), "m1");
}

TEST_F (ModalStates, TheViewerCoversTheWindowAndItsDismissButtonSitsInTheCorner)
{
    struct Case
    {
        bool pane;
        juce::Rectangle<int> viewer;
        juce::Rectangle<int> dismiss;
    };
    // The dismiss button is 28 wide and sits 4 from the top and right edges: 826 - 4 - 28 = 794
    // with the pane open, 466 - 4 - 28 = 434 with it closed.
    for (const auto& c : { Case { true, { 0, 0, 826, 428 }, { 794, 4, 28, 28 } }, Case { false, { 0, 0, 466, 428 }, { 434, 4, 28, 28 } } })
    {
        editor.reset();
        editortest::pumpMessages();
        editor = makeEditor();
        // The flag is set without resizing the editor, so the viewer's width has to be worked out
        // when the modal state is entered.
        e().mAdvancedPaneOpen = c.pane;
        e().setModalState (2, true, request (Kind::save));
        EXPECT_EQ (e().mModalViewer->getBounds(), c.viewer);
        EXPECT_EQ (e().mModalViewer->getDismissButton().getBounds(), c.dismiss);
        EXPECT_FLOAT_EQ (e().mModalViewer->getPainter()->dimLevel.load(), 0.925f);
        EXPECT_TRUE (e().mModalViewer->isShownFlag());
    }
}

TEST_F (ModalStates, ASaveClosesItselfFromItsOwnButtonAndIsFreedLater)
{
    e().setModalState (2, true, request (Kind::save));
    auto* save = dynamic_cast<juce::QMXPresetSaveModal*> (dialog());
    ASSERT_NE (save, nullptr);
    // A SafePointer does not own the component and turns null when it is deleted, which lets the
    // test see the moment of deletion.
    juce::Component::SafePointer<juce::Component> watch (save);
    save->nameRow->getEditor().setText ("Fresh");
    // The key press runs through a button that belongs to the dialog. Deleting the dialog within
    // this call would destroy objects whose handlers are still running, hence the later deletion
    // checked below.
    save->getButtonRow().getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (snapshot(), (Snapshot { 0, 0, noneDimmed, false, false, 0 }));
    EXPECT_TRUE (e().mPresetController->findPresetIndex (e().mPresetController->getLastPresetRecorded()).isValid());
    // the viewer let go of the dialog but frees it only on its next asynchronous update
    EXPECT_NE (watch.getComponent(), nullptr);
    editortest::pumpMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);
}

TEST_F (ModalStates, ReplaceClosesItselfAndTheSaveDialogAndCancelRebuildsAnEmptySave)
{
    pressPresets();
    e().setModalState (2, true, request (Kind::save));
    auto* save = dynamic_cast<juce::QMXPresetSaveModal*> (dialog());
    save->nameRow->getEditor().setText ("Mine");
    // The user file already holds a preset named Mine, so committing asks about replacing it
    // instead of saving. The stack then holds 0, the browser and the Save dialog, which makes 3.
    save->commit();
    ASSERT_NE (dynamic_cast<juce::QMXPresetReplaceModal*> (dialog()), nullptr);
    EXPECT_EQ (e().mModalStack.size(), 3u);

    // Cancel returns to a Save dialog rebuilt from its settings, so the typed name is gone
    dialog()->getButtonRow().getButton (1).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    auto* again = dynamic_cast<juce::QMXPresetSaveModal*> (dialog());
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->nameRow->getEditor().getText().isEmpty());

    again->nameRow->getEditor().setText ("Mine");
    again->commit();
    dialog()->getButtonRow().getButton (0).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Confirming takes off two levels, Replace and the Save beneath it, so depth 3 falls to 1 with
    // the browser showing. Cancel above took off just one.
    EXPECT_EQ (snapshot(), (Snapshot { 1, 1, mainDimmed, false, true, 1 }));
    editortest::pumpMessages();
}
} // namespace
