// MIDI learn in a real editor: the mode's effects, the overlay, learning a controller, closing while
// learning, clearing bindings, and the diagnostics the editor collects.
#include "editor/diagnostics/QMXDiagnostic.h"
#include "editor/input/QMXLearnGlow.h"
#include "editor/input/QMXMidiLearnOverlay.h"
#include "editor/toolbar/QMXToolbar.h"
#include "gui/buttons/QMXTextButton.h"
#include "platform/canvas/QMXSurface.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editortest::pumpMessages;
using Type = juce::QMXAudioProcessor::MidiMessageType;

namespace
{
// Takes a real editor through MIDI learn and reads the effects on both sides. toggleMidiLearn()
// switches the mode, globalFocusChanged() names the parameter to bind, and a controller passing
// through processBlock() then ends up in the plug-in state's map and, once messages are pumped, in
// the editor's. Editor and processor hold separate learn flags, so the tests compare the two. Here
// open() neither prepares the processor nor waits for enabled controls; tests that need it
// prepared call prepare() first.
struct EditorLearn : editortest::EditorFixture
{
    // May be called again after editor.reset(), which puts a second editor on the same processor.
    void open()
    {
        editor = makeEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages();
    }

    ~EditorLearn() override
    {
        editor.reset();
        pumpMessages();
    }

    // A snapshot in the order of mControls, where the position is the parameter index, so two
    // snapshots can be compared directly.
    std::vector<bool> clickFocus() const
    {
        std::vector<bool> out;
        for (const auto& c : editor->mControls)
            out.push_back (c->getMouseClickGrabsKeyboardFocus());
        return out;
    }

    // The toolbar animator that learn mode starts and later asks to finish. The lookups use at(),
    // so a changed layout throws instead of reading out of bounds.
    QMXAnimator& pulse() { return editor->mBannerToolbar->getButtons().at (19)->getPainter()->animators.at (1); }

    std::unique_ptr<juce::QMXAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorLearn, ToggleOnSetsEveryFlagAndOffRestoresThem)
{
    open();
    const auto before = clickFocus();
    // Control 44 normally takes focus on a click, so its false value during learning is an effect
    // of the mode.
    ASSERT_TRUE (before.at (44));

    editor->toggleMidiLearn();
    EXPECT_TRUE (editor->mMidiLearnActive);
    EXPECT_TRUE (processor().midiLearnActive().load());
    EXPECT_TRUE (editor->mSketchHost.mMidiLearnActive);
    EXPECT_EQ (pulse().running.load(), 1);
    ASSERT_NE (editor->mMidiLearnOverlay, nullptr);
    EXPECT_EQ (editor->mMidiLearnOverlay->getParentComponent(), &editor->mContent);
    // Later children are drawn over earlier ones, so the last child lies above the controls.
    EXPECT_EQ (editor->mContent.getChildren().getLast(), editor->mMidiLearnOverlay.get()) << "topmost";
    bool clicks = true, childClicks = true;
    // Both flags start as true, so the false values below must have been written by the call.
    editor->mMidiLearnOverlay->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    // If the overlay took the focus, the learn target would be reset to -1, as for any component
    // that is not a control.
    EXPECT_FALSE (editor->mMidiLearnOverlay->getWantsKeyboardFocus());
    const auto learning = clickFocus();
    for (std::size_t i = 0; i < learning.size(); ++i)
    {
        // The flag is set on control 44 too; only its click focus differs from the rest.
        EXPECT_EQ (editor->mControls[i]->midiLearnActive, 1) << i;
        // HQ Mode cannot be learned, so a click never makes it the target; the others take the focus
        EXPECT_EQ (learning[i], i != 44) << i;
    }

    editor->toggleMidiLearn();
    EXPECT_FALSE (editor->mMidiLearnActive);
    EXPECT_FALSE (processor().midiLearnActive().load());
    EXPECT_FALSE (editor->mSketchHost.mMidiLearnActive);
    // Switching off asks the pulse to finish rather than expecting it to have stopped at once.
    EXPECT_EQ (pulse().finishRequest.load(), 1);
    EXPECT_EQ (editor->mMidiLearnOverlay, nullptr);
    EXPECT_EQ (clickFocus(), before);
    for (const auto& c : editor->mControls)
        EXPECT_EQ (c->midiLearnActive, 0);
}

TEST_F (EditorLearn, DoubleClickEntryKeepsClicksFromFocusingInAndOutOfLearning)
{
    setPrefs ([] (QMXUserPrefs& prefs) { prefs.mDoubleClickKeyEntry.set (QMXUserPrefs::DoubleClickKeyEntry::DoubleClick); });
    open();
    // The first pass looks at the controls outside learning and then switches it on; the second
    // looks at them while learning and switches it off again.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const bool grabs : clickFocus())
            EXPECT_FALSE (grabs);
        editor->toggleMidiLearn();
    }
}

