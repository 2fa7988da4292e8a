// Parameter refresh: the dependency tables on small synthetic tables, enablement by the channel
// configuration, and the advanced pane's pages and focus.

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using editortest::EditorFixture;
using Definition = juce::QMXAudioProcessorEditor::ParameterDefinition;

// The product's records without any dependency between parameters.
std::shared_ptr<Definition> independentCopy()
{
    auto definition = editortest::productDefinition();
    for (auto& info : definition->infos)
    {
        // A dependency has two halves: a map from a plain value to the dependents inactive at it,
        // and an All list of the dependents to update at any value, including those to be cleared.
        // Both are emptied, so the entries a test adds are the only ones in force.
        info.inactiveParameters.clear();
        info.inactiveParametersAll.clear();
        info.inactiveElements.clear();
        info.inactiveElementsAll.clear();
        info.shownByValue.clear();
        info.hiddenByValue.clear();
    }
    return definition;
}

// Drive (1) has a continuous range: its minimum and maximum as normalised values.
constexpr unsigned source = 1;
// parameterChanged takes normalised values while the dependency maps are keyed by plain ones;
// these helpers convert between the two for the source parameter.
float normalisedMinimum() { return normaliseParameterValue (source, parameterMinimum (source)); }
float normalisedMaximum() { return normaliseParameterValue (source, parameterMaximum (source)); }
// The map keys are floats, so a key is produced by denormalising and snapping instead of being
// written as a rounded literal that might not match.
float plainAt (float normalised) { return denormaliseAndSnapParameterValue (source, normalised); }

// Calls the editor's update methods directly and checks the controls straight afterwards, with no
// message pumping between. A test's table is installed before makeEditor(); changing the channel
// configuration on a living editor needs a call to updateControlEnablement() to take effect.
class EditorRefresh : public EditorFixture
{
};

TEST_F (EditorRefresh, InactiveWhenDimsExactlyTheListedDependents)
{
    auto definition = independentCopy();
    auto& info = definition->infos[source];
    info.inactiveParameters[plainAt (normalisedMinimum())] = { 4, 7 };
    // Dependent 9 is listed here but not under the minimum, so it is visited there and must come
    // out active.
    info.inactiveParametersAll = { 4, 7, 9 };
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    prepare (2, 2);
    auto editor = makeEditor();
    const auto& c = editor->mControls;

    editor->parameterChanged (source, normalisedMinimum(), normalisedMinimum());
    // Each control keeps one reason per source parameter, and inactive is the combined result.
    // Checking both shows that the reason is filed under the right source and that it reaches the
    // total.
    EXPECT_EQ (c[4]->inactiveReasons[source].load(), 1);
    EXPECT_EQ (c[7]->inactiveReasons[source].load(), 1);
    EXPECT_EQ (c[9]->inactiveReasons[source].load(), 0);
    EXPECT_EQ (c[4]->inactive.load(), 1);
    EXPECT_EQ (c[9]->inactive.load(), 0);
    EXPECT_EQ (c[10]->inactiveReasons[source].load(), 0);

    // a value without a key clears them all
    editor->parameterChanged (source, normalisedMaximum(), normalisedMaximum());
    for (const unsigned d : { 4u, 7u, 9u })
        EXPECT_EQ (c[d]->inactiveReasons[source].load(), 0) << d;
    EXPECT_EQ (c[4]->inactive.load(), 0);
}

TEST_F (EditorRefresh, ASectionSwitchMirrorsTheControlItFollows)
{
    // 2 dims 5 at its minimum; the section switch 16 follows 5
    auto definition = independentCopy();
    definition->infos[2].inactiveParameters[denormaliseAndSnapParameterValue (2, 0.0f)] = { 5 };
    definition->infos[2].inactiveParametersAll = { 5 };
    // Parameter 5 dims nothing by value; naming 16 in its All list is what ties the section switch
    // to it.
    definition->infos[5].inactiveParameters[1000.0f] = {};
    definition->infos[5].inactiveParametersAll = { 16 };
    // The test relies on record 16 being a section switch in the product's table, so it stops if
    // that changes.
    ASSERT_EQ (definition->infos[16].sectionSwitch, 1);
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    prepare (2, 2);
    auto editor = makeEditor();
    auto& follower = *editor->mControls[16];
    // Starts linked, so the false below can come only from the change of parameter 2.
    follower.links[5].store (true);

    // The effect travels two steps: 2 at its minimum makes 5 inactive, and that clears the link to
    // 5 held by control 16. At the maximum 5 is active again and the link returns.
    editor->parameterChanged (2, 0.0f, 0.0f);
    ASSERT_EQ (editor->mControls[5]->inactive.load(), 1);
    EXPECT_FALSE (follower.links[5].load());

    editor->parameterChanged (2, 1.0f, 1.0f);
    EXPECT_TRUE (follower.links[5].load());
}

