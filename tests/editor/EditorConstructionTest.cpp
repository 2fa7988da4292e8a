// What a new editor takes from the processor, its state and the preferences.

#include "gui/drawing/QMDrawingJSON.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using editortest::EditorFixture;

// Prepares the processor, its plugin state, the preferences or a static desktop query, then builds
// an editor and checks what it took over. Such inputs have to be set before makeEditor(), because
// the checks read the result of construction without a later refresh. The processor outlives the
// editors made from it, which lets some tests build several in turn and see what one leaves for
// the next. The queue tests run the processor's queues by hand, passing the editor that is to
// receive the calls.
class EditorConstruction : public EditorFixture
{
};

TEST_F (EditorConstruction, AnEmptyRecordedPresetSelectsTheDefaultPreset)
{
    auto& controller = *processor().getPresetController();
    // The test needs exactly the default preset and one other to move away to.
    ASSERT_EQ (controller.getPresets().size(), 2u);
    // start away from the default, so the editor has to select it
    ASSERT_TRUE (controller.selectPreset (controller.findPresetIndex (secondPresetId).get(), 0, false));
    processor().getPluginState().setLastPresetRecorded ("");
    auto editor = makeEditor();
    // Compared by uuid, so the result does not depend on the order of the preset list.
    EXPECT_EQ (controller.getPresets()[controller.getCurrentIndex()].uuid, juce::String (defaultPresetId));
}

TEST_F (EditorConstruction, AnUnknownRecordedPresetSelectsNothing)
{
    auto& controller = *processor().getPresetController();
    const auto second = controller.findPresetIndex (secondPresetId).get();
    ASSERT_TRUE (controller.selectPreset (second, 0, false));
    // Written after selectPreset, so the editor finds this id whatever the selection itself
    // recorded.
    processor().getPluginState().setLastPresetRecorded ("no-such-preset");
    // Confirms that the controller really has no preset under this id before the editor meets it.
    EXPECT_EQ (controller.getPresetName ("no-such-preset").get(), "None");
    auto editor = makeEditor();
    // Starting on the second preset separates the two outcomes: falling back to the default would
    // change the index, selecting nothing leaves it.
    EXPECT_EQ (controller.getCurrentIndex(), second);
}

TEST_F (EditorConstruction, AlwaysOpenAdvancedPaneOverridesTheStoredPaneState)
{
    // The stored state is closed in both rounds, so only the preference can open the pane. The
    // order matters too: ending on 0 leaves the preference off for the check after the loop.
    for (const int always : { 1, 0 })
    {
        SCOPED_TRACE (always);
        setPrefs ([always] (QMXUserPrefs& p) { p.mAlwaysOpenAdvPane.set (static_cast<QMXUserPrefs::AlwaysOpenAdvPane> (always)); });
        processor().getPluginState().setAdvancedPaneIsOpen (false);
        auto editor = makeEditor();
        EXPECT_EQ (editor->mAdvancedPaneOpen, always == 1);
        EXPECT_EQ (editor->mAdvancedPane.isVisible(), always == 1);
        // The open pane adds its 360 to the closed width: 466 + 360 = 826. The height stays the
        // same.
        EXPECT_EQ (editor->getWidth(), always == 1 ? 826 : 466);
        EXPECT_EQ (editor->getHeight(), 428);
        EXPECT_EQ (editor->mContent.getWidth(), always == 1 ? 826 : 466);
    }
    // with the preference off the pane follows the stored state
    processor().getPluginState().setAdvancedPaneIsOpen (true);
    EXPECT_TRUE (makeEditor()->mAdvancedPaneOpen);
}

TEST_F (EditorConstruction, ABlockedAdapterTurnsEnabledAccelerationIntoReduced)
{
    setPrefs ([] (QMXUserPrefs& p) { p.mGPUAcceleration.set (QMXUserPrefs::GPUAcceleration::Enabled); });
    // A false verdict means the adapter is blocked. The query is static, so it is installed before
    // the editor that will ask it.
    juce::QMXAudioProcessorEditor::setAccelerationVerdictQuery ([] { return false; });
    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->mGPUMode, 0);
        EXPECT_FALSE (editor->mSketchHost.mGPUEnabled);
    }
    juce::QMXAudioProcessorEditor::setAccelerationVerdictQuery ([] { return true; });
    // Reading the preferences afresh shows that the first editor replaced the stored Enabled with
    // Reduced, rather than only lowering its own mode.
    QMXUserPrefs stored (true);
    EXPECT_EQ (stored.mGPUAcceleration.mValue, QMXUserPrefs::GPUAcceleration::Reduced);

    // The reduction was stored, so a good verdict alone does not bring acceleration back; the
    // preference has to be enabled again before the next editor is built.
    stored.mGPUAcceleration.set (QMXUserPrefs::GPUAcceleration::Enabled);
    auto allowed = makeEditor();
    EXPECT_EQ (allowed->mGPUMode, 1);
    EXPECT_TRUE (allowed->mSketchHost.mGPUEnabled);
}

TEST_F (EditorConstruction, AutoDarkModeFollowsADarkDesktop)
{
    juce::QMXAudioProcessorEditor::setDesktopDarkModeQuery ([] { return true; });
    auto editor = makeEditor();
    EXPECT_TRUE (editor->mSystemDarkMode);
    // One desktop answer has to arrive in several separate places: both layouts, the look and
    // feel, and the painters of the controls, of which control 5 is the sample.
    EXPECT_EQ (editor->mMainLayout.dataMover.getStaged().darkMode, 1);
    EXPECT_EQ (editor->mAdvancedLayout.dataMover.getStaged().darkMode, 1);
    EXPECT_EQ (editor->mLookAndFeel->themeMode.load(), 1);
    EXPECT_EQ (editor->mControls[5]->getPainter()->dataMover.getStaged().theme, 1);
}

