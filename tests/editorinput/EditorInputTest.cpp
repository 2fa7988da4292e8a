// The editor's input handling in a real window: Tab order, clicks, the host's parameter lookup, file
// drops, MIDI learn and the diagnostics, on a processor with temporary settings.
#include "editor/input/QMXKeyboardFocusTraverser.h"
#include "editor/input/QMXMidiLearnOverlay.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MessagePump.h"
#include "visuals/host/QMXSketchAbstract.h"

#include <gtest/gtest.h>

#include <set>

using editortest::pumpMessages;
using Type = juce::QMXAudioProcessor::MidiMessageType;

namespace
{
// Drives a real editor window over a processor and checks how keyboard, mouse and file input ends
// up in focus, parameters and learn state. Tests call open() before touching the editor; it stores
// the pane preference, builds the window and waits until a control accepts input. They then call
// the editor's handlers directly with built events and read the outcome from the traverser, the
// processor or the editor's members. Two numberings are in play: control() takes a parameter
// index, while row() and rowOf() use positions in the Tab order, here 0 to 61.
constexpr int lastRow = 61;

// Builds a single click without drag, with the press and the current position and time identical.
// The modifiers travel only in the event, so code that reads the process-wide modifier state needs
// a ScopedModifiers beside it.
juce::MouseEvent clickEvent (juce::Component& component, juce::ModifierKeys mods, juce::Point<float> position = { 10.0f, 10.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

// Restores the process-wide modifier state a test changed.
struct ScopedModifiers
{
    explicit ScopedModifiers (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    // Leaves no modifier set, whatever was there before, even when a failed assertion ends the
    // test early.
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

struct EditorInput : editortest::EditorFixture
{
    // A failed ASSERT in here ends only open(), not the calling test, which then goes on with an
    // editor that may not be ready.
    void open (bool paneOpen = true)
    {
        // Written before makeEditor() so that the editor starts with the wanted pane state.
        setPrefs ([&] (QMXUserPrefs& prefs) { prefs.mAlwaysOpenAdvPane.set (paneOpen ? QMXUserPrefs::AlwaysOpenAdvPane::Enabled
                                                                                       : QMXUserPrefs::AlwaysOpenAdvPane::Disabled); });
        // controls take input once the processor has published its set-up and a tick applied it
        prepare (2, 2);
        editor = makeEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return control (1).isEnabled(); }, 2000));
    }

    ~EditorInput() override
    {
        // The editor goes first, so that messages left over from its life are delivered while the
        // processor in the base fixture still exists.
        editor.reset();
        pumpMessages();
    }

    juce::QMXControl& control (int parameter) { return *editor->mControls.at (static_cast<std::size_t> (parameter)); }
    // Goes from row to parameter index through the focus order; at() throws for a row outside it.
    juce::QMXControl& row (int r) { return control (keyboardFocusOrder().at (static_cast<std::size_t> (r))); }

    // The inverse of row(). Null and components that are not controls give -1; an index absent
    // from the order would give the order's size, not -1.
    int rowOf (juce::Component* component)
    {
        auto* c = dynamic_cast<juce::QMXControl*> (component);
        if (c == nullptr)
            return -1;
        const auto& order = keyboardFocusOrder();
        return static_cast<int> (std::find (order.begin(), order.end(), static_cast<int> (c->getIndex())) - order.begin());
    }

    std::unique_ptr<juce::QMXAudioProcessorEditor> editor;
};

// A sketch that takes one file and turns a drop into an edit of parameter 5.
struct DropSketch : QMXSketchAbstract
{
    DropSketch() : QMXSketchAbstract (QMXSketchVisualParams {}) {}
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    // Ignores the files and the position, so an edit of parameter 5 appears whenever the editor
    // passes a drop on.
    void filesDropped (const juce::StringArray&, int, int, std::vector<ParameterEdit>& edits) override { edits.push_back ({ 5u, 1.0f }); }
};
} // namespace

TEST_F (EditorInput, TabWrapsBothWays)
{
    open (true);
    auto traverser = editor->createKeyboardFocusTraverser();
    // With the pane open all 62 rows take part, so the step after 61 is 0 and the step before 0 is
    // 61.
    EXPECT_EQ (rowOf (traverser->getNextComponent (&row (lastRow))), 0);
    EXPECT_EQ (rowOf (traverser->getPreviousComponent (&row (0))), lastRow);
    EXPECT_EQ (rowOf (traverser->getNextComponent (&row (0))), 1);
    // from the editor itself: the first row, and backwards the last
    EXPECT_EQ (rowOf (traverser->getNextComponent (editor.get())), 0);
    EXPECT_EQ (rowOf (traverser->getPreviousComponent (editor.get())), lastRow);
    // The default is the editor itself, so no control is singled out as the starting focus.
    EXPECT_EQ (traverser->getDefaultComponent (editor.get()), editor.get());
}

TEST_F (EditorInput, TabSkipsTheAdvancedGroupsWhenThePaneWasShut)
{
    open (false);
    auto traverser = editor->createKeyboardFocusTraverser();
    std::set<int> visited;
    juce::Component* at = &row (0);
    // As many steps as there are rows, so the walk goes round at least once; rows met twice after
    // wrapping collapse in the set.
    for (int i = 0; i < 62; ++i)
    {
        at = traverser->getNextComponent (at);
        ASSERT_NE (at, nullptr);
        visited.insert (static_cast<int> (dynamic_cast<juce::QMXControl*> (at)->getIndex()));
    }
    // These are parameter indices, not rows, because the set was filled from getIndex().
    for (const int skipped : { 43, 44, 60, 61 })
        EXPECT_EQ (visited.count (skipped), 0u) << skipped;
    // Shows that the walk did reach ordinary controls, so the zero counts above mean something.
    EXPECT_EQ (visited.count (1), 1u);
    // backwards from row 0: the settings row and page selector (58-61) are skipped, and the pane's own
    // controls (25-57) are hidden with it, so Master On/Off at row 24 comes next
    EXPECT_EQ (rowOf (traverser->getPreviousComponent (&row (0))), 24);

    // the pane opened later counts from the next traverser on
    editor->setAdvancedPaneOpen (true, true);
    pumpMessages();
    // The traverser made while the pane was shut still leaves out rows 58 to 61, so row 57 wraps
    // to 0; the new one goes on to 58.
    EXPECT_EQ (rowOf (traverser->getNextComponent (&row (57))), 0);
    EXPECT_EQ (rowOf (editor->createKeyboardFocusTraverser()->getNextComponent (&row (57))), 58);
}

TEST_F (EditorInput, TabSkipsHiddenDisabledAndDimmedControls)
{
    open (true);
    // Three neighbouring rows are blocked for three different reasons, so reaching row 4 from row
    // 0 needs all three checks.
    row (1).setVisible (false);
    row (2).setEnabled (false);
    row (3).setDimmed (true);
    auto traverser = editor->createKeyboardFocusTraverser();
    EXPECT_EQ (rowOf (traverser->getNextComponent (&row (0))), 4);
    EXPECT_EQ (rowOf (traverser->getPreviousComponent (&row (4))), 0);
    // Unlike the pane state, a control's own state is read at each step: the same traverser now
    // stops at row 3.
    row (3).setDimmed (false);
    EXPECT_EQ (rowOf (traverser->getNextComponent (&row (0))), 3);
}

TEST_F (EditorInput, NothingFocusableGivesNullAfterOnePass)
{
    open (true);
    // The starting row is disabled as well, so the walk cannot end by returning to it.
    for (const auto& c : editor->mControls)
        c->setEnabled (false);
    auto traverser = editor->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getNextComponent (&row (10)), nullptr);
    EXPECT_EQ (traverser->getPreviousComponent (&row (10)), nullptr);
    EXPECT_EQ (traverser->getNextComponent (editor.get()), nullptr);
}

