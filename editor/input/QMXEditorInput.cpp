// The editor's input handlers: clicks on the window, hit testing while a menu is open, the host's
// parameter lookup under the mouse, Tab traversal, file drops, and MIDI learn.

#include "editor/QMXAudioProcessorEditor.h"
#include "editor/input/QMXClickRoute.h"
#include "editor/input/QMXKeyboardFocusTraverser.h"
#include "editor/input/QMXLinkGroups.h"
#include "editor/input/QMXMidiLearnMap.h"
#include "editor/input/QMXMidiLearnOverlay.h"
#include "editor/toolbar/QMXToolbar.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXComponentUtils.h"
#include "vector/KYRCheckedAccess.h"

namespace juce
{
namespace
{
// the banner toolbar's MIDI Learn button, and the animator of its pulse
constexpr int midiLearnButtonId = 19;
constexpr std::size_t midiLearnPulse = 1;
} // namespace

void QMXAudioProcessorEditor::mouseDown (const MouseEvent& event)
{
    // The menu is placed relative to mContent, so the click is first converted to that component's
    // coordinates.
    const auto inContent = event.getEventRelativeTo (&mContent);
    const auto keys = ModifierKeys::currentModifiers;
    auto* control = dynamic_cast<QMXControl*> (event.eventComponent);
    switch (QMXClickRoute::route (inContent.mods, keys, control))
    {
        case QMXClickRoute::Route::contextMenu:
            showContextMenu ({ Point<int> (static_cast<int> (inContent.position.x), static_cast<int> (inContent.position.y)), &mContent });
            break;
        case QMXClickRoute::Route::linkedCopy:
            // Dereferencing is sound here because route gives linkedCopy only for a non-null
            // control.
            QMXLinkGroups::copyToLinkedControls (*control, mControls, keys.isShiftDown(), keys.isCtrlDown());
            break;
        case QMXClickRoute::Route::repaint:
            QMXComponentUtils::repaintEditor (this);
            break;
    }
}

bool QMXAudioProcessorEditor::hitTest (int x, int y)
{
    // JUCE looks for children only after the parent's own hit test succeeds, so this one answer
    // takes the controls out of mouse reach as well.
    if (mPopupMenuOpen)
        return false;
    return Component::hitTest (x, y);
}

int QMXAudioProcessorEditor::getControlParameterIndex (Component& component)
{
    // Alt alone asks hosts for the editor's own handling of the click, not the parameter's
    if (ModifierKeys::currentModifiers.withoutMouseButtons().getRawFlags() == ModifierKeys::altModifier)
        return -1;
    // The Alt test above compares the whole set of flags, so Alt with Shift still reaches this
    // lookup. -1 means no parameter.
    if (auto* control = dynamic_cast<QMXControl*> (&component))
        return static_cast<int> (control->getIndex());
    return -1;
}

std::unique_ptr<ComponentTraverser> QMXAudioProcessorEditor::createKeyboardFocusTraverser()
{
    // The pane state is passed by value, so a traverser keeps the state from the moment it was
    // created.
    return std::make_unique<QMXKeyboardFocusTraverser> (*this, mControls, mAdvancedPaneOpen);
}

bool QMXAudioProcessorEditor::isInterestedInFileDrag (const StringArray& files)
{
    if (files.size() != 1)
        return false;
    // The lock spans both the null check and the call, so code holding the same mutex cannot swap
    // the sketch between them.
    const std::lock_guard<std::recursive_mutex> lock (mSketchHost.mMutex);
    return mSketchHost.mSketch != nullptr && mSketchHost.mSketch->isInterestedInFileDrag (files);
}

void QMXAudioProcessorEditor::filesDropped (const StringArray& files, int x, int y)
{
    if (! files.isEmpty())
        mSketchHost.applySketchEdits (files, x, y);
}

void QMXAudioProcessorEditor::toggleMidiLearn()
{
    mMidiLearnActive = ! mMidiLearnActive;
    const bool active = mMidiLearnActive;
    // The processor gets the new state before the editor's own visuals are updated.
    mProcessor.midiLearnActive().store (active);

    auto& animators = kyr::checkedAt (mBannerToolbar->getButtons(), midiLearnButtonId)->getPainter()->animators;
    if (active)
        animators.start (midiLearnPulse);
    else
        animators.at (midiLearnPulse).finishRequest.store (1);

    for (const auto& control : mControls)
    {
        // The flag is set ahead of the focus and cursor updates, so both run with the new state
        // already in place.
        control->midiLearnActive = active ? 1 : 0;
        updateControlClickFocus (*control);
        control->updateMouseCursor();
    }

    mSketchHost.setMidiLearnActive (active);

    if (active && mMidiLearnOverlay == nullptr)
    {
        mMidiLearnOverlay = std::make_shared<MidiLearnOverlay>();
        mMidiLearnOverlay->setBounds (0, 0, mContent.getWidth(), mContent.getHeight());
        mMidiLearnOverlay->setVisible (true);
        // addChildComponent does not change visibility, so the setVisible call above is what makes
        // the overlay appear. Its size is taken from mContent once, at this point.
        mContent.addChildComponent (*mMidiLearnOverlay);
        // Passing false raises the overlay above its siblings without taking the keyboard focus.
        mMidiLearnOverlay->toFront (false);
    }
    else if (mMidiLearnOverlay != nullptr)
    {
        // The overlay leaves its parent before this reference to it is dropped.
        mContent.removeChildComponent (mMidiLearnOverlay.get());
        mMidiLearnOverlay.reset();
    }
}

void QMXAudioProcessorEditor::midiClearMap (std::vector<std::pair<QMXAudioProcessor::MidiMessageType, int>> keys)
{
    // The keys were received by value, so removing entries from mMidiMap leaves the caller's list
    // as it was.
    QMXMidiLearnMap::clearKeys (mProcessor, mMidiMap, keys);
}
} // namespace juce
