// Window size and scale, dark mode and parameter locks.

#include "gui/controls/QMXControlPainter.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using editortest::EditorFixture;

// Counts the editor's size changes.
struct ResizeCounter : juce::ComponentListener
{
    // JUCE also calls this for plain moves, so only calls whose size flag is set are counted.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized ? 1 : 0; }
    int resizes = 0;
};

class EditorWindow : public EditorFixture
{
};

TEST_F (EditorWindow, HostScaleSizesTheWindowAndScalesTheContent)
{
    // Set before the editor is made, so that it opens at the wide base size of 826 by 428 and not
    // at the closed width of 466.
    processor().getPluginState().setAdvancedPaneIsOpen (true);
    auto editor = makeEditor();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 826, 428));

    // 826 x 1.5 = 1239 and 428 x 1.5 = 642. The host's factor goes into the content transform as
    // well, while mUIScale, the user's share, stays at 1.
    editor->setScaleFactor (1.5f);
    EXPECT_EQ (editor->getWidth(), 1239);
    EXPECT_EQ (editor->getHeight(), 642);
    EXPECT_FLOAT_EQ (editor->mContent.getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ (editor->mContent.getTransform().mat11, 1.5f);
    EXPECT_FLOAT_EQ (editor->mUIScale.load(), 1.0f);

    ResizeCounter counter;
    // Attached only after the first scale change, so the count covers nothing but the repeated
    // call, which must not resize the window again.
    editor->addComponentListener (&counter);
    editor->setScaleFactor (1.5f);
    EXPECT_EQ (counter.resizes, 0);

    // a host that resizes the window gets the computed size back
    editor->setSize (500, 500);
    EXPECT_EQ (editor->getWidth(), 1239);
    EXPECT_EQ (editor->getHeight(), 642);
    // The editor holds a plain pointer to the counter, and the counter, declared later, is
    // destroyed first.
    editor->removeComponentListener (&counter);
}

TEST_F (EditorWindow, ScalesThatAreNotPositiveNumbersAreIgnored)
{
    auto editor = makeEditor();
    editor->setScaleFactor (1.25f);
    // 466 x 1.25 = 582.5, which is cut to a width of 582. Each bad scale below must leave exactly
    // these bounds.
    const auto bounds = editor->getBounds();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), 0.0f, -1.0f, std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        editor->setScaleFactor (bad);
        EXPECT_EQ (editor->getBounds(), bounds);
        // The last good scale stays in force; a bad one neither replaces it nor resets it to 1.
        EXPECT_FLOAT_EQ (editor->mHostScale.load(), 1.25f);
        EXPECT_TRUE (std::isfinite (editor->mUIScale.load()));
        EXPECT_TRUE (std::isfinite (editor->mContent.getTransform().mat00));
        // The content scale follows the whole-pixel width: 582 / 466 is about 1.2489, not 1.25.
        EXPECT_FLOAT_EQ (editor->mContent.getTransform().mat00, static_cast<float> (bounds.getWidth()) / 466.0f);
    }
}

TEST_F (EditorWindow, UIScalePercentIsStoredAndApplied)
{
    auto editor = makeEditor();
    // The fraction shows that the percentage is rounded, since cutting it would store 79. The
    // width is then 466 x 0.8 = 372.8, cut to 372.
    editor->setUIScalePercent (79.6f);
    EXPECT_EQ (editor->mPrefs.mUIScale.mValue, 80);
    EXPECT_EQ (editor->mLookAndFeel->uiScale.load(), 80);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 372, 341));
    // A second preferences object reads the value back, which shows that it was stored and not
    // just kept in the editor.
    EXPECT_EQ (QMXUserPrefs (true).mUIScale.mValue, 80);
    // The percentage survives opening the pane: 826 x 0.8 = 660.8 gives 660, and the height stays
    // 341.
    editor->setAdvancedPaneOpen (true, false);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 660, 341));
    EXPECT_FLOAT_EQ (editor->mContent.getTransform().mat00, 660.0f / 826.0f);
}