TEST_F (EditorRefresh, ShowAndHideWhenFollowTheValue)
{
    auto definition = independentCopy();
    auto& info = definition->infos[43];
    // Adv Page's values 0, 1, 2
    info.hiddenByValue = { {}, { 4, 7 }, {} };
    info.shownByValue = { { 4, 7 }, { 7 }, {} };
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    auto editor = makeEditor();
    const auto& c = editor->mControls;
    // Value 1 is the middle of three and has to be normalised first; the lowest value, 0, is 0 in
    // both forms.
    const float page1 = normaliseParameterValue (43, 1.0f);

    editor->parameterChanged (43, page1, page1);
    EXPECT_FALSE (c[4]->isVisible());
    EXPECT_TRUE (c[7]->isVisible()); // in both lists: visible
    editor->parameterChanged (43, 0.0f, 0.0f);
    EXPECT_TRUE (c[4]->isVisible());
}

TEST_F (EditorRefresh, ASketchDependencyReachesTheHostOnce)
{
    auto definition = independentCopy();
    auto& info = definition->infos[source];
    info.inactiveElements[plainAt (normalisedMinimum())] = { 6 };
    info.inactiveElementsAll = { 6, 10 };
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    auto editor = makeEditor();
    auto& host = editor->mSketchHost;

    // Drops any request left from construction, so the flag afterwards reflects only the call
    // under test.
    host.mEnablementPending.store (false);
    editor->parameterChanged (source, normalisedMinimum(), normalisedMinimum());
    // The exchange reads the flag and clears it in one step, which readies it for the second call
    // below.
    EXPECT_TRUE (host.mEnablementPending.exchange (false));
    EXPECT_TRUE (host.mEnablement.at (6).at (static_cast<int> (source)));
    // Element 10 is in the All list only, so it has to be recorded as not inactive. at() throws
    // when an entry is missing, so absence does not pass for false.
    EXPECT_FALSE (host.mEnablement.at (10).at (static_cast<int> (source)));

    // Only the last argument differs from the previous call. The dependencies come out the same,
    // so the host must not be asked to update again.
    editor->parameterChanged (source, normalisedMinimum(), normalisedMaximum());
    EXPECT_FALSE (host.mEnablementPending.load());
}

TEST_F (EditorRefresh, AMonoConfigurationDisablesStereoPhase)
{
    prepare (1, 1);
    auto editor = makeEditor();
    // The controls are brought in line with the channel configuration by this call; the same call
    // after the return to stereo has to undo the result on the same editor.
    editor->updateControlEnablement();
    EXPECT_FALSE (editor->mControls[51]->isEnabled());
    EXPECT_EQ (editor->mControls[51]->inactive.load(), 1);
    // A neighbouring control stays enabled, so the mono rule does not disable controls wholesale.
    EXPECT_TRUE (editor->mControls[52]->isEnabled());

    prepare (2, 2);
    editor->updateControlEnablement();
    EXPECT_TRUE (editor->mControls[51]->isEnabled());
    EXPECT_TRUE (editor->mHiddenParameters.empty());
}

TEST_F (EditorRefresh, AHiddenParameterLeavesBothLayouts)
{
    prepare (2, 2);
    auto editor = makeEditor();
    // Cleared so that the true checked below is raised by the change in the hidden set.
    editor->mSurfacesInvalid.store (false);
    processor().getParameterArray()[30]->layoutOverrideFlag.store (true);
    editor->updateControlEnablement();
    const std::set<int> expected { 30 };
    EXPECT_EQ (editor->mHiddenParameters, expected);
    // Despite its name, visibleParameters receives the set of hidden parameters: it holds 30, the
    // one that is switched off.
    EXPECT_EQ (editor->mMainLayout.dataMover.getStaged().visibleParameters, expected);
    EXPECT_EQ (editor->mAdvancedLayout.dataMover.getStaged().visibleParameters, expected);
    EXPECT_TRUE (editor->mSurfacesInvalid.load());
    EXPECT_FALSE (editor->mControls[30]->isVisible());

    // A second update with the same hidden set must not invalidate the surfaces again; only a
    // change of the set does.
    editor->mSurfacesInvalid.store (false);
    editor->updateControlEnablement();
    EXPECT_FALSE (editor->mSurfacesInvalid.load());
    // The flag belongs to the processor's parameter and not to the editor, so it has to be put
    // back by hand.
    processor().getParameterArray()[30]->layoutOverrideFlag.store (false);
}