TEST_F (EditorInput, FocusSetsTheLearnTargetAndTheSketchFocus)
{
    open (true);
    // Called directly, so the result does not depend on the window manager granting real focus.
    editor->globalFocusChanged (&control (7));
    EXPECT_EQ (processor().midiLearnTarget().load(), 7);
    EXPECT_EQ (editor->mSketchHost.mPendingFocusedId.get(), 7);
    // A component that is not a control clears both values to -1, so neither keeps pointing at
    // parameter 7.
    juce::Component plain;
    editor->globalFocusChanged (&plain);
    EXPECT_EQ (processor().midiLearnTarget().load(), -1);
    EXPECT_EQ (editor->mSketchHost.mPendingFocusedId.get(), -1);
}

TEST_F (EditorInput, HostParameterLookupIgnoresAltClicks)
{
    open (true);
    struct Case
    {
        int flags;
        int expected;
    };
    // Only Alt as the sole keyboard modifier hides the parameter: a held mouse button does not
    // change that, but adding Shift brings the index back.
    const Case cases[] {
        { 0, 7 },
        { juce::ModifierKeys::altModifier, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 7 },
        { juce::ModifierKeys::shiftModifier, 7 },
    };
    for (const auto& c : cases)
    {
        // The lookup takes no event, so the keys have to be set process-wide; the scope ends with
        // each case.
        ScopedModifiers mods (c.flags);
        EXPECT_EQ (editor->getControlParameterIndex (control (7)), c.expected) << c.flags;
    }
    // No modifier is held any more, so -1 here comes from the editor not being a control.
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
}

