// The toolbars and task buttons inside a real editor: every click through the buttons' own signals,
// the undo state, the preset label following the controller, zoom, the attention pulse and the links.
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXPresetURL.h"
#include "editor/toolbar/QMXTaskButtons.h"
#include "editor/toolbar/QMXURLOpener.h"
#include "tests/support/EditorFixture.h"
#include "tests/toolbars/ToolbarSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using juce::ModifierKeys;
using juce::QMXAudioProcessorEditor;
using toolbartest::click;

// Plain int flags, because click() takes its modifiers as an int and combines them with the left
// button flag before it builds the mouse event.
constexpr int alt = ModifierKeys::altModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;

// Fixture for toolbar tests in a full editor. While it lives, the global URL opener is replaced by
// one that appends to opened, so a click on a link starts no browser and the test can check the
// exact text. Parameters are addressed by their index in the processor's array.
struct EditorToolbars : editortest::EditorFixture
{
    EditorToolbars()
    {
        // exchange() hands back the opener it replaces, which is kept for the destructor. The
        // lambda captures this, so it must not stay installed longer than the fixture lives. The
        // URL is stored with its query part, since the tests compare the parameters behind the
        // question mark too.
        previousOpener = QMXURLOpener::exchange ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    }
    // The destructor body runs before the members are destroyed, so the recording lambda is
    // uninstalled while opened still exists.
    ~EditorToolbars() override { QMXURLOpener::exchange (previousOpener); }

    juce::QMXAudioParameter& parameter (int index) { return *processor().getParameterArray()[static_cast<std::size_t> (index)]; }
    float plain (int index) { return parameter (index).plainValue.load(); }
    // Takes a plain value, such as 12 for parameter 1, and sends its normalised form through the
    // host-notifying setter. The tests then read plainValue back and compare it exactly, so the
    // values they use must survive the conversion both ways.
    void setPlain (int index, float value)
    {
        parameter (index).setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (index), value));
    }

    std::vector<juce::String> opened;
    QMXURLOpener::Opener previousOpener;
};

// An action that can be performed but refuses to be undone, which lets a test see what the undo
// manager and the buttons do when undo() returns false.
struct RefusingAction : QMXUndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return false; }
};