TEST_F (EditorLearn, GlowFollowsTheContentAcrossScales)
{
    open();
    editor->toggleMidiLearn();
    for (const float percent : { 100.0f, 200.0f, 80.0f })
    {
        editor->setUIScalePercent (percent);
        pumpMessages();
        auto& overlay = *editor->mMidiLearnOverlay;
        EXPECT_EQ (overlay.getBounds(), editor->mContent.getLocalBounds()) << percent;
        const auto& painter = *overlay.getPainter();
        // The painter works in the content's own units, not in window pixels, so its size has to
        // match the content at each scale.
        EXPECT_EQ (painter.width.load(), static_cast<float> (editor->mContent.getWidth()));
        EXPECT_EQ (painter.height.load(), static_cast<float> (editor->mContent.getHeight()));

        // the painter at the window's pixel scale: pink at the edge, nothing in the middle
        const float k = static_cast<float> (editor->getWidth()) / static_cast<float> (editor->mContent.getWidth());
        // Sized in window pixels, with the scale below bridging the two units: a window twice as
        // wide as the content gives k = 2.
        auto surface = kyr::canvas::QMXSurface::make (editor->getWidth(), editor->getHeight());
        ASSERT_NE (surface, nullptr);
        surface->getCanvas()->scale (k, k);
        overlay.getPainter()->paint (surface->getCanvas());
        const auto edge = surface->getPixel (1, surface->height() / 2);
        // The top byte of a pixel is alpha, followed by red and green. The edge needs alpha above
        // 40 and red more than four times green.
        EXPECT_GT ((edge >> 24) & 0xff, 40u) << percent;
        EXPECT_GT ((edge >> 16) & 0xff, (edge >> 8 & 0xff) * 4) << percent;
        // Zero in all four channels means that the glow leaves the centre fully transparent.
        EXPECT_EQ (surface->getPixel (surface->width() / 2, surface->height() / 2), 0u) << percent;
    }
}

TEST_F (EditorLearn, AControllerSentWhileDriveHasFocusIsLearned)
{
    prepare (2, 2);
    open();
    editor->toggleMidiLearn();
    // Focus picks the target; the controller sent below is bound to parameter 1 because of this
    // call.
    editor->globalFocusChanged (editor->mControls.at (1).get());
    ASSERT_EQ (processor().midiLearnTarget().load(), 1);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Channel 1, controller 7, value 100, at the first sample of the block. The binding is looked
    // up by type and number.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    processor().processBlock (buffer, midi);
    // The editor's map follows only when messages run, hence the wait. Its result is not used,
    // since a timeout shows up in the checks below.
    testsupport::pumpMessagesUntil ([&] { return editor->mMidiMap.find (Type::controller, 7) == 1; }, 2000);
    EXPECT_EQ (processor().getPluginState().getMidiMap().find (Type::controller, 7), 1);
    EXPECT_EQ (editor->mMidiMap.find (Type::controller, 7), 1);
    EXPECT_TRUE (editor->mMidiLearnActive) << "learning a binding does not end learn mode";
}

TEST_F (EditorLearn, ClosingWhileLearningStopsTheProcessorLearning)
{
    open();
    editor->toggleMidiLearn();
    editor->globalFocusChanged (editor->mControls.at (3).get());
    ASSERT_TRUE (processor().midiLearnActive().load());
    // Closed with the mode still on: the editor has to clear the processor's flag and target
    // itself, or incoming controllers would go on being learned without a window.
    editor.reset();
    pumpMessages();
    EXPECT_FALSE (processor().midiLearnActive().load());
    EXPECT_EQ (processor().midiLearnTarget().load(), -1);

    open();
    EXPECT_FALSE (editor->mMidiLearnActive);
    // One toggle must switch the mode on, which would fail if the new editor had taken over the
    // old one's state.
    editor->toggleMidiLearn();
    EXPECT_TRUE (editor->mMidiLearnActive);
    EXPECT_TRUE (processor().midiLearnActive().load());
}

TEST_F (EditorLearn, ClearingStoresThePostedMap)
{
    open();
    QMXMidiMap map;
    map.set (Type::controller, 7, 1);
    map.set (Type::note, 61, 4);
    processor().getPluginState().setMidiMap (map);
    // One key is bound and the other is not, so clearing an unknown key must leave the remaining
    // bindings alone.
    editor->midiClearMap ({ { Type::controller, 7 }, { Type::controller, 99 } });
    EXPECT_EQ (editor->mMidiMap.find (Type::controller, 7), -1);
    // The map was given only to the plug-in state, so finding note 61 here shows that the editor
    // worked from the stored map.
    EXPECT_EQ (editor->mMidiMap.find (Type::note, 61), 4);
    EXPECT_EQ (processor().getPluginState().getMidiMap(), editor->mMidiMap);
}

TEST_F (EditorLearn, DiagnosticsOfTheEditor)
{
    prepare (2, 2, 44100.0, 128);
    open();
    pumpMessages();
    const auto shortInfo = editor->getDiagnosticsInfo (true);
    EXPECT_EQ (shortInfo.at ("format"), "Undefined");
    EXPECT_EQ (shortInfo.at ("numFactoryPresets"), "2");
    EXPECT_EQ (shortInfo.at ("numUserPresets"), "0");
    EXPECT_EQ (shortInfo.at ("prefsTest"), "Passed");
    // The short form leaves this entry out altogether, rather than holding it empty.
    EXPECT_EQ (shortInfo.count ("daw"), 0u);
    const auto fullInfo = editor->getDiagnosticsInfo (false);
    EXPECT_TRUE (fullInfo.at ("preferences").startsWith ("Always Open Advanced Pane: "));
    EXPECT_TRUE (fullInfo.at ("setting").startsWith ("https://"));

    editor->copyDiagnosticsToClipboard();
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (text.startsWith ("# Quenfel Info\n"));
    EXPECT_TRUE (text.endsWith ("Prefs Test: Passed\n"));
    EXPECT_TRUE (text.contains ("Presets: 2 (Factory), 0 (User)\n"));
    // this machine's adapter, or the renderer of the editor's OpenGL context (llvmpipe under Xvfb)
    testsupport::pumpMessagesUntil ([&] { return editor->mRenderHooks.rendererName.load() != nullptr; }, 2000);
    // Asked again now that the renderer name may be known; the result is dropped because the next
    // check reads the adapter text directly.
    editor->getDiagnosticsInfo (true);
    EXPECT_FALSE (QMXDiagnostic::adapterText().isEmpty());
}