TEST_F (EditorRefresh, PaneOffsetsShowThePagesInView)
{
    auto editor = makeEditor();
    struct Case
    {
        float offset;
        std::vector<bool> visible;
    };
    // Pages are 360 wide and start 364 apart, in a pane 360 wide. At -182 page 0 covers -182 to
    // 178 and page 1 covers 182 to 542, so both show. At -364 page 0 ends at -4 and page 2 starts
    // at 364, which leaves page 1 alone.
    const Case cases[] = { { 0.0f, { true, false, false } },   { -182.0f, { true, true, false } }, { -364.0f, { false, true, false } },
                           { -546.0f, { false, true, true } }, { -728.0f, { false, false, true } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        editor->setAdvancedPaneOffset (c.offset);
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ (editor->mAdvancedPages[k]->isVisible(), c.visible[k]) << k;
            // The offset is applied as a transform on each page, hidden ones included, so the
            // pages' own bounds stay as laid out.
            EXPECT_EQ (editor->mAdvancedPages[k]->getTransform().getTranslationX(), c.offset);
        }
    }
}

TEST_F (EditorRefresh, ClosingThePaneMovesFocusOutOfIt)
{
    prepare (2, 2);
    for (const int doubleClick : { 0, 1 })
    {
        SCOPED_TRACE (doubleClick);
        setPrefs ([doubleClick] (QMXUserPrefs& p)
                  { p.mDoubleClickKeyEntry.set (static_cast<QMXUserPrefs::DoubleClickKeyEntry> (doubleClick)); });
        auto editor = makeEditor();
        // The editor has to be on the desktop and visible before a control inside it can take the
        // focus.
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setAdvancedPaneOpen (true, false);
        auto& hq = *editor->mControls[juce::QMXAudioProcessorEditor::hqModeParameter];
        hq.grabKeyboardFocus();
        // Without the focus inside the pane, closing it would have nothing to move and the checks
        // below would prove nothing.
        ASSERT_TRUE (hq.hasKeyboardFocus (false));

        editor->setAdvancedPaneOpen (false, false);
        EXPECT_FALSE (editor->mAdvancedPaneOpen);
        // Passing true also covers the control's children, so the focus may not linger in a nested
        // component.
        EXPECT_FALSE (hq.hasKeyboardFocus (true));
        // With double-click key entry off the editor itself takes the focus; with it on the focus
        // is given up and no component holds it.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), doubleClick == 0 ? editor.get() : nullptr);
        EXPECT_EQ (processor().getPluginState().getState().getStringAttribute ("AdvancedPaneIsOpen").getIntValue(), 0);
        EXPECT_FALSE (editor->mSketchHost.mPendingAdvancedOpen.get());
    }
}

TEST_F (EditorRefresh, HUDEditsSetTheParameter)
{
    auto editor = makeEditor();
    auto* drive = processor().getParameterArray()[source];
    editor->controlValueEdited (source, 0.25f);
    // The edit is snapped to the parameter's own steps, so the expected value is 0.25
    // denormalised, snapped and converted back, not 0.25 itself.
    EXPECT_FLOAT_EQ (drive->getValue(), drive->convert (denormaliseAndSnapParameterValue (source, 0.25f), 2));
    editor->controlValueEdited (62, 0.5f); // past the parameters: nothing
    // Goes through the HUD's signal and so also checks that construction connected it. The value
    // differs from the first edit, which therefore cannot satisfy the check.
    editor->mHUDControl->valueRequested.emit (source, 0.5f);
    EXPECT_FLOAT_EQ (drive->getValue(), drive->convert (denormaliseAndSnapParameterValue (source, 0.5f), 2));
}

TEST_F (EditorRefresh, AnIndexPastTheControlsIsRefused)
{
    auto editor = makeEditor();
    // Valid indices end at 61. Unlike controlValueEdited, which ignores 62, this entry point
    // throws.
    EXPECT_THROW (editor->parameterChanged (62, 0.0f, 0.0f), std::out_of_range);
}
} // namespace