// Runs a table of clicks against one editor and one processor. The rows depend on each other: each
// starts from the state the row before it left, so moving, adding or removing a row can change
// what later rows see. The row that goes back to B, for example, needs the 30 that the row before
// it stored there.
TEST_F (EditorToolbars, ClicksReachTheirHandlersThroughTheButtonsSignals)
{
    struct Row
    {
        const char* what;
        int id;
        // Modifier flags only; click() adds the left button, so 0 means a plain left click.
        int mods;
        // Prepares the state for the click and may be null when the row goes on from the row
        // before. The check has no such exception and must be set in each row.
        std::function<void (QMXAudioProcessorEditor&)> before;
        std::function<void (QMXAudioProcessorEditor&)> check;
    };
    auto& controller = *processor().getPresetController();
    const float driveDefault = parameterDefaultValue (1);
    const Row rows[] = {
        { "prev on the first preset wraps to the last", 6, 0, [&] (auto&) { controller.selectPreset (0, 0, true); },
          [&] (auto& e) {
              // The row started on index 0 of two presets, so one step back has to land on index 1
              // instead of stopping at the start.
              EXPECT_EQ (controller.getCurrentIndex(), 1u);
              EXPECT_EQ (e.mMainToolbar->getShownName(), "Second");
          } },
        { "next on the last preset wraps to the first", 8, 0, [&] (auto&) { controller.selectPreset (1, 0, true); },
          [&] (auto& e) {
              EXPECT_EQ (controller.getCurrentIndex(), 0u);
              EXPECT_EQ (e.mMainToolbar->getShownName(), "Default");
          } },
        { "the first A/B click stores A and keeps the values", 11, 0, [&] (auto&) { setPlain (1, 12.0f); },
          [&] (auto& e) {
              // B holds nothing of its own before this click, so the switch to it leaves the 12 in
              // place. State 1 means that B is active, which turns button 11 on and button 9 off.
              EXPECT_EQ (plain (1), 12.0f);
              EXPECT_EQ (processor().getParameterManager().getABState(), 1);
              EXPECT_EQ (e.mMainToolbar->getButton (11).getSelectedIndex(), 1u);
              EXPECT_EQ (e.mMainToolbar->getButton (9).getSelectedIndex(), 0u);
          } },
        { "the next stores B and restores A", 9, 0, [&] (auto&) { setPlain (1, 30.0f); },
          [&] (auto& e) {
              // B was active with 30 when the button was clicked. The 30 goes into B and A's
              // stored 12 comes back, so the next row can fetch the 30 again with the same button.
              EXPECT_EQ (plain (1), 12.0f);
              EXPECT_EQ (processor().getParameterManager().getABState(), 0);
              EXPECT_EQ (e.mMainToolbar->getButton (9).getSelectedIndex(), 1u);
          } },
        { "and back to B", 9, 0, nullptr, [&] (auto&) { EXPECT_EQ (plain (1), 30.0f); } },
        { "copy A to B with A active fills both and makes B active", 10, 0,
          [&] (auto&) {
              // The row before ended with B active, so one direct toggle brings A back. The
              // assertion after it guards this assumption, because with B active the click would
              // copy in the other direction.
              processor().getParameterManager().toggleAB ("", false);
              ASSERT_EQ (processor().getParameterManager().getABState(), 0);
              setPlain (1, 5.0f);
          },
          [&] (auto& e) {
              EXPECT_EQ (plain (1), 5.0f) << "the copy keeps the values";
              EXPECT_EQ (processor().getParameterManager().getABState(), 1);
              // The button offers the copy from the active side to the other one, so its tooltip
              // and glyph turn round once B is active.
              EXPECT_EQ (e.mMainToolbar->getButton (10).getTooltipText(), "Copy B to A");
              EXPECT_EQ (toolbartest::entryText (e.mMainToolbar->getButton (10), 0).text(), juce::QMXToolbar::glyph (0xE208));
              // The active side B moves on to 7 and then the toggle goes to A. Reading 5 there
              // shows that A kept the copied value and does not share its storage with B.
              setPlain (1, 7.0f);
              e.toolbarButtonClicked (9, 0);
              EXPECT_EQ (plain (1), 5.0f) << "A holds the copied values";
          } },
        { "alt on the preset name returns to the last preset", 7, alt,
          [&] (auto& e) {
              // Loads the first preset and then moves parameter 1 away from it. No editor tick
              // runs between these calls, so the change is handed to the editor by hand below.
              controller.selectPreset (0, 0, true);
              setPlain (1, 20.0f);
              // what the editor's tick does with the change: the preset counts as modified
              const float n = normaliseParameterValue (1, 20.0f);
              e.parameterChanged (1, n, n);
          },
          [&] (auto& e) {
              // The first preset holds the default of parameter 1, so the 20 set before the click
              // is gone once that preset is loaded again.
              EXPECT_EQ (plain (1), driveDefault);
              // A plain click on this button would cycle its entry from 0 to 1. The alt click must
              // leave it at 0.
              EXPECT_EQ (e.mMainToolbar->getButton (7).getSelectedIndex(), 0u) << "no toggle";
          } },
        { "alt on zoom in sets 100 %", 17, alt, [&] (auto& e) { e.setUIScalePercent (140.0f); },
          [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 100); } },
        { "alt on zoom out sets 100 %", 18, alt, [&] (auto& e) { e.setUIScalePercent (140.0f); },
          [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 100); } },
        { "ctrl on zoom in sets 200 %", 17, ctrl, nullptr, [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 200); } },
        { "ctrl on zoom out sets 80 %", 18, ctrl, nullptr, [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 80); } },
        { "zoom in steps to the next size", 17, 0, [&] (auto& e) { e.setUIScalePercent (100.0f); },
          [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 120); } },
        { "zoom out steps to the smaller size", 18, 0, nullptr, [&] (auto& e) { EXPECT_EQ (e.mPrefs.mUIScale.mValue, 100); } },
        { "ctrl on settings URL copies the URL", 16, ctrl,
          [&] (auto&) {
              // Parameter 1 leaves its default so that the URL gets a query part. The clipboard is
              // filled with other text first, so a click that copied nothing could not pass by
              // means of an older entry.
              setPlain (1, 12.0f);
              juce::SystemClipboard::copyTextToClipboard ("nothing");
          },
          [&] (auto& e) {
              EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), e.getPresetURL());
              // The query begins and ends with drv, so the earlier rows must have left no other
              // parameter that the URL writes away from its default.
              EXPECT_TRUE (e.getPresetURL().endsWith ("?drv=12"));
              EXPECT_TRUE (opened.empty());
          } },
        { "settings URL opens the URL", 16, 0, nullptr,
          [&] (auto& e) {
              // The ctrl click before it opened nothing, so exactly one URL is expected. The
              // assertion also keeps back() from being called on an empty vector.
              ASSERT_EQ (opened.size(), 1u);
              EXPECT_EQ (opened.back(), e.getPresetURL());
          } },
        { "manual opens the manual", 14, 0, [&] (auto&) { opened.clear(); },
          [&] (auto&) {
              // The row clears the list before the click, because the settings URL from the row
              // before is still in it.
              ASSERT_EQ (opened.size(), 1u);
              EXPECT_EQ (opened.back(), manualURL);
          } },
    };

    // Created once for all rows. The lambdas get the editor as an argument and capture only
    // objects that exist before it.
    auto editor = makeEditor();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A std::function made from nullptr is empty, and calling it would throw, so rows without
        // a preparation are skipped here.
        if (row.before)
            row.before (*editor);
        // Ids up to 11 lie on the main toolbar and the larger ids used in this table on the banner
        // toolbar. A new row with another id has to fit this split.
        juce::QMXToolbar& toolbar = row.id <= 11 ? static_cast<juce::QMXToolbar&> (*editor->mMainToolbar) : *editor->mBannerToolbar;
        click (toolbar.getButton (row.id), row.mods);
        row.check (*editor);
    }
}
} // namespace

