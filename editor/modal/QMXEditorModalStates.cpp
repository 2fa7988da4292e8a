// The editor's modal states: nothing, the preset browser, or a preset dialog in the modal viewer, with a
// stack of the states left so that closing an overlay returns to the one before it.
#include "editor/QMXAudioProcessorEditor.h"

#include "editor/browser/QMXPresetDialogs.h"
#include "editor/browser/QMXPresetView.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXPresetURL.h"

namespace juce
{
namespace
{
constexpr float dialogBackdrop = 0.925f;
constexpr int presetsButton = 7;
} // namespace

void QMXAudioProcessorEditor::createPresetBrowser()
{
    mPresetView = std::make_shared<QMXPresetView> (mPresetController);
    mPresetView->setBounds (0, 0, 404, 376);
    mPresetView->setWantsKeyboardFocus (false);
    // The state is fixed when connecting; the signal's own argument fills the placeholder and
    // arrives as the dialog's settings.
    mPresetView->mDialogRequested.connect (this, &QMXAudioProcessorEditor::pushModalState, static_cast<int> (modalPresetDialog), ArgPlaceholder<1> {});
    mPresetView->mCloseRequested.connect (this, &QMXAudioProcessorEditor::popModalState);
    mPresetView->mMenuShown.connect (this, &QMXAudioProcessorEditor::setPopupMenuOpen);
    mContent.addChild (mPresetView, false);
}

void QMXAudioProcessorEditor::connectModalSignals()
{
    mModalViewer->dismissRequested.connect (this, &QMXAudioProcessorEditor::popModalState);
    if (mMainToolbar != nullptr && mMainToolbar->hasButton (presetsButton))
        mMainToolbar->getButton (presetsButton).clicked.connect (this, &QMXAudioProcessorEditor::presetsButtonClicked);
}

// Entry 1 opens the browser on top of the current state; any other entry steps back one state,
// which need not be modalNone.
void QMXAudioProcessorEditor::presetsButtonClicked (unsigned entry)
{
    if (entry == 1)
        setModalState (modalPresetBrowser, true, {});
    else
        popModalState();
}

std::shared_ptr<QMXPresetDialog> QMXAudioProcessorEditor::makePresetDialog (const QMXModalViewer::ModalSettings& settings)
{
    // One snapshot feeds both the dialog and its URL, so the two describe the same parameter
    // values.
    const auto values = QMXPresetURL::currentPlainValues (mProcessor);
    return QMXPresetDialog::create (mPresetController, values, QMXPresetURL::build (values.data()), settings);
}

void QMXAudioProcessorEditor::setModalState (int state, bool pushCurrent, const QMXModalViewer::ModalSettings& settings)
{
    // Asking for the state already shown does nothing and pushes nothing, so repeated requests
    // cannot fill the stack with copies.
    if (state == mModalState && settings == mModalSettings)
        return;
    if (state != modalNone && state != modalPresetBrowser && state != modalPresetDialog)
        return;

    // The dialog is made before anything changes: a request that names no dialog leaves the state, the
    // stack, the browser and the viewer as they are.
    std::shared_ptr<QMXPresetDialog> dialog;
    if (state == modalPresetDialog)
    {
        dialog = makePresetDialog (settings);
        if (dialog == nullptr)
            return;
    }

    if (state == modalNone)
    {
        mPresetView->setVisible (false);
        hideModalViewer();
        // Closing can also come from the viewer or a dialog, so the button is set back to entry 0
        // here rather than in its click handler.
        if (mMainToolbar != nullptr && mMainToolbar->hasButton (presetsButton))
            mMainToolbar->getButton (presetsButton).setSelectedIndex (0, false);
    }
    else if (state == modalPresetBrowser)
    {
        // This must run before the dimming below, because hiding the viewer undims every control.
        hideModalViewer();
        mPresetView->setVisible (true);
        // the browser covers the main panel: its controls are dimmed
        for (const auto& control : mControls)
            if (parameterInfo (control->getIndex()).panelGroup == QMXPanelGroup::mainPanel)
                control->setDimmed (true);
    }
    else
    {
        mPresetView->setVisible (false);
        dialog->mCloseRequested.connect (this, &QMXAudioProcessorEditor::popModalStates);
        dialog->mDialogRequested.connect (this, &QMXAudioProcessorEditor::pushModalState, static_cast<int> (modalPresetDialog), ArgPlaceholder<1> {});
        showInModalViewer (dialog, dialogBackdrop, settings);
    }

    // mModalState and mModalSettings still describe the state being left, so they must be stacked
    // before the assignments below.
    if (pushCurrent)
        mModalStack.push_back ({ mModalState, mModalSettings });
    mModalState = state;
    mModalSettings = settings;
}

void QMXAudioProcessorEditor::pushModalState (int state, QMXModalViewer::ModalSettings settings)
{
    setModalState (state, true, settings);
}

void QMXAudioProcessorEditor::popModalState()
{
    if (mModalStack.empty())
    {
        // With nothing stacked the fallback is the plain editor; if that is already showing,
        // setModalState returns at once.
        setModalState (modalNone, false, {});
        return;
    }
    // A copy, because setModalState takes the settings by reference and pop_back destroys the
    // stacked entry.
    const auto entry = mModalStack.back();
    mModalStack.pop_back();
    setModalState (entry.state, false, entry.settings);
}

void QMXAudioProcessorEditor::popModalStates (unsigned count)
{
    // Each pop applies its state in full. With modalNone and the browser stacked under a dialog, a
    // count of 2 shows the browser and then the plain editor; 0 changes nothing.
    for (unsigned i = 0; i < count; ++i)
        popModalState();
}

void QMXAudioProcessorEditor::hideModalViewer()
{
    mModalViewer->setVisible (false);
    mModalViewer->setShown (false);
    // the viewer frees what it shed later, never inside a call that came from the content
    mModalViewer->clearContent();
    for (const auto& control : mControls)
        control->setDimmed (false);
}

// The settings come by value so that they can be moved into the viewer while setModalState still
// has its own to store in mModalSettings.
void QMXAudioProcessorEditor::showInModalViewer (std::shared_ptr<Component> content, float backdropOpacity, QMXModalViewer::ModalSettings settings)
{
    mModalViewer->clearContent();
    mModalViewer->getPainter()->dimLevel = backdropOpacity;
    mModalViewer->markNeedsRepaint();
    mModalViewer->show (std::move (settings));
    mModalViewer->setContent (content);
    const int width = mAdvancedPaneOpen ? designWidth : closedWidth;
    mModalViewer->setBounds (0, 0, width, designHeight);
    mModalViewer->getDismissButton().setBounds (width - 32, 4, 28, 28);
    mModalViewer->setVisible (true);
    mModalViewer->setShown (true);
    // Only a component that is on screen can take the focus, so this follows setVisible and is
    // skipped while the editor's window is hidden.
    if (mModalViewer->isShowing())
    {
        if (content != nullptr)
            content->grabKeyboardFocus();
        else
            mModalViewer->grabKeyboardFocus();
    }
    // Here all controls are dimmed, not just those of the main panel as under the browser.
    for (const auto& control : mControls)
        control->setDimmed (true);
}
} // namespace juce
