// Mouse, wheel, keyboard, focus and tap input of the parameter controls.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/core/QMXComponentUtils.h"

#include <cmath>

namespace juce
{
namespace
{
constexpr int hqModeIndex = 44;
using QMXControlMath::altKey;
using QMXControlMath::shiftKey;

int bitsOf (const MouseEvent& e)
{
    return QMXControlMath::modifierBits (e.mods);
}
} // namespace

// The granularity setting decides what a bare step and a Shift step mean; Ctrl alone gives 0 under
// either setting.
int QMXControl::granularityFor (int bits) const noexcept
{
    return QMXControlMath::granularityForModifiers (bits, granularity);
}

void QMXControl::mouseDown (const MouseEvent& event)
{
    handleMouseDown (event);
}

// Returns true when the press is used up here (right button, a handled double-click, MIDI learn)
// and false when a drag may follow. Only the false path sets pressed, and both updateDragAnchor
// and mouseUp do nothing useful without it.
bool QMXControl::handleMouseDown (const MouseEvent& e)
{
    // Kept because mouseUp passes this time to tap, so tap intervals run from press to press and
    // do not depend on how long the button is held.
    mouseDownTime = static_cast<double> (e.eventTime.toMilliseconds());
    setHovered (false);
    hide();

    // With tapOnClick set, two quick clicks have to count as two taps, so the double-click reset
    // is off and the second click falls through to a normal press.
    const bool resetAllowed = record.valueKind == 0 && options.tapOnClick == 0;

    if (e.mods.isRightButtonDown())
    {
        // The parent gets the event in its own coordinates. The test stops events that began in
        // another component from being passed on from here.
        if (e.originalComponent == this)
            if (auto* parent = getParentComponent())
                parent->mouseDown (e.getEventRelativeTo (parent));
        return true;
    }

    if (e.getNumberOfClicks() == 2)
    {
        // Key entry comes before reset: a control with keyEntryMode 1 uses the double-click to
        // take focus for typing and leaves its value alone.
        if (keyEntryMode == 1)
        {
            if (! (midiLearnActive != 0 && index == hqModeIndex))
                grabKeyboardFocus();
            return true;
        }
        if (resetAllowed)
        {
            if (midiLearnActive == 0)
            {
                beginGesture (QMXAudioParameter::mouseGesture);
                parameter->setValueNotifyingHost (normaliseParameterValue (index, parameterDefaultValue (index)));
                endGesture (QMXAudioParameter::mouseGesture);
            }
            return true;
        }
    }

    // During MIDI learn a click at most takes the focus; it returns before a gesture opens or
    // pressed is set, so it starts no drag.
    if (midiLearnActive != 0)
    {
        if (index != hqModeIndex)
            grabKeyboardFocus();
        return true;
    }

    if (keyEntryMode == 1 && ! hasKeyboardFocus (true))
        QMXComponentUtils::focusEditor (this);

    // a press that was never released (a lost mouse-up) must not leave its gesture open
    if (pressed != 0 && options.gestureOnPress != 0)
        endGesture (QMXAudioParameter::mouseGesture);
    if (options.gestureOnPress != 0)
        beginGesture (QMXAudioParameter::mouseGesture);

    pressed = 1;
    dragStarted = 0;
    // Only the modifiers are noted here. The anchor itself is taken by the first drag event, in
    // updateDragAnchor.
    pressModifiers = bitsOf (e);
    return false;
}

// Returns true when the click was taken as a reset or a sign flip. A bipolar control needs exactly
// Alt for reset, because Shift+Alt means flip there; the others reset on Alt together with
// whatever else is held.
bool QMXControl::handleResetClick (const MouseEvent& e)
{
    const int m = bitsOf (e);
    bool reset = false;
    bool flip = false;
    if (bipolar)
    {
        reset = m == altKey;
        flip = m == (shiftKey | altKey);
    }
    else
    {
        reset = (m & altKey) != 0;
    }
    if (! reset && ! flip)
        return false;

    float normalised = normaliseParameterValue (index, parameterDefaultValue (index));
    if (flip)
    {
        // The flip mirrors the plain value about zero and snaps it before normalising, so 12
        // becomes -12 where the range allows it.
        const float plain = currentPlainValue();
        normalised = normaliseParameterValue (index, snapParameterValue (index, -plain));
    }

    // If the press already opened a gesture, the change joins it and mouseUp closes it; otherwise
    // the change needs a begin and end of its own.
    const bool ownGesture = ! (options.gestureOnPress != 0 && pressed != 0);
    if (ownGesture)
        beginGesture (QMXAudioParameter::mouseGesture);
    parameter->setValueNotifyingHost (normalised);
    if (ownGesture)
        endGesture (QMXAudioParameter::mouseGesture);
    return true;
}

// Returns true when the event only sets an anchor or is to be ignored, and false when the caller
// may work out a value from the distance to the anchor. A change of modifiers during the drag
// takes a new anchor at the current position and value, so switching to another granularity does
// not make the value jump by the distance already travelled.
bool QMXControl::updateDragAnchor (const MouseEvent& e, Point<float> anchorPoint)
{
    const int m = bitsOf (e);
    // Alt alone belongs to handleResetClick, so moving the mouse with it held must not drag the
    // value that was just reset.
    if (pressed == 0 || m == altKey || ! e.mouseWasDraggedSinceMouseDown())
        return true;

    // a press that a reset click took set no anchor: the first drag anchors instead of reading it
    if (pressModifiers.isValid() && m == pressModifiers.get() && anchorValid != 0 && anchorValue.isValid())
    {
        dragStarted = 1;
        return false;
    }

    dragStarted = 1;
    pressModifiers = m;
    // Only the coordinate along the drag axis is kept, cut to a whole number; the other is set to
    // 0.
    if (record.horizontalDrag == 1)
    {
        anchorX = static_cast<int> (anchorPoint.x);
        anchorY = 0;
    }
    else
    {
        anchorX = 0;
        anchorY = static_cast<int> (anchorPoint.y);
    }
    anchorValid = 1;
    anchorValue = parameter->getValue();
    return true;
}

float QMXControl::valueFromDrag (float startValue, Point<float> delta, int g)
{
    return setNormalisedValueFromUI (QMXControlMath::dragTarget (record, startValue, delta), g);
}

// Goes from normalised to plain, snaps there, and normalises again. The return value is what was
// really set, which lets mouseWheelMove see that a small move ended on the old value.
float QMXControl::setNormalisedValueFromUI (float x, int g)
{
    const float plain = QMXControlMath::plainForUIValue (record, x, g);
    const float normalised = normaliseParameterValue (index, plain);
    parameter->setValueNotifyingHost (normalised);
    return normalised;
}

void QMXControl::mouseUp (const MouseEvent& e)
{
    if (pressed == 0)
        return;
    // This must come before pressed and the gesture are cleared. Alt clicks are left out because
    // they reset the value, and a drag is not a tap.
    if (options.tapOnClick != 0 && tapState != nullptr && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isAltDown())
        tap (2, mouseDownTime);
    // With pressed at 0 a second mouseUp returns at the top and cannot end the gesture twice. The
    // anchor is dropped so that the next press cannot measure from it.
    pressed = 0;
    dragStarted = 0;
    anchorValid = 0;
    anchorValue = {};
    pressModifiers = {};
    if (options.gestureOnPress != 0)
        endGesture (QMXAudioParameter::mouseGesture);
}

void QMXControl::mouseMove (const MouseEvent& e)
{
    if (hitTestValueArea (e.position) && tooltipsEnabled == 1)
        show();
    else
        hide();
}

void QMXControl::setHoverMarker (bool hovered)
{
    if (painter->dataMover.getStaged().hoverMarkers != 1)
        return;
    {
        // The inner braces end the writer's lifetime before the animator is started.
        auto w = painter->dataMover.write();
        w->hovered = hovered ? 1 : 0;
    }
    painter->animators.start (Painter::hoverMarkers);
    needsRepaint.store (1);
}

void QMXControl::mouseEnter (const MouseEvent&)
{
    setHoverMarker (true);
    setHovered (true);
}

void QMXControl::mouseExit (const MouseEvent&)
{
    setHoverMarker (false);
    hide();
    setHovered (false);
}

void QMXControl::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    if (scrollEnabled != 1 || midiLearnActive != 0)
        return;
    if (! hasKeyboardFocus (false) && getMouseClickGrabsKeyboardFocus())
        grabKeyboardFocus();