namespace
{
// Keeps each pair of undo and redo flags that the undo manager sends, so a test can check how
// often the signal came as well as what it said.
struct StateRecorder : QMXSignals::Trackable
{
    void onState (bool u, bool r) { states.emplace_back (u, r); }
    std::vector<std::pair<bool, bool>> states;
};

// An action that succeeds in both directions and changes nothing. It keeps no count itself; the
// tests read the undo manager's index instead.
struct CountingAction : QMXUndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// First walks one action through undo and redo by clicks, then puts a refusing action on top. The
// index counts the sets that are done, and the buttons must agree with it at each step: entry 1
// when a click can do something, entry 0 when it cannot.
TEST_F (EditorToolbars, UndoAndRedoFollowTheUndoManagerAndARefusedUndoKeepsTheIndex)
{
    auto editor = makeEditor();
    auto& undo = processor().getUndoManager();
    auto& undoButton = editor->mMainToolbar->getButton (4);
    auto& redoButton = editor->mMainToolbar->getButton (5);
    EXPECT_EQ (undoButton.getSelectedIndex(), 0u) << "nothing to undo at start";
    EXPECT_EQ (redoButton.getSelectedIndex(), 0u);

    // Setting the flag before each perform puts the two actions of this test in separate sets: the
    // index is 1 after the first and 2 after the second.
    undo.startNewSet = true;
    undo.perform (std::make_unique<CountingAction>());
    EXPECT_EQ (undoButton.getSelectedIndex(), 1u);
    click (undoButton);
    EXPECT_EQ (undo.getIndex(), 0u);
    EXPECT_EQ (undoButton.getSelectedIndex(), 0u);
    EXPECT_EQ (redoButton.getSelectedIndex(), 1u);
    click (redoButton);
    EXPECT_EQ (undo.getIndex(), 1u);
    EXPECT_EQ (redoButton.getSelectedIndex(), 0u);

    undo.startNewSet = true;
    undo.perform (std::make_unique<RefusingAction>());
    StateRecorder recorder;
    // Connected only after the action was performed, so the recorder hears just what the click
    // sends. Connected earlier, it would also count the signal of the perform and the size check
    // below would not hold.
    undo.onStateChanged.connect (&recorder, &StateRecorder::onState);
    click (undoButton);
    // Undoing would take the index from 2 to 1. As the action refused, it stays at 2 and the undo
    // button stays on.
    EXPECT_EQ (undo.getIndex(), 2u) << "the refused set stays done";
    EXPECT_EQ (undoButton.getSelectedIndex(), 1u);
    ASSERT_EQ (recorder.states.size(), 1u) << "the state is still sent";
    EXPECT_TRUE (recorder.states.front().first);
    EXPECT_TRUE (undo.startNewSet);
}

TEST_F (EditorToolbars, WithoutACurrentPresetTheStepButtonsDoNothing)
{
    // Replaces the fixture's processor with one that has no preset locations, and so no current
    // preset. This has to come before makeEditor(), so that the editor belongs to the new
    // processor.
    mProcessor = std::make_unique<juce::QMXAudioProcessor> (QMXPresetLocations {});
    auto editor = makeEditor();
    auto& controller = *processor().getPresetController();
    ASSERT_FALSE (controller.hasCurrentPreset());
    // The test does not care what the label says without a preset, only that the clicks leave it
    // as it was.
    const auto shown = editor->mMainToolbar->getShownName();
    // A value away from the default, so that a preset or default loaded by mistake would show as a
    // change of this parameter.
    setPlain (1, 12.0f);
    click (editor->mMainToolbar->getButton (6));
    click (editor->mMainToolbar->getButton (8));
    EXPECT_FALSE (controller.hasCurrentPreset());
    EXPECT_EQ (plain (1), 12.0f);
    EXPECT_EQ (editor->mMainToolbar->getShownName(), shown);
    // nor does returning to a last preset that does not exist
    click (editor->mMainToolbar->getButton (7), alt);
    EXPECT_EQ (plain (1), 12.0f);
}

TEST_F (EditorToolbars, TheLabelFollowsTheControllersSignals)
{
    auto editor = makeEditor();
    auto& controller = *processor().getPresetController();
    auto& toolbar = *editor->mMainToolbar;
    EXPECT_EQ (toolbar.getShownName(), "Default");
    EXPECT_FALSE (toolbar.isShownModified());

    // The label does not take the modified flag at once: the toolbar waits on a timer first. The
    // check right after the call must therefore still see the regular label, and the message loop
    // has to run before it can change. The 3000 ms is a limit for failing, not a fixed wait.
    controller.setModified (true);
    EXPECT_FALSE (toolbar.isShownModified());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return toolbar.isShownModified(); }, 3000));

    // Ends any animation still running on the preset button, so the press animation found at the
    // end can only come from the preset selected here.
    toolbar.getButton (7).stopAnimations();
    controller.selectPreset (1, 1, true);
    EXPECT_EQ (toolbar.getShownName(), "Second");
    EXPECT_FALSE (toolbar.isShownModified()) << "a selected preset is unmodified at once";
    EXPECT_TRUE (toolbartest::pressAnimating (toolbar.getButton (7)));
}

