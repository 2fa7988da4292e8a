// The editor's toolbars and task buttons: building and wiring them, and what their clicks do (undo,
// preset stepping, A/B comparison, links, zoom), with the preset URL and the return to the last preset.

#include "editor/QMXAudioProcessorEditor.h"

#include "definition/QMXProductTables.h"
#include "editor/QMXUIScale.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXPresetURL.h"
#include "editor/toolbar/QMXTaskButtons.h"
#include "editor/toolbar/QMXToolbar.h"
#include "editor/toolbar/QMXURLOpener.h"
#include "vector/KYRCheckedAccess.h"

#include <functional>

namespace juce
{
namespace
{
// the three click signals of a toolbar's buttons, with the button id bound
void connectToolbar (QMXToolbar& toolbar, QMXAudioProcessorEditor& editor)
{
    // The button id is bound first in all three handlers. Only the plain click also forwards the
    // signal's own argument, which arrives as entryIndex. The connections belong to the button
    // objects, so they last only as long as those do.
    for (const auto& [id, button] : toolbar.getButtons())
    {
        button->clicked.connect (&editor, &QMXAudioProcessorEditor::toolbarButtonClicked, id, std::placeholders::_1);
        button->altClicked.connect (&editor, &QMXAudioProcessorEditor::toolbarButtonSecondary, id);
        button->ctrlClicked.connect (&editor, &QMXAudioProcessorEditor::toolbarButtonTertiary, id);
    }
}
} // namespace

void QMXAudioProcessorEditor::createBannerToolbar()
{
    mBannerToolbar = std::make_shared<QMXBannerToolbar>();
    // The banner starts where the main toolbar ends, at 376 + 30 = 406, and its bottom, 406 + 22 =
    // 428, matches the height of the task button column.
    mBannerToolbar->setBounds (0, 406, 404, 22);
    mBannerToolbar->setTooltipsEnabled (mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled);
    connectToolbar (*mBannerToolbar, *this);
    // updateZoomButtons walks mToolbars and asks each entry for buttons 17 and 18, which throws
    // where they are missing, so a toolbar belongs in this list only if it has both.
    // createMainToolbar leaves the main toolbar out.
    mToolbars.push_back (mBannerToolbar);
    for (const auto& toolbar : mToolbars)
        mContent.addChild (toolbar, true);
}

void QMXAudioProcessorEditor::createMainToolbar (const String& presetName)
{
    mMainToolbar = std::make_shared<QMXMainToolbar>();
    mMainToolbar->updateABState (mProcessor.getParameterManager().getABState() != 0);
    mMainToolbar->setBounds (0, 376, 404, 30);
    // The flag goes in before the name: with no name yet, setPresetModified only records it, and
    // setPresetName then draws the label once with both values. The other way round,
    // refreshPresetLabel would throw on the flag that is not valid yet. The bounds come earlier
    // still because the label is laid out to the button's width.
    mMainToolbar->setPresetModified (mPresetController->isModified());
    mMainToolbar->setPresetName (presetName, false);
    mMainToolbar->setTooltipsEnabled (mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled);
    connectToolbar (*mMainToolbar, *this);
    mPresetController->onPresetNameChanged.connect (mMainToolbar.get(), &QMXMainToolbar::setPresetName);
    mPresetController->onModifiedChanged.connect (mMainToolbar.get(), &QMXMainToolbar::setPresetModified);
    mContent.addChild (mMainToolbar, true);
}

void QMXAudioProcessorEditor::createTaskButtons()
{
    mTaskButtons = std::make_shared<QMXTaskButtons>();
    mTaskButtons->setBounds (404, 0, 62, 428);
    mTaskButtons->setTooltipsEnabled (mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled);
    for (const auto& [id, button] : mTaskButtons->getButtons())
        button->clicked.connect (this, &QMXAudioProcessorEditor::taskButtonClicked, id, std::placeholders::_1);
    mContent.addChild (mTaskButtons, true);
}

// Needs createMainToolbar to have run, since the slot is bound to mMainToolbar. The explicit
// sendStateChanged gives the new listener the present state; without it, buttons 4 and 5 would
// wait for the next change signal.
void QMXAudioProcessorEditor::connectUndoState()
{
    auto& undo = mProcessor.getUndoManager();
    undo.onStateChanged.connect (mMainToolbar.get(), &QMXMainToolbar::setUndoRedoState);
    undo.sendStateChanged();
}

void QMXAudioProcessorEditor::toolbarButtonClicked (int id, int entryIndex)
{
    auto& controller = *mPresetController;
    switch (id)
    {
        case 4: mProcessor.getUndoManager().undo(); break;
        case 5: mProcessor.getUndoManager().redo(); break;
        case 6:
        case 8:
        {
            const auto count = static_cast<unsigned> (controller.getPresets().size());
            // Without this exit an empty list would make the step for id 6 compute 0 - 1 in
            // unsigned arithmetic, a huge index.
            if (! controller.hasCurrentPreset() || count == 0)
                break;
            const unsigned current = controller.getCurrentIndex();
            // Both directions wrap around. With 5 presets, id 6 goes from 0 to 5 - 1 = 4 and from
            // 3 to 2, while id 8 goes from 4 to 4 + 1 - 5 = 0. Replacing a zero index by count
            // before subtracting keeps the unsigned value from underflowing.
            const unsigned next = id == 6 ? (current == 0 ? count : current) - 1 : (current + 1 >= count ? current + 1 - count : current + 1);
            controller.selectPreset (next, 1, true);
            break;
        }
        case 7:
            // the preset browser opens on entry 1 and closes on entry 0 once it exists
            (void) entryIndex;
            break;
        case 9:
        case 10:
        case 11:
        {
            // Ids 9 and 11 make the same call, so clicking either slot button toggles, even the
            // one already active. Only id 10 passes true, for the copy. The returned state,
            // nonzero for B, then refreshes all three buttons.
            const int state = mProcessor.getParameterManager().toggleAB (controller.getLastPresetRecorded(), id == 10);
            mMainToolbar->updateABState (state != 0);
            break;
        }
        case 14: QMXURLOpener::open (URL (manualURL)); break;
        case 16: QMXURLOpener::open (URL (getPresetURL())); break;
        case 17:
        case 18:
        {
            const int minimumWidth = QMXUIScale::minimumWindowWidth (static_cast<int> (mProcessor.wrapperType));
            const int baseWidth = mAdvancedPaneOpen ? QMXUIScale::baseWidthPaneOpen : QMXUIScale::baseWidthPaneClosed;
            const auto steps = QMXUIScale::findZoomSteps (mPrefs.mUIScale.mValue, minimumWidth, baseWidth);
            setUIScalePercent (id == 17 ? steps.next : steps.previous);
            break;
        }
        case 12:
        case 13:
        case 15:
        case 19:
        {
            // The layout table holds positions in the coordinates of the editor content, not of
            // the toolbar, so row.x and row.y serve as they are. The menu is anchored at the
            // button's top left corner.
            const auto& row = kyr::checkedAt (taskButtonLayout(), id);
            const MenuAnchor anchor { { static_cast<int> (row.x), static_cast<int> (row.y) }, nullptr };
            showMenuAtComponent (anchor, id == 12   ? createPreferencesMenu()
                                         : id == 13 ? createDiagnosticsMenu()
                                         : id == 15 ? createLanguageMenu()
                                                    : createMidiLearnMenu());
            break;
        }
        default: break;
    }
}

void QMXAudioProcessorEditor::toolbarButtonSecondary (int id)
{
    if (id == 7)
        resetToLastPreset();
    else if (id == 17 || id == 18)
        setUIScalePercent (100.0f);
}

void QMXAudioProcessorEditor::toolbarButtonTertiary (int id)
{
    if (id == 16)
        SystemClipboard::copyTextToClipboard (getPresetURL());
    else if (id == 17)
        setUIScalePercent (200.0f);
    else if (id == 18)
        setUIScalePercent (80.0f);
}

void QMXAudioProcessorEditor::abActionTriggered (QMXControl::ABAction action)
{
    // 0 toggles between A and B, 1 copies the active slot into the other
    const int value = static_cast<int> (action);
    // Going through the click handler also refreshes the A/B buttons; the entry index 0 is a
    // filler that cases 9 and 10 do not read.
    if (value == 0)
        toolbarButtonClicked (9, 0);
    else if (value == 1)
        toolbarButtonClicked (10, 0);
}

void QMXAudioProcessorEditor::taskButtonClicked (int id, int entryIndex)
{
    switch (id)
    {
        case taskAdvancedControls: setAdvancedPaneOpen (entryIndex != 0, false); break;
        case taskGetCurrentSettings: QMXURLOpener::open (URL (getPresetURL())); break;
        case taskPrereleaseVersion:
            // substr (2) drops the first two characters of the code, so "ABCD" would give a path
            // ending in /prerelease/CD. A code shorter than two characters would throw
            // std::out_of_range.
            QMXURLOpener::open (URL (String (productPageURL) + "/prerelease/" + std::string (pluginCode).substr (2)));
            break;
        case taskShowPluginOptions:
        {
            const auto& row = kyr::checkedAt (taskButtonLayout(), id);
            // Adding row.height anchors this menu at the button's bottom edge, whereas the toolbar
            // menus are anchored at the top edge.
            showContextMenu ({ { static_cast<int> (row.x), static_cast<int> (row.y + row.height) }, nullptr });
            break;
        }
        default: break;
    }
}

void QMXAudioProcessorEditor::showAdvancedPaneEntry (bool open)
{
    // The count check comes first because getButton throws for an id without a button, and the
    // constructor creates only those the layout lists in row 0.
    if (mTaskButtons != nullptr && mTaskButtons->getButtons().count (taskAdvancedControls) != 0)
        mTaskButtons->getButton (taskAdvancedControls).setSelectedIndex (open ? 1 : 0, false);
}

void QMXAudioProcessorEditor::pulseAdvancedControlsButton()
{
    if (mTaskButtons != nullptr && mTaskButtons->getButtons().count (taskAdvancedControls) != 0)
        QMXAnimatorSet::start (mTaskButtons->getButton (taskAdvancedControls).getPainter()->animators, QMXTextButton::Painter::flash);
}

void QMXAudioProcessorEditor::updateZoomButtons (int minimumWidth, int baseWidth)
{
    for (const auto& toolbar : mToolbars)
        toolbar->updateZoomButtons (mPrefs.mUIScale.mValue, minimumWidth, baseWidth);
}

String QMXAudioProcessorEditor::getPresetURL()
{
    const auto values = QMXPresetURL::currentPlainValues (mProcessor);
    return buildPresetURL (values.data());
}

String QMXAudioProcessorEditor::buildPresetURL (const float plainValues[QMXAudioProcessor::numParameters])
{
    return QMXPresetURL::build (plainValues);
}

void QMXAudioProcessorEditor::applyPresetURL (String text)
{
    // Text without a "?" yields an empty query, which names no parameter, so every parameter goes
    // back to its default.
    QMXPresetURL::apply (mProcessor, text);
}

void QMXAudioProcessorEditor::resetToLastPreset()
{
    const String identifier = mPresetController->getLastPresetRecorded();
    // an identifier that no preset has applies nothing
    if (mPresetController->findPresetIndex (identifier).isValid())
        mPresetController->selectPresetByUuid (identifier.toStdString());
}
} // namespace juce