    const double time = static_cast<double> (e.eventTime.toMilliseconds());
    const double dt = time - lastWheelTime;
    // Events with the timestamp of the last one handled are dropped, and a drag in progress takes
    // priority over the wheel.
    if (dt == 0.0 || pressed != 0)
        return;
    lastWheelTime = time;

    const int bits = bitsOf (e);
    const int g = granularityFor (bits);
    const float amount = QMXControlMath::wheelAmount ({ wheel.deltaX, wheel.deltaY, wheel.isReversed, wheel.isInertial },
                                                     options.invertWheel != 0, g);
    if (amount == 0.0f)
        return;

    beginGesture (QMXAudioParameter::mouseGesture);
    const float start = parameter->getValue();
    // The amount is given on both axes with opposite signs because dragTarget adds x but subtracts
    // y, so either drag direction reacts alike. An amount of 4.27 over a value area 100 long moves
    // the position by about 0.043. Long choice lists skip this and are only stepped.
    const float result = record.controlKind == QMXControlKind::longChoiceList ? start : valueFromDrag (start, { amount, -amount }, g);
    // An unchanged value means the move was too small to reach the next grid value, or that a
    // range end was reached, so one whole step is tried instead. Long choice lists always come
    // here, and the 150 ms pause keeps a fast wheel from racing through the entries.
    if (result == start && (record.controlKind != QMXControlKind::longChoiceList || time - lastWheelStepTime > 150.0))
    {
        if (amount > 0.0f)
            stepUp (&bits);
        else
            stepDown (&bits);
        lastWheelStepTime = time;
    }
    endGesture (QMXAudioParameter::mouseGesture);
}