// Covers both modifiers on all four task buttons. Without a modifier, button 0 would widen the
// editor from 466 to 826 and buttons 3 and 20 would open a URL, so the three checks would catch a
// click that got through.
TEST_F (EditorToolbars, ModifierClicksOnTaskButtonsReachNoHandler)
{
    auto editor = makeEditor();
    for (const int id : { 0, 2, 3, 20 })
        for (const int mods : { alt, ctrl })
            click (editor->mTaskButtons->getButton (id), mods);
    EXPECT_TRUE (opened.empty());
    EXPECT_FALSE (editor->mAdvancedPaneOpen);
    EXPECT_EQ (editor->getWidth(), 466);
}

TEST_F (EditorToolbars, TaskButtonsOpenThePaneAndTheLinks)
{
    auto editor = makeEditor();
    auto& pane = editor->mTaskButtons->getButton (0);
    click (pane);
    EXPECT_EQ (pane.getSelectedIndex(), 1u);
    EXPECT_TRUE (editor->mAdvancedPaneOpen);
    // The open pane adds 360 to the closed width of 466. The second click has to take away exactly
    // the same amount.
    EXPECT_EQ (editor->getWidth(), 826);
    click (pane);
    EXPECT_EQ (pane.getSelectedIndex(), 0u);
    EXPECT_FALSE (editor->mAdvancedPaneOpen);
    EXPECT_EQ (editor->getWidth(), 466);

    click (editor->mTaskButtons->getButton (20));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.back(), juce::String (productPageURL) + "/prerelease/R7");

    // Moves parameter 2 away from its default so that the settings link carries a query. Parameter
    // 1 is untouched in this test, so no drv appears in the URL.
    setPlain (2, 150.0f);
    click (editor->mTaskButtons->getButton (3));
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened.back(), juce::String (productPageURL) + "/3.14.0?tb=150");
}

TEST_F (EditorToolbars, ZoomButtonsFollowTheWindowSize)
{
    auto editor = makeEditor();
    auto& larger = editor->mBannerToolbar->getButton (17);
    // The tooltip names the size a click would lead to, not the present one: at 100 % the larger
    // button says 1.2x, and at 200 % the smaller one says 1.4x.
    EXPECT_EQ (larger.getTooltipText(), "Zoom: 1.2x");
    EXPECT_EQ (larger.getSelectedIndex(), 1u);
    editor->setUIScalePercent (200.0f);
    EXPECT_EQ (larger.getSelectedIndex(), 0u) << "no larger step: dim";
    EXPECT_EQ (editor->mBannerToolbar->getButton (18).getTooltipText(), "Zoom: 1.4x");
}