TEST_F (EditorWindow, AutoDarkModeFollowsTheDesktop)
{
    bool desktopDark = false;
    // The lambda reads the local by reference, so a later change of desktopDark is what the editor
    // gets at its next query.
    juce::QMXAudioProcessorEditor::setDesktopDarkModeQuery ([&desktopDark] { return desktopDark; });
    // 2 follows the desktop, 1 is dark and 0 is light whatever the desktop says.
    for (const int mode : { 2, 1, 0 })
    {
        SCOPED_TRACE (mode);
        // The round before left this true, and each round has to open its editor on a light
        // desktop.
        desktopDark = false;
        setPrefs ([mode] (QMXUserPrefs& p) { p.mDarkMode.set (static_cast<QMXUserPrefs::DarkMode> (mode)); });
        auto editor = makeEditor();
        const int before = mode == 1 ? 1 : 0;
        ASSERT_EQ (editor->mMainLayout.dataMover.getStaged().darkMode, before);
        // Cleared so that the check below sees the flag set by darkModeSettingChanged and not one
        // left over from opening the editor.
        editor->mSurfacesInvalid.store (false);

        desktopDark = true;
        editor->darkModeSettingChanged();
        const int after = mode == 2 ? 1 : before;
        // The desktop's state is recorded in the fixed modes too, where it does not affect the
        // theme.
        EXPECT_TRUE (editor->mSystemDarkMode);
        EXPECT_EQ (editor->mMainLayout.dataMover.getStaged().darkMode, after);
        EXPECT_EQ (editor->mAdvancedLayout.dataMover.getStaged().darkMode, after);
        EXPECT_EQ (editor->mLookAndFeel->themeMode.load(), after);
        EXPECT_EQ (editor->mSketchHost.mPendingDarkMode.get(), after);
        // The first control, one in between and the last one stand for all 62.
        for (const unsigned i : { 0u, 25u, 61u })
            EXPECT_EQ (editor->mControls[i]->getPainter()->dataMover.getStaged().theme, after) << i;
        EXPECT_TRUE (editor->mSurfacesInvalid.load());
        // The resulting theme must not replace the user's choice: Auto stays 2 even though the
        // theme shown is 1.
        EXPECT_EQ (static_cast<int> (editor->mPrefs.mDarkMode.mValue), mode);
    }
}

TEST_F (EditorWindow, TheMasterSwitchNeverLocks)
{
    auto editor = makeEditor();
    // Control 0 refuses the lock, in the plug-in state and in what its painter is given to draw.
    editor->toggleParameterLock (0);
    EXPECT_FALSE (processor().getPluginState().getParameterLockStates()[0]);
    EXPECT_EQ (editor->mControls[0]->getPainter()->dataMover.getStaged().locked, 0);

    // An ordinary control for contrast: each toggle has to change the stored state and the
    // painter's data together.
    editor->toggleParameterLock (5);
    EXPECT_TRUE (processor().getPluginState().getParameterLockStates()[5]);
    EXPECT_EQ (editor->mControls[5]->getPainter()->dataMover.getStaged().locked, 1);
    editor->toggleParameterLock (5);
    EXPECT_FALSE (processor().getPluginState().getParameterLockStates()[5]);
    EXPECT_EQ (editor->mControls[5]->getPainter()->dataMover.getStaged().locked, 0);
    // The valid indices are 0 to 61, so 62 is the first that throws.
    EXPECT_THROW (editor->toggleParameterLock (62), std::out_of_range);
}

TEST_F (EditorWindow, AStoredLockOnAnUnlockableControlIsRewritten)
{
    std::array<bool, 62> requested {};
    requested[0] = true;
    requested[7] = true;
    processor().getPluginState().setParameterLockStates (requested);
    auto editor = makeEditor();
    // Read again once the editor exists: the lock on 0 must be gone from the plug-in state itself
    // and not merely left undrawn, while the one on 7 stays.
    const auto stored = processor().getPluginState().getParameterLockStates();
    EXPECT_FALSE (stored[0]);
    EXPECT_TRUE (stored[7]);
    EXPECT_EQ (editor->mControls[7]->getPainter()->dataMover.getStaged().locked, 1);
    EXPECT_EQ (editor->mControls[0]->getPainter()->dataMover.getStaged().locked, 0);
}

TEST_F (EditorWindow, FocusReachesTheSketchHostAndTheLearnTarget)
{
    prepare (2, 2);
    auto editor = makeEditor();
    // JUCE gives keyboard focus only to a component that is showing, so the window goes on the
    // desktop and is made visible before the grab.
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->mControls[3]->grabKeyboardFocus();
    // JUCE tells focus listeners through the message queue, so the checks have to wait for it to
    // run.
    editortest::pumpMessages();
    EXPECT_EQ (editor->mSketchHost.mPendingFocusedId.get(), 3);
    EXPECT_EQ (processor().midiLearnTarget().load(), 3);

    // The editor itself is not one of its controls, so both targets fall back to -1, meaning none.
    editor->globalFocusChanged (editor.get());
    EXPECT_EQ (editor->mSketchHost.mPendingFocusedId.get(), -1);
    EXPECT_EQ (processor().midiLearnTarget().load(), -1);
}

TEST_F (EditorWindow, TheMidiMapFollowsThePluginState)
{
    auto editor = makeEditor();
    // -1 means that no parameter is mapped to the message.
    EXPECT_EQ (editor->mMidiMap.find (QMXMidiMessageType::controller, 7), -1);
    QMXMidiMap map;
    ASSERT_TRUE (map.set (QMXMidiMessageType::controller, 7, 11));
    processor().getPluginState().setMidiMap (map);
    // The signal is emitted by hand after the map is set; the editor's lookup of controller 7 must
    // then give parameter 11.
    processor().midiMapChanged.emit();
    EXPECT_EQ (editor->mMidiMap.find (QMXMidiMessageType::controller, 7), 11);
}
} // namespace