TEST_F (EditorInput, NoHitWhileAMenuIsOpen)
{
    open (true);
    // The same point is tried before, during and after, so only the menu flag can account for the
    // difference.
    EXPECT_TRUE (editor->hitTest (20, 20));
    editor->setPopupMenuOpen (true);
    EXPECT_FALSE (editor->hitTest (20, 20));
    editor->setPopupMenuOpen (false);
    EXPECT_TRUE (editor->hitTest (20, 20));
}

TEST_F (EditorInput, ModifiedClicksWithoutLinkGroupsChangeNothing)
{
    open (true);
    const float before = processor().getParameterArray()[2]->getValue();
    // Shift is set both here and in the events, as a real click would have it.
    ScopedModifiers mods (juce::ModifierKeys::shiftModifier);
    editor->mouseDown (clickEvent (control (1), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    editor->mouseDown (clickEvent (*editor, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier)));
    // Gives a menu that opens through a posted message the chance to appear before the check.
    pumpMessages();
    EXPECT_FALSE (editor->mPopupMenuOpen) << "Shift+right-click opens no menu";
    EXPECT_EQ (processor().getParameterArray()[2]->getValue(), before);
}

TEST_F (EditorInput, ShiftClickCopiesWithinALinkGroup)
{
    auto definition = std::make_shared<juce::QMXAudioProcessorEditor::ParameterDefinition>();
    std::copy (parameterInfos.begin(), parameterInfos.end(), definition->infos.begin());
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    // Puts parameters 2 and 3 in one link group. This has to happen before open(), which builds
    // the controls from these records.
    for (const int index : { 2, 3 })
        definition->records.at (static_cast<std::size_t> (index)).groupLink64 = 5;
    open (true);
    // Confirms that the control carries the changed record, so a failure further down points at
    // the copying.
    ASSERT_EQ (control (2).getRecord().groupLink64, 5u);

    auto& parameters = processor().getParameterArray();
    parameters[2]->setValueNotifyingHost (1.0f);
    // The target must start below the source, or the copy could not be seen.
    ASSERT_LT (parameters[3]->getValue(), 1.0f);
    const float other = parameters[4]->getValue();
    ScopedModifiers mods (juce::ModifierKeys::shiftModifier);
    editor->mouseDown (clickEvent (control (2), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (parameters[3]->getValue(), 1.0f);
    EXPECT_EQ (parameters[4]->getValue(), other);
}

TEST_F (EditorInput, OnlySingleFilesReachTheSketch)
{
    open (true);
    const juce::StringArray one { "/tmp/a.wav" };
    const juce::StringArray two { "/tmp/a.wav", "/tmp/b.wav" };
    {
        // The sketch is replaced under the host's mutex, so it is not destroyed while another
        // holder of the lock is using it.
        const std::lock_guard<std::recursive_mutex> lock (editor->mSketchHost.mMutex);
        editor->mSketchHost.mSketch.reset();
    }
    EXPECT_FALSE (editor->isInterestedInFileDrag (one)) << "no sketch";
    {
        const std::lock_guard<std::recursive_mutex> lock (editor->mSketchHost.mMutex);
        // DropSketch accepts any drag, so the refusals of two files and of none below come from
        // the editor.
        editor->mSketchHost.mSketch = std::make_unique<DropSketch>();
    }
    EXPECT_TRUE (editor->isInterestedInFileDrag (one));
    EXPECT_FALSE (editor->isInterestedInFileDrag (two));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));

    editor->filesDropped ({}, 1, 1);
    // Also shows that parameter 5 was not already at 1, which the last check relies on.
    EXPECT_LT (processor().getParameterArray()[5]->getValue(), 1.0f);
    editor->filesDropped (one, 1, 1);
    EXPECT_EQ (processor().getParameterArray()[5]->getValue(), 1.0f);
}