// The same A/B actions requested by a control instead of a toolbar click. Value 0 toggles from A
// to B, value 1 then copies B to A and makes A active, and an unknown value such as 7 must leave
// the state alone.
TEST_F (EditorToolbars, ControlsABRequestsRunTheToggleAndTheCopy)
{
    auto editor = makeEditor();
    auto& manager = processor().getParameterManager();
    editor->abActionTriggered (static_cast<juce::QMXControl::ABAction> (0));
    EXPECT_EQ (manager.getABState(), 1);
    EXPECT_EQ (editor->mMainToolbar->getButton (11).getSelectedIndex(), 1u);
    editor->abActionTriggered (static_cast<juce::QMXControl::ABAction> (1));
    EXPECT_EQ (manager.getABState(), 0);
    EXPECT_EQ (editor->mMainToolbar->getButton (10).getTooltipText(), "Copy A to B");
    editor->abActionTriggered (static_cast<juce::QMXControl::ABAction> (7));
    EXPECT_EQ (manager.getABState(), 0);
}

TEST_F (EditorToolbars, ANewEditorStartsFromTheProcessorsABState)
{
    // Toggled before the editor exists, so the editor cannot have heard of the change through a
    // signal and has to read the state when it is built.
    processor().getParameterManager().toggleAB ("", false);
    auto editor = makeEditor();
    EXPECT_EQ (editor->mMainToolbar->getButton (11).getSelectedIndex(), 1u);
    EXPECT_EQ (editor->mMainToolbar->getButton (10).getTooltipText(), "Copy B to A");
}

TEST_F (EditorToolbars, TheEditorsURLMembersWriteAndReadThePresetURL)
{
    auto editor = makeEditor();
    // The reader looks only at what follows the question mark, so a single x can stand for the
    // address. The URL written afterwards starts with the full product page address again.
    editor->applyPresetURL ("x?drv=12&tb=150");
    EXPECT_EQ (plain (1), 12.0f);
    EXPECT_EQ (editor->getPresetURL(), juce::String (productPageURL) + "/3.14.0?drv=12&tb=150");
    // Builds the URL once more from a separate copy of the plain values. Both ways must give the
    // same text while no parameter changes in between.
    const auto values = QMXPresetURL::currentPlainValues (processor());
    EXPECT_EQ (editor->buildPresetURL (values.data()), editor->getPresetURL());
}
TEST_F (EditorToolbars, AHostChangeOfHQModePulsesTheAdvancedControlsButtonOnlyWhileThePaneIsClosed)
{
    auto editor = makeEditor();
    auto& button = editor->mTaskButtons->getButton (0);
    // The running flag of this animator is nonzero while the button pulses, so the test can see
    // the pulse without painting anything.
    auto& pulse = button.getPainter()->animators[juce::QMXTextButton::Painter::flash];
    // the host sets HQ Mode; the editor's tick hands the change on as it polls
    const auto hostSets = [&] (float n) {
        // The new value reaches the editor only when polling reports a change, so setting the
        // value that the parameter already has would pulse nothing.
        parameter (44).setValueNotifyingHost (n);
        float now = 0.0f, before = 0.0f;
        if (parameter (44).pollValueChange (now, before))
            editor->parameterChanged (44, now, before);
    };
    ASSERT_EQ (pulse.running.load(), 0);
    // One minus the present value flips the switch whichever way it stood, so there is a change to
    // report in both halves of the test.
    hostSets (1.0f - parameter (44).getValue());
    EXPECT_NE (pulse.running.load(), 0) << "pane closed: the button pulses";
    EXPECT_EQ (button.getSelectedIndex(), 0u) << "the pulse leaves the entry alone";

    // Without this the pulse of the first half would still be running, and the final check could
    // not tell it from a new one.
    button.stopAnimations();
    editor->setAdvancedPaneOpen (true, false);
    hostSets (1.0f - parameter (44).getValue());
    EXPECT_EQ (pulse.running.load(), 0) << "pane open: no pulse";
}

// The pane is opened and closed through the editor here, not by the button. The button's entry
// must follow both ways, or its next click would start from the wrong state.
TEST_F (EditorToolbars, TheAdvancedControlsButtonShowsThePaneStateSetFromElsewhere)
{
    auto editor = makeEditor();
    auto& button = editor->mTaskButtons->getButton (0);
    editor->setAdvancedPaneOpen (true, true);
    EXPECT_EQ (button.getSelectedIndex(), 1u);
    editor->setAdvancedPaneOpen (false, true);
    EXPECT_EQ (button.getSelectedIndex(), 0u);
}
} // namespace