void QMXControl::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        focusTime = static_cast<double> (Time::currentTimeMillis());
    clearHeldKeys();
    needsRepaint.store (1);
}

void QMXControl::focusLost (FocusChangeType)
{
    if (tapState != nullptr)
    {
        // A later tap must start a new series instead of measuring the time spent without focus.
        tapState->reset();
    }
    cancelTypedEntry();
    clearHeldKeys();
    // The key-up of a held arrow may go to another component once focus is gone, so gestures still
    // open are ended here. The loop relies on endGesture lowering the count.
    while (openGestures (QMXAudioParameter::keyboardGesture) > 0)
        endGesture (QMXAudioParameter::keyboardGesture);
    needsRepaint.store (1);
}

void QMXControl::moveFocusToSibling (bool forward)
{
    // JUCE asks the traverser of the enclosing focus container (the editor's focus rows), so Tab follows
    // the Tab order across panels rather than the order in which this control's panel holds its children
    moveKeyboardFocusToSibling (forward);
}

bool QMXControl::isHandlerFor (Component* component)
{
    return keysBlocked == 0 && component == this;
}

bool QMXControl::handleKeyDown (QMXKeyEvent& event)
{
    return hasKeyboardFocus (true) && handleFocusedKey (event);
}

// Returns true when the key is used up. Escape and the arrows drop typed text, while Return and
// Tab commit it first. Return in keyEntryMode 1 also gives up the focus and counts as used even if
// nothing was committed.
bool QMXControl::handleFocusedKey (const QMXKeyEvent& event)
{
    const auto& key = event.key;
    const int code = key.getKeyCode();
    if (code == KeyPress::escapeKey)
    {
        cancelTypedEntry();
        QMXComponentUtils::focusEditor (this);
        return true;
    }
    if (code == KeyPress::leftKey || code == KeyPress::rightKey || code == KeyPress::upKey || code == KeyPress::downKey)
    {
        cancelTypedEntry();
        handleArrowKey (event);
        return true;
    }
    if (code == KeyPress::returnKey)
    {
        const bool committed = commitTypedValue();
        if (keyEntryMode == 1)
        {
            QMXComponentUtils::focusEditor (this);
            return true;
        }
        return committed;
    }
    if (code == KeyPress::tabKey)
    {
        commitTypedValue();
        clearHeldKeys();
        moveFocusToSibling (! key.getModifiers().isShiftDown());
        return true;
    }
    if (code == KeyPress::backspaceKey)
    {
        // With nothing to delete, or in entry modes 0 and 2, Backspace is reported as unused so
        // that it can be handled elsewhere.
        if (options.entryMode == 0 || options.entryMode == 2 || typedText.text.isEmpty())
            return false;
        typedText.setText (typedText.text.dropLastCharacters (1));
        caretPhase.store (0.0f);
        painter->needsRepaint.store (1);
        textDirty.store (1);
        needsRepaint.store (1);
        return true;
    }
    return handleTypedCharacter (key.getTextCharacter());
}

