// What the editor's menu entries do: every closed menu lands in handleMenuResult, which releases the
// menu state and runs the chosen entry's action.

#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"
#include "editor/QMXAudioProcessorEditor.h"
#include "editor/browser/QMXPresetModalSettings.h"
#include "editor/menus/QMXMenuIds.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXTaskButtons.h"
#include "editor/toolbar/QMXToolbar.h"
#include "editor/toolbar/QMXURLOpener.h"
#include "vector/KYRCheckedAccess.h"

namespace juce
{
namespace
{
using Action = QMXAudioProcessorEditor::MenuAction;

// Limits wheel input to these three control kinds; togglePreference leaves scrolling off for the
// others even when the preference is on.
bool scrollsWithWheel (int controlKind)
{
    return controlKind == QMXControlKind::slider || controlKind == QMXControlKind::number || controlKind == QMXControlKind::longChoiceList;
}

// Disables the meter before restarting it; a null meter is skipped.
void stopMeasuring (const std::shared_ptr<QMXCPUUsage>& usage)
{
    if (usage == nullptr)
        return;
    usage->setEnabled (false);
    usage->restart();
}
} // namespace

// JUCE calls this once the menu has closed, with a null editor if the editor was deleted while the
// menu was open. The cleanup comes before the result is examined, so a menu dismissed without a
// choice still releases its state.
void QMXAudioProcessorEditor::handleMenuResult (int result, QMXAudioProcessorEditor* editor, PopupInfo info)
{
    if (editor == nullptr)
        return;

    // The diagnostics submenu is given both meters, so they are stopped whichever menu closed.
    stopMeasuring (editor->mDSPUsage);
    stopMeasuring (editor->mGPUUsage);
    editor->mPopupMenuOpen = false;
    if (editor->mBannerToolbar != nullptr)
        editor->mBannerToolbar->resetMenuButtons();
    if (info.target != nullptr)
        info.target->clearHoverState();

    // JUCE reports 0 when nothing was chosen; the custom window size row uses -1.
    if (result <= 0)
        return;
    // Item ids carry an action and a value packed into one number, as itemId builds them. An id
    // that unpacks to an action outside 1 to 29 is dropped before the cast to the enum.
    const auto decoded = QMXMenuIds::decode (result);
    if (decoded.action < 1 || decoded.action > 29)
        return;
    editor->runMenuAction (decoded.action, decoded.value, info);
}

// Runs one unpacked menu choice. The value matters only to entries that offer a choice, such as
// the language or dark mode, and info describes the target found when the menu was built, not what
// lies under the pointer now.
void QMXAudioProcessorEditor::runMenuAction (int action, int value, const PopupInfo& info)
{
    switch (static_cast<Action> (action))
    {
        case Action::copyURLToClipboard: SystemClipboard::copyTextToClipboard (getPresetURL()); break;
        case Action::pasteFromClipboard: applyPresetURL (SystemClipboard::getTextFromClipboard()); break;
        case Action::resetAllToDefaults:
        {
            mPresetController->selectPreset (mPresetController->getDefaultIndex(), 1, true);
            auto& state = mProcessor.getPluginState();
            state.clearParameterLockStates();
            updateParameterLocks (state.getParameterLockStates());
            break;
        }
        case Action::resetToLastPreset: resetToLastPreset(); break;
        case Action::createNewPreset:
            setModalState (modalPresetDialog, true, makePresetModalSettings (QMXPresetModalKind::save));
            break;
        case Action::updateLastPreset:
        {
            auto settings = makePresetModalSettings (QMXPresetModalKind::update);
            // The dialog needs to know which preset to update, so the recorded one is added to the
            // settings before they are handed over.
            settings.values[QMXPresetModalKey::presetUuid] = mPresetController->getLastPresetRecorded();
            setModalState (modalPresetDialog, true, settings);
            break;
        }
        case Action::resetToFactoryDefault: resetToFactoryDefaults (info); break;
        case Action::showInManual: showTargetInManual (info); break;
        case Action::alwaysOpenAdvancedPane:
        case Action::enableMetering:
        case Action::enableScrollInput:
        case Action::enableTooltips:
        case Action::enableHoverMarkers: togglePreference (action); break;
        case Action::keyboardFocus: setKeyboardFocusMode (value); break;
        case Action::controlGranularity:
            mPrefs.mGranularity.set (static_cast<QMXUserPrefs::Granularity> (value));
            // Controls hold their own copy of the setting, so each is updated along with the
            // stored preference; a value other than 1 becomes 0.
            for (const auto& control : mControls)
                control->granularity = value == 1 ? 1 : 0;
            break;
        case Action::windowSize80: setUIScalePercent (80.0f); break;
        case Action::windowSize100: setUIScalePercent (100.0f); break;
        case Action::windowSize120: setUIScalePercent (120.0f); break;
        case Action::windowSize140: setUIScalePercent (140.0f); break;
        case Action::windowSize200: setUIScalePercent (200.0f); break;
        case Action::language: setLanguageFromMenu (value); break;
        case Action::lockWhenSwitchingPresets:
            for (const int index : menuTargetParameters (info))
                toggleParameterLock (static_cast<unsigned> (index));
            break;
        case Action::darkMode: setDarkMode (value); break;
        case Action::readManual: QMXURLOpener::open (URL (manualURL)); break;
        // stored only: the editor keeps the mode it was opened with
        case Action::gpuAcceleration: mPrefs.mGPUAcceleration.set (static_cast<QMXUserPrefs::GPUAcceleration> (value)); break;
        case Action::midiLearn: toggleMidiLearn(); break;
        case Action::diagnostics: break;
    }
}

// Turns a menu target into the parameters its actions apply to. The group test must come first,
// because resolveMenuTarget sets onControl for groups too; swapped, a whole section would shrink
// to one parameter. A target that is neither gives an empty list, so the loops over it do nothing.
std::vector<int> QMXAudioProcessorEditor::menuTargetParameters (const PopupInfo& info) const
{
    if (info.isGroup)
        return kyr::checkedAt (guiElements(), info.groupId).sectionParameters;
    if (info.onControl)
        return { static_cast<int> (info.parameterIndex) };
    return {};
}

void QMXAudioProcessorEditor::resetToFactoryDefaults (const PopupInfo& info)
{
    const auto& parameters = mProcessor.getParameterArray();
    // no change gesture: the host sees one plain value change per parameter
    for (const int index : menuTargetParameters (info))
    {
        const auto i = static_cast<unsigned> (index);
        // The host takes normalised values, so the default is converted from the parameter's own
        // range first.
        parameters.at (i)->setValueNotifyingHost (normaliseParameterValue (i, parameterDefaultValue (i)));
    }
}

// Uses the section's key for a group and the parameter's key for a single control, as the part of
// the manual's URL after the # sign. With no target or an empty key, no page is opened.
void QMXAudioProcessorEditor::showTargetInManual (const PopupInfo& info)
{
    String anchor;
    if (info.isGroup)
        anchor = kyr::checkedAt (guiElements(), info.groupId).sectionKey;
    else if (info.onControl)
        anchor = parameterInfo (info.parameterIndex).key;
    if (anchor.isNotEmpty())
        QMXURLOpener::open (URL (String (manualURL) + "#" + anchor));
}

// Mode 1 takes the editor out of keyboard focus and other modes put it back. The mode is then
// passed to every control and to the sketch host, which keep their own copies.
void QMXAudioProcessorEditor::setKeyboardFocusMode (int mode)
{
    mPrefs.mDoubleClickKeyEntry.set (static_cast<QMXUserPrefs::DoubleClickKeyEntry> (mode));
    if (mode == 1)
    {
        // Refusing focus does not release focus already held, so it is given away first, but only
        // when the editor or one of its children has it; focus elsewhere is left alone.
        if (auto* focused = Component::getCurrentlyFocusedComponent(); focused != nullptr && (focused == this || isParentOf (focused)))
            focused->giveAwayKeyboardFocus();
        setWantsKeyboardFocus (false);
    }
    else
    {
        setWantsKeyboardFocus (true);
    }
    for (const auto& control : mControls)
    {
        control->keyEntryMode = mode;
        updateControlClickFocus (*control);
    }
    mSketchHost.setKeyboardEntryMode (mode);
}

void QMXAudioProcessorEditor::setLanguageFromMenu (int language)
{
    const auto& offered = availableLanguages();
    // A language that is not offered changes nothing, not even the stored preference.
    if (std::find (offered.begin(), offered.end(), language) == offered.end())
        return;
    mPrefs.mLanguage.set (static_cast<QMXLanguage::Language> (language));
    // The language is read back after storing it, and this result, not the menu value, goes to the
    // sketch host, both layouts and the HUD, so they all agree.
    const int current = getCurrentLanguage();
    mSketchHost.setLanguage (current);
    mMainLayout.setLanguage (current);
    mAdvancedLayout.setLanguage (current);
    mHUDControl->rebuildFromLayout (current);
    applyControlAppearance();
    mSurfacesInvalid.store (true);
}

void QMXAudioProcessorEditor::togglePreference (int action)
{
    // Turns 0 into 1 and any other value into 0, stores it and returns the new state, so a case
    // can pass it straight on. The cast back is needed because each preference has its own value
    // type.
    const auto flip = [] (auto& pref)
    {
        using Value = std::decay_t<decltype (pref.mValue)>;
        const bool on = static_cast<int> (pref.mValue) == 0;
        pref.set (static_cast<Value> (on ? 1 : 0));
        return on;
    };

    switch (static_cast<Action> (action))
    {
        case Action::alwaysOpenAdvancedPane: flip (mPrefs.mAlwaysOpenAdvPane); break;
        case Action::enableMetering: mSketchHost.setMeteringEnabled (flip (mPrefs.mMetering)); break;
        case Action::enableScrollInput:
        {
            const bool on = flip (mPrefs.mScrolling);
            // The conditional applies to the whole conjunction: a control gets 1 only if the
            // preference is on and its kind takes the wheel, so switching off clears every
            // control.
            for (const auto& control : mControls)
                control->scrollEnabled = on && scrollsWithWheel (parameterInfo (control->getIndex()).controlKind) ? 1 : 0;
            break;
        }
        case Action::enableTooltips:
        {
            // Each widget keeps its own tooltip flag, so a new one that shows tooltips has to be
            // added here too. The three toolbars may be absent and are tested; the HUD control and
            // modal viewer are expected to exist.
            const bool on = flip (mPrefs.mTooltips);
            for (const auto& control : mControls)
                control->tooltipsEnabled = on ? 1 : 0;
            for (std::size_t entry = 0; entry < hudDescription().entries.size(); ++entry)
                mHUDControl->getButton (entry).tooltipsEnabled = on;
            if (mMainToolbar != nullptr)
                mMainToolbar->setTooltipsEnabled (on);
            if (mTaskButtons != nullptr)
                mTaskButtons->setTooltipsEnabled (on);
            if (mBannerToolbar != nullptr)
                mBannerToolbar->setTooltipsEnabled (on);
            mModalViewer->getDismissButton().tooltipsEnabled = on;
            break;
        }
        case Action::enableHoverMarkers:
            // The new value is stored first, since applyControlAppearance receives no argument
            // telling it what changed.
            flip (mPrefs.mHoverMarkers);
            applyControlAppearance();
            break;
        default: break;
    }
}

} // namespace juce
