// How a parameter value reaches everything that shows it, the dependency tables between parameters,
// the enablement that the channel configuration and link switches decide, and the advanced pane.

#include "editor/QMXAudioProcessorEditor.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/controls/QMXControlPainter.h"

#include <algorithm>
#include <stdexcept>

namespace juce
{
namespace
{
// Checked access by parameter index, for the indices that come from the dependency tables as well
// as those from callers.
QMXControl& controlAt (const std::vector<std::shared_ptr<QMXControl>>& controls, std::size_t index)
{
    if (index >= controls.size())
        throw std::out_of_range ("invalid vector subscript");
    return *controls[index];
}

// True for the two groups that placeControl() puts directly on the pane. Controls on its pages,
// group advancedPane, answer false.
bool inAdvancedPane (const QMXParameterInfo& info)
{
    return info.panelGroup == QMXPanelGroup::settingsRow || info.panelGroup == QMXPanelGroup::pageSelector;
}
} // namespace

// Takes a normalised value and passes it to the control, the sketch, the HUD, the dependents and
// the preset state. Only the control's own update depends on a change; the rest runs on each call,
// so sending the same value again refreshes them.
void QMXAudioProcessorEditor::parameterChanged (unsigned index, float value, float secondValue)
{
    auto& control = controlAt (mControls, index);
    bool changed = false;
    if (value != control.value.load())
    {
        control.value.store (value);
        auto& painter = *control.getPainter();
        {
            // The new value is written, and the handle released, before the glide starts and the
            // repaint flags go up.
            auto data = painter.dataMover.write();
            data->value = value;
        }
        painter.animators.start (QMXControl::Painter::valueGlide);
        control.parameterValueChanged();
        painter.needsRepaint.store (1);
        control.needsRepaint.store (1);
        changed = true;
    }

    mSketchHost.setParameterValue (static_cast<int> (index), value, secondValue);

    if (mHUDControl != nullptr)
    {
        const auto& entries = mHUDControl->getDescription().entries;
        // The HUD addresses a value by its place in the description, not by parameter index. With
        // entries for parameters 12, 30 and 31, index 30 is shown at place 1. A parameter without
        // an entry is skipped.
        const auto entry = std::find_if (entries.begin(), entries.end(),
                                         [index] (const auto& e) { return e.parameterIndex == static_cast<std::int32_t> (index); });
        if (entry != entries.end())
            mHUDControl->showParameterValue (static_cast<unsigned> (entry - entries.begin()), denormaliseAndSnapParameterValue (index, value));
    }

    updateDependentVisibility (index, value);
    updateDependentControls (index, value);
    mPresetController->updateModified (index, value);

    // a changed control of the closed pane draws attention to the pane's task button
    if (changed && ! mAdvancedPaneOpen && inAdvancedPane (parameterInfo (index)))
        pulseAdvancedControlsButton();
}

// Uses the snapped real value as an index into the two lists. It does nothing unless both tables
// are filled and both cover the value.
void QMXAudioProcessorEditor::updateDependentVisibility (unsigned index, float value)
{
    const auto& info = parameterInfo (index);
    if (info.shownByValue.empty() || info.hiddenByValue.empty())
        return;
    const auto v = static_cast<unsigned> (denormaliseAndSnapParameterValue (index, value));
    if (v >= info.shownByValue.size() || v >= info.hiddenByValue.size())
        return;
    // Hiding comes before showing, so a control named in both lists for this value ends up
    // visible.
    for (const int hidden : info.hiddenByValue[v])
        controlAt (mControls, static_cast<std::size_t> (hidden)).setVisible (false);
    for (const int shown : info.shownByValue[v])
        controlAt (mControls, static_cast<std::size_t> (shown)).setVisible (true);
}

// Applies what this value switches off: other controls first, then the section switches that
// follow controls, then elements of the sketch.
void QMXAudioProcessorEditor::updateDependentControls (unsigned index, float value)
{
    const auto& info = parameterInfo (index);
    const float v = denormaliseAndSnapParameterValue (index, value);

    if (! info.inactiveParameters.empty())
    {
        // An exact float lookup, which relies on the value having been snapped. Suppose key 2
        // lists 14 and 15 while inactiveParametersAll holds 14, 15 and 16. Value 2 then flags 14
        // and 15 and clears 16, and a value without a key clears all three.
        const auto key = info.inactiveParameters.find (v);
        for (const int dependent : info.inactiveParametersAll)
        {
            const bool inactive = key != info.inactiveParameters.end()
                                  && std::find (key->second.begin(), key->second.end(), dependent) != key->second.end();
            auto& control = controlAt (mControls, static_cast<std::size_t> (dependent));
            const std::uint8_t flag = inactive ? 1 : 0;
            // Each control keeps one reason per causing parameter, so clearing this one leaves the
            // reasons set by others in place. exchange() returns the old flag, so the state is
            // recomputed only on a real change.
            if (control.inactiveReasons.at (index).exchange (flag) != flag)
                control.updateInactiveState();
        }
    }

    // Section switches mirror whether the controls they follow are themselves inactive.
    for (unsigned source = 0; source < mControls.size(); ++source)
        for (const int dependent : parameterInfo (source).inactiveParametersAll)
        {
            if (parameterInfo (static_cast<unsigned> (dependent)).sectionSwitch != 1)
                continue;
            auto& control = controlAt (mControls, static_cast<std::size_t> (dependent));
            const auto follow = control.links.find (static_cast<int> (source));
            if (follow == control.links.end())
                continue;
            const bool active = mControls[source]->inactive.load() == 0;
            if (follow->second.exchange (active) != active)
                control.updateInactiveState();
        }

    if (! info.inactiveElements.empty())
    {
        const auto key = info.inactiveElements.find (v);
        for (const int element : info.inactiveElementsAll)
        {
            const bool inactive = key != info.inactiveElements.end()
                                  && std::find (key->second.begin(), key->second.end(), element) != key->second.end();
            // The parameter index goes along as the cause. Unlike the controls above, the elements
            // are sent their state on each call, changed or not.
            mSketchHost.setParameterEnablement (element, static_cast<int> (index), inactive);
        }
    }
}

// Brings the control in line with its parameter, which accepts input only when it is both
// available and link-enabled.
void QMXAudioProcessorEditor::updateControlAcceptance (QMXControl& control)
{
    const auto& parameter = control.getParameter();
    const bool accepts = parameter.available.load() && parameter.linkEnabled.load();
    const std::uint8_t acceptsFlag = accepts ? 1 : 0;
    if (control.available.load() == acceptsFlag)
        return;
    control.available.store (acceptsFlag);
    control.setEnabled (accepts && control.lockSuppressed.load() == 0);
    const std::uint8_t inactive = accepts ? 0 : 1;
    // The slot at the control's own index holds this refusal, so control 9 uses
    // inactiveReasons[9]; updateDependentControls() fills the slots of the causing parameters.
    if (control.inactiveReasons.at (control.getIndex()).exchange (inactive) != inactive)
        control.updateInactiveState();
}

void QMXAudioProcessorEditor::updateControlEnablement()
{
    // Collects the parameters whose layoutOverrideFlag is set. The layouts are updated and the
    // surfaces invalidated only if this set differs from the last one.
    std::set<int> hidden;
    for (const auto& control : mControls)
    {
        updateControlAcceptance (*control);
        control->setVisible (control->requestedVisible);
        if (control->getParameter().layoutOverrideFlag.load())
            hidden.insert (static_cast<int> (control->getIndex()));
    }
    if (hidden == mHiddenParameters)
        return;
    mHiddenParameters = hidden;
    mMainLayout.setVisibleParameters (mHiddenParameters);
    mAdvancedLayout.setVisibleParameters (mHiddenParameters);
    mSurfacesInvalid.store (true);
}

//==============================================================================
void QMXAudioProcessorEditor::setAdvancedPaneOpen (bool open, bool immediate)
{
    // With immediate the whole switch runs even if the state already matches, which lets a caller
    // force the pane into a known state.
    if (! immediate && open == mAdvancedPaneOpen)
        return;

    mSketchHost.setAdvancedPaneOpen (open);
    // The preference is a percentage, so 150 gives a scale of 1.5.
    const float scale = static_cast<float> (mPrefs.mUIScale.mValue) * 0.01f;
    if (open)
    {
        for (const auto& control : mControls)
            if (inAdvancedPane (parameterInfo (control->getIndex())))
            {
                // parameterChanged() starts glides even while the pane is closed, so the skip flag
                // is set before the pane becomes visible.
                for (auto& animator : control->getPainter()->animators)
                    animator.skipAnimation = 1;
                control->needsRepaint.store (1);
            }
        mAdvancedPane.setVisible (true);
        if (immediate)
            showAdvancedPaneEntry (true);
        // The content takes its full design width before the window is sized; closing uses
        // closedWidth in the same order.
        mContent.setBounds (0, 0, designWidth, designHeight);
        applyWindowSize (scale, true);
        mProcessor.getPluginState().setAdvancedPaneIsOpen (true);
        mAdvancedPaneOpen = true;
        return;
    }

    if (immediate)
        showAdvancedPaneEntry (false);
    mContent.setBounds (0, 0, closedWidth, designHeight);
    applyWindowSize (scale, false);

    // Before the pane hides: JUCE would otherwise pass the focus of a hidden control to some other
    // control of the content.
    if (auto* focused = Component::getCurrentlyFocusedComponent();
        focused != nullptr && isParentOf (focused) && mAdvancedPane.isParentOf (focused))
    {
        // The editor takes the focus itself if it can; otherwise the focus is dropped, so that it
        // does not stay inside the hidden pane.
        if (getWantsKeyboardFocus() && isEnabled())
            grabKeyboardFocus();
        else
            focused->giveAwayKeyboardFocus();
    }

    mAdvancedPane.setVisible (false);
    mProcessor.getPluginState().setAdvancedPaneIsOpen (false);
    mAdvancedPaneOpen = false;
}

// Slides the pages by a transform and leaves their bounds alone, so getX() still gives the resting
// position.
void QMXAudioProcessorEditor::setAdvancedPaneOffset (float offset)
{
    for (const auto& page : mAdvancedPages)
    {
        page->setTransform (AffineTransform::translation (offset, 0.0f));
        const auto x = static_cast<float> (page->getX());
        const auto w = static_cast<float> (page->getWidth());
        // Shows a page while part of it lies between 0 and its width. With pages 300 wide at x = 0
        // and 300, an offset of -150 shows both, and -300 hides the first because its right edge
        // is exactly 0.
        page->setVisible (x + w + offset > 0.0f && x + offset < w);
    }
}

void QMXAudioProcessorEditor::startPageAnimator()
{
    mPageAnimator.mCompleting.store (0);
    mPageAnimator.running.store (1);
    mPageAnimator.finalFramePending.store (1);
    // Progress begins at 1 when animation is skipped or disabled, so the run starts at its end
    // point.
    mPageAnimator.progress.store ((mPageAnimator.skipAnimation != 0 || mPageAnimator.animationEnabled == 0) ? 1.0f : 0.0f);
}

// Carries an edit from a control to the processor. An index out of range is ignored here, whereas
// controlAt() throws.
void QMXAudioProcessorEditor::controlValueEdited (unsigned index, float value)
{
    auto& parameters = mProcessor.getParameters();
    if (index >= static_cast<unsigned> (parameters.size()))
        return;
    auto* parameter = parameters[static_cast<int> (index)];
    parameter->setValue (value);
    // setValue() does not notify the parameter's listeners by itself, so they are told separately,
    // after the value is in place.
    parameter->sendValueChangedMessageToListeners (value);
}
} // namespace juce