TEST_F (EditorConstruction, CallsPostedForAnEarlierEditorNeverRun)
{
    auto& p = processor();
    int ran = 0;
    // A queue accepts calls only while its consumer is active, so both are switched on before
    // posting; otherwise there would be nothing to discard.
    p.getEditorTimerQueue().setConsumerActive (true);
    p.getEditorRenderQueue().setConsumerActive (true);
    ASSERT_TRUE (p.getEditorTimerQueue().post ([&ran] (QMXProcessorEditorInterface* e) { ++ran; e->hostTempoChanged (99.0); }));
    ASSERT_TRUE (p.getEditorRenderQueue().post ([&ran] (QMXProcessorEditorInterface*) { ++ran; }));
    auto editor = makeEditor();
    // Both calls were accepted before this editor existed. Running the queues with it must find
    // them already dropped, so the counter stays 0 and the tempo stays at 120 instead of 99.
    p.getEditorTimerQueue().run (editor.get());
    p.getEditorRenderQueue().run (editor.get());
    EXPECT_EQ (ran, 0);
    EXPECT_EQ (editor->mHostTempo.value, 120.0);

    // a call posted for this editor does run, and reaches the tempo
    ASSERT_TRUE (p.getEditorTimerQueue().post ([] (QMXProcessorEditorInterface* e) { e->hostTempoChanged (99.0); }));
    // The consumer flag is not set again for this post, so construction has to leave the timer
    // queue accepting calls while discarding the old ones.
    p.getEditorTimerQueue().run (editor.get());
    EXPECT_EQ (editor->mHostTempo.value, 99.0);
    EXPECT_EQ (editor->mHostTempo.changed, 1);
}

TEST_F (EditorConstruction, RenderQueueCallsReachTheSketchHost)
{
    auto editor = makeEditor();
    auto& queue = processor().getEditorRenderQueue();
    queue.setConsumerActive (true);
    ASSERT_TRUE (queue.post ([] (QMXProcessorEditorInterface* e)
                             {
                                 e->hostBeatAndTempoChanged (8.0, 96.0);
                                 e->restartSketchClock();
                                 e->resetSketch();
                             }));
    // Cleared after posting and just before the run, so a 1 afterwards can come only from the
    // queued calls and not from construction.
    editor->mSketchHost.mRefreshSketch = 0;
    queue.run (editor.get());
    EXPECT_EQ (editor->mSketchHost.mTransport.value, std::make_pair (8.0, 96.0));
    EXPECT_EQ (editor->mSketchHost.mRefreshSketch, 1);
}

TEST_F (EditorConstruction, ASecondEditorReusesTheDrawingDocument)
{
    // The returned editor is a temporary and is destroyed at the end of this statement, leaving
    // the document in the processor's holder.
    makeEditor();
    ASSERT_NE (processor().getDrawingDocumentHolder(), nullptr);
    // The counter is static and may include earlier builds, so only its change across the second
    // construction counts.
    const int built = juce::QMDrawingJSON::sharedInstancesBuilt();
    // the first editor is gone; only the processor keeps the document now
    auto second = makeEditor();
    EXPECT_EQ (juce::QMDrawingJSON::sharedInstancesBuilt(), built);
}

TEST_F (EditorConstruction, TheSketchHostHoldsItsFirstValues)
{
    setPrefs ([] (QMXUserPrefs& p)
              {
                  p.mMetering.set (QMXUserPrefs::Metering::Disabled);
                  p.mDoubleClickKeyEntry.set (QMXUserPrefs::DoubleClickKeyEntry::DoubleClick);
                  p.mDarkMode.set (QMXUserPrefs::DarkMode::On);
                  p.mLanguage.set (QMXLanguage::Japanese);
              });
    auto editor = makeEditor();
    const auto& host = editor->mSketchHost;
    EXPECT_EQ (host.mPendingLanguage.get(), 0); // only English is offered
    EXPECT_EQ (host.mPendingDarkMode.get(), 1);
    EXPECT_FALSE (host.mPendingMetering.get());
    EXPECT_EQ (host.mPendingKeyboardEntry.get(), 1);
    EXPECT_EQ (host.mPendingFocusedId.get(), -1);
    // A right value is not enough: each first value must also be marked pending. The flags are
    // read with load(), which leaves them set.
    for (const bool pending : { host.mPendingLanguage.pending.load(), host.mPendingDarkMode.pending.load(), host.mPendingMetering.pending.load(),
                                host.mPendingKeyboardEntry.pending.load(), host.mPendingFocusedId.pending.load() })
        EXPECT_TRUE (pending);
    // The editor itself falls back to language 0 as well, although Japanese was stored.
    EXPECT_EQ (editor->getCurrentLanguage(), 0);
}

TEST_F (EditorConstruction, ControlsStartAtTheProcessorsValues)
{
    auto* drive = processor().getParameterArray()[1];
    // Set before the editor exists, so no change notification can bring the value to it;
    // construction has to fetch it.
    drive->setValueNotifyingHost (0.75f);
    auto editor = makeEditor();
    // Compared with what the parameter reports rather than with 0.75, since the parameter may
    // adjust the value it is given.
    EXPECT_FLOAT_EQ (editor->mControls[1]->value.load(), drive->getValue());
    // The host keeps two floats packed in one atomic, so they are loaded together and then
    // unpacked; the first is the parameter's value.
    const auto pair = QMXSketchAbstract::unpackPair (editor->mSketchHost.mPendingValues[1].load());
    EXPECT_FLOAT_EQ (pair.first, drive->getValue());
}
} // namespace