bool QMXControl::handleKeyUp (QMXKeyEvent& event)
{
    const int code = event.key.getKeyCode();
    const bool arrow = code == KeyPress::leftKey || code == KeyPress::rightKey || code == KeyPress::upKey || code == KeyPress::downKey;
    // The count is checked because focusLost may have closed the gesture before the key came up.
    if (arrow && openGestures (QMXAudioParameter::keyboardGesture) > 0)
        endGesture (QMXAudioParameter::keyboardGesture);
    return arrow;
}

void QMXControl::handleArrowKey (const QMXKeyEvent& event)
{
    // a held arrow opens one gesture; its repeats step inside it
    if (event.isRepeat == 0 && openGestures (QMXAudioParameter::keyboardGesture) == 0)
        beginGesture (QMXAudioParameter::keyboardGesture);
    const int bits = QMXControlMath::modifierBits (event.key.getModifiers());
    const int code = event.key.getKeyCode();
    if (code == KeyPress::leftKey || code == KeyPress::downKey)
        stepDown (&bits);
    else
        stepUp (&bits);
}

namespace
{
// Shared by both step directions. It opens no gesture itself; the arrow keys and the wheel have
// opened one before they call. Null modifiers count as none held.
void step (QMXControl& control, const int* modifiers, bool up)
{
    control.cancelTypedEntry();
    const int g = control.granularityFor (modifiers != nullptr ? *modifiers : 0);
    const float from = control.currentPlainValue();
    auto& parameter = control.getParameter();
    // On discrete parameters the search passes over values that are unavailable or refused: from 3
    // with 4 unavailable, a step up can land on 5. Without a result the value stays as it is.
    const auto candidate = QMXControlMath::stepSearch (control.record, from, g, up, control.options.wrapAround != 0,
                                                       [&] (float c) { return parameter.isValueAvailable (c) && control.acceptsStep (from, c, g); });
    if (! candidate)
        return;
    const unsigned index = control.getIndex();
    // The step size was settled in the search. Granularity 0 only puts the result on the finest
    // grid, so a coarse candidate is not rounded to a different coarse value.
    parameter.setValueNotifyingHost (normaliseParameterValue (index, snapParameterValue (index, *candidate, 0)));
}
} // namespace

void QMXControl::stepUp (const int* modifiers)
{
    step (*this, modifiers, true);
}

void QMXControl::stepDown (const int* modifiers)
{
    step (*this, modifiers, false);
}

float QMXControl::nextValueUp (float plain, int g)
{
    return QMXControlMath::nextValueUp (record, plain, g, options.wrapAround != 0);
}

float QMXControl::nextValueDown (float plain, int g)
{
    return QMXControlMath::nextValueDown (record, plain, g, options.wrapAround != 0);
}

float QMXControl::offsetBySteps (float plain, int steps)
{
    return QMXControlMath::offsetBySteps (record, plain, steps);
}

// The first tap of a series, or one after too long a pause, gives no value and so neither a flash
// nor a change. Later taps set the value registerTap derives from the interval.
void QMXControl::tap (int source, double timeMs)
{
    if (tapState == nullptr)
        return;
    const auto plain = QMXControlMath::registerTap (*tapState, record, source, timeMs);
    if (! plain)
        return;
    painter->animators.start (Painter::tapFlash);
    // The keyboard kind is used even for clicks, so this gesture is counted apart from the mouse
    // gesture that mouseUp may still have open.
    setValueInGesture (*plain, QMXAudioParameter::keyboardGesture, true);
}
} // namespace juce
