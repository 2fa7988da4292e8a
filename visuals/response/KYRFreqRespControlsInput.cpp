// Mouse and key handling of KYRFreqRespControls (message thread).

#include "visuals/response/KYRFreqRespControls.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/controls/QMXControlMath.h"
#include "visuals/response/KYRFreqRespAxis.h"

#include <cmath>

namespace
{
constexpr unsigned frequencySlot = QMXBandInfo::frequencyLink;
constexpr unsigned resonanceSlot = QMXBandInfo::resonanceLink;
constexpr std::uint32_t shiftFlag = juce::ModifierKeys::shiftModifier;
constexpr std::uint32_t ctrlFlag = juce::ModifierKeys::ctrlModifier;
constexpr std::uint32_t altFlag = juce::ModifierKeys::altModifier;
// Masked out of stored modifiers, so that only keyboard modifiers remain.
constexpr std::uint32_t buttonFlags = juce::ModifierKeys::allMouseButtonModifiers;

float normalisedDefault (unsigned parameter) noexcept
{
    return normaliseParameterValue (parameter, parameterDefaultValue (parameter));
}

// Wraps a plain key press for controls that expect a QMXKeyEvent. The press and event times are
// equal, and no originator is set.
QMXKeyEvent keyEventFor (const juce::KeyPress& key)
{
    QMXKeyEvent event;
    event.key = key;
    event.eventTimeMs = event.pressTimeMs = juce::Time::currentTimeMillis();
    return event;
}

bool isHorizontalArrow (int code) noexcept
{
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
}

bool isVerticalArrow (int code) noexcept
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// drag values, all from the values at press

float KYRFreqRespControls::normalisedAtPress (unsigned parameter) const
{
    // Holds the values taken at the last press, or the defaults before any press. Throws
    // std::out_of_range for a parameter outside the bands.
    return mValuesAtPress.at (parameter);
}

// Converts the press value to x, adds the whole offset since the press and converts back. Starting
// from the press value instead of the current one keeps rounding from adding up over a long drag.
float KYRFreqRespControls::frequencyForDrag (unsigned band, float dx) const
{
    const unsigned p = mFilterBands.mBands.at (band).slotParameter (frequencySlot).get();
    const float f0 = snapParameterValue (p, denormaliseParameterValue (p, normalisedAtPress (p)));
    const float x0 = KYRFreqRespAxis::xForFrequency (f0, mFrequencyRange, width());
    return normaliseParameterValue (p, KYRFreqRespAxis::frequencyForX (x0 + dx, mFrequencyRange, width()));
}

float KYRFreqRespControls::resonanceForDrag (unsigned band, float dy) const
{
    const unsigned p = mFilterBands.mBands.at (band).slotParameter (resonanceSlot).get();
    const float range = mDecibelRange.load(), h = height();
    const float r0 = snapParameterValue (p, denormaliseParameterValue (p, normalisedAtPress (p)));
    const float y0 = KYRFreqRespAxis::yForLevel (r0, range, h);
    // y grows downwards, so dragging down (positive dy) lowers the level. The result is not yet
    // held to the display's range; limitResonances does that.
    return normaliseParameterValue (p, KYRFreqRespAxis::levelForY (y0 + dy, range, h));
}

// Maps the normalised slope onto -m..+m, moves it along the decibel axis and maps it back. With m
// = 24, a press value of 0.75 becomes level 12; a drag that brings it to 6 gives (6 + 24) / 48 =
// 0.625. A slope thus moves at the same rate per pixel as a resonance.
float KYRFreqRespControls::slopeForDrag (unsigned band, float dy, unsigned slot) const
{
    const auto& b = mFilterBands.mBands.at (band);
    const float m = parameterMaximum (b.slotParameter (resonanceSlot).get());
    const float q0 = normalisedAtPress (b.slotParameter (slot).get());
    const float range = mDecibelRange.load(), h = height();
    // the slope moves over the resonance's span as if it were a level on the display's axis
    const float ya = KYRFreqRespAxis::yForLevel (q0 * 2.0f * m - m, range, h);
    const float level = KYRFreqRespAxis::levelForY (ya + dy, range, h);
    return (level + m) / (2.0f * m);
}

// ---------------------------------------------------------------------------------------------------
// mouse

void KYRFreqRespControls::takeFocus (juce::QMXSketchControl* control, const juce::MouseEvent& event)
{
    // The check for existing focus matters because drags call this for each event; without it the
    // request would repeat all the way through.
    if (control != nullptr && control->pressTakesFocus (event) && ! control->hasKeyboardFocus (false) && mTakeFocus)
        mTakeFocus (*control);
}

// Turns one pointer event into edits. Kind 2 starts a gesture and picks its target, kinds 3 and 1
// end it, kind 4 updates the hover state and kind 5 the modifiers; other kinds go straight to the
// edit code. False means the event was not taken.
bool KYRFreqRespControls::mouseEvent (int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits)
{
    const float px = event.position.x, py = event.position.y;
    const float w = width();
    // The caller's list may already hold entries; only those added from here on are limited at the
    // end.
    const std::size_t firstEdit = edits.size();

    if (kind == 2)
    {
        const auto& mods = event.mods;
        // A plain right press leaves before any state changes, so the previous mark and press data
        // stay.
        if (mods.isRightButtonDown() && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
            return false;
        // The control under the pointer can differ from the handle found below, so it is kept
        // apart for the focus decisions.
        const auto* source = dynamic_cast<const juce::QMXSketchControl*> (event.originalComponent);
        mPressedControl = source != nullptr ? static_cast<std::int32_t> (source->getIndex()) : -1;
        // the host moves only the position into element coordinates, so the press is read from it
        mPressX = px;
        mPressY = py;
        // Edits use this copy of the modifiers and not those of later events; kind 5 is what
        // updates it during a gesture.
        mPressModifiers = static_cast<std::uint32_t> (mods.getRawFlags()) & ~buttonFlags;
        mDragAxis = 0;
        // All band values are captured, not just the pressed one, because the bar and the Alt+Ctrl
        // drags change several parameters from one press.
        for (auto& [index, value] : mPlainValues)
            mValuesAtPress[index] = normaliseParameterValue (index, value.load());

        mActiveId = -1;
        mDragging = 0;
        const auto bandCount = static_cast<unsigned> (mFilterBands.mBands.size());
        // The loop stops at the first hit, so where handles of two bands overlap the earlier band
        // gets the press; within a band the main circle is tested before the slopes.
        for (unsigned b = 0; b < bandCount && mActiveId < 0; ++b)
        {
            const auto& band = mFilterBands.mBands[b];
            if (hitsHandle (b, frequencySlot, px, py))
            {
                const auto frequency = band.slotParameter (frequencySlot);
                // A band at a fixed frequency is represented by its resonance, so mActiveId still
                // names a real parameter.
                mActiveId = static_cast<std::int32_t> (frequency ? frequency.get() : band.slotParameter (resonanceSlot).get());
            }
            else if (hitsHandle (b, QMXBandInfo::lowSlopeLink, px, py))
                mActiveId = static_cast<std::int32_t> (band.slotParameter (QMXBandInfo::lowSlopeLink).get());
            else if (hitsHandle (b, QMXBandInfo::highSlopeLink, px, py))
                mActiveId = static_cast<std::int32_t> (band.slotParameter (QMXBandInfo::highSlopeLink).get());
        }
        // The bar is tried only after the handles, which may lie over it, and only with two bands,
        // since barBounds throws with fewer.
        if (mActiveId < 0 && bandCount >= 2)
        {
            const auto bar = barBounds();
            if (px >= bar.getX() && px < bar.getRight() && py >= bar.getY() && py < bar.getBottom())
                mActiveId = static_cast<std::int32_t> (mBarId);
        }
        if (mActiveId < 0)
        {
            // The strip comes last, so a handle reaching into it wins. Stepping goes through the
            // scale's own control and returns early; mActiveId stays -1, so dragging on from here
            // produces no edits.
            if (px >= w - scaleStripWidth)
            {
                mMarkedId.store (static_cast<std::int32_t> (mScaleParameter));
                if (auto* scale = controlFor (mScaleParameter))
                {
                    const int bits = QMXControlMath::modifierBits (mods);
                    scale->stepUp (&bits);
                }
                mDragging = 1;
                return true;
            }
            mHoveringScale.store (0);
            mDragging = 0;
            return false;
        }
        mDragging = 1;
        // With mDoubleClickEntry set, a single press keeps the mark only if this target already
        // has it: mark 7 and target 7 stay 7, while mark 3 and target 7 give -1. A multiple click,
        // or mDoubleClickEntry at 0, marks the target directly.
        if (event.getNumberOfClicks() < 2 && mDoubleClickEntry != 0)
            mMarkedId.store (mMarkedId.load() == mActiveId ? mActiveId : -1);
        else
            mMarkedId.store (mActiveId);
    }
    else if (kind == 5)
    {
        // Control continues to the edit code below, so the current position is evaluated again at
        // once with the new modifiers.
        mPressModifiers = static_cast<std::uint32_t> (event.mods.getRawFlags()) & ~buttonFlags;
    }
    else if (kind == 4)
    {
        mHoveringScale.store (px >= w - scaleStripWidth ? 1 : 0);
    }

    // This has to run before the block below clears mPressedControl.
    if (kind == 3 && mPressedControl >= 0)
        takeFocus (controlFor (static_cast<unsigned> (mPressedControl)), event);
    // Clearing mActiveId here also keeps the code below from adding edits for the closing event.
    if (kind == 3 || kind == 1)
    {
        mPressX = mPressY = 0.0f;
        mDragging = 0;
        mActiveId = -1;
        mPressedControl = -1;
        mHoveringScale.store (0);
        mPressModifiers = 0;
        mDragAxis = 0;
    }

    // Offsets are measured from the press, not from the previous event, so each edit is complete
    // in itself and a skipped event loses nothing.
    const float dx = px - mPressX, dy = py - mPressY;
    if (mDragging != 0 && mDragAxis == 0)
    {
        // The axis is fixed once one direction leads by more than half a unit, and then holds
        // until the gesture ends. Offsets of 3 and 2 lead by 1 and choose horizontal; 1 and -1.25
        // lead by -0.25 and leave it open.
        const float lead = std::abs (dx) - std::abs (dy);
        if (lead > 0.5f)
            mDragAxis = 1;
        else if (lead < -0.5f)
            mDragAxis = 2;
    }

    if (mActiveId == static_cast<std::int32_t> (mBarId))
    {
        // With Alt held the gesture counts as handled, and the defaults it sets skip the limit
        // step.
        if (! appendBarEdits (event, kind, dx, edits))
            return true;
    }
    else if (mActiveId >= 0)
    {
        appendHandleEdits (event, kind, dx, dy, edits);
    }
    limitResonances (edits, firstEdit);
    return true;
}

// With Alt the press resets the bands: Shift spares the frequencies and Ctrl adds the slopes.
// Later events of that gesture add nothing.
bool KYRFreqRespControls::appendBarEdits (const juce::MouseEvent&, int kind, float dx, std::vector<ParameterEdit>& edits)
{
    const auto mods = mPressModifiers;
    if ((mods & altFlag) != 0)
    {
        if (kind != 2)
            return false;
        for (const auto& band : mFilterBands.mBands)
        {
            if (const auto f = band.slotParameter (frequencySlot); f && (mods & shiftFlag) == 0)
                edits.push_back ({ f.get(), normalisedDefault (f.get()) });
            const unsigned r = band.slotParameter (resonanceSlot).get();
            edits.push_back ({ r, normalisedDefault (r) });
            if ((mods & ctrlFlag) != 0)
                for (const unsigned slot : { unsigned (QMXBandInfo::lowSlopeLink), unsigned (QMXBandInfo::highSlopeLink) })
                    if (const auto s = band.slotParameter (slot))
                        edits.push_back ({ s.get(), normalisedDefault (s.get()) });
        }
        return false;
    }
    const float w = width();
    for (const auto& band : mFilterBands.mBands)
        if (const auto f = band.slotParameter (frequencySlot))
            edits.push_back ({ f.get(), normalisedAtPress (f.get()) + dx / w });
    return true;
}

// The slope squares are dealt with first and return. For the main handle, Alt+Ctrl adds slope
// edits and then carries on to the ordinary ones, while a reset ends the call.
void KYRFreqRespControls::appendHandleEdits (const juce::MouseEvent& event, int kind, float dx, float dy,
                                             std::vector<ParameterEdit>& edits)
{
    const auto active = static_cast<unsigned> (mActiveId);
    const int bandIndex = bandIndexForParameter (active);
    if (bandIndex < 0)
        return;
    const auto b = static_cast<unsigned> (bandIndex);
    const auto& band = mFilterBands.mBands[b];
    const unsigned slot = slotOf (b, active);
    const auto mods = mPressModifiers;
    const bool alt = (mods & altFlag) != 0, ctrl = (mods & ctrlFlag) != 0, shift = (mods & shiftFlag) != 0;
    const bool altCtrl = alt && ctrl;
    // Ctrl alone slows the drag to a fifth: 50 pixels count as 10. Combined with Shift or Alt it
    // has other uses and the speed stays normal.
    const float fine = (mods & (shiftFlag | ctrlFlag | altFlag)) == ctrlFlag ? 0.2f : 1.0f;
    dx *= fine;
    dy *= fine;
    // Alt without Ctrl resets, and so does a double click while mDoubleClickEntry is 0. Alt+Ctrl
    // is tested before this flag in both branches, so it stays a drag even on a double click.
    const bool reset = (alt && ! ctrl) || (event.getNumberOfClicks() >= 2 && mDoubleClickEntry == 0);
    const unsigned resonance = band.slotParameter (resonanceSlot).get();
    const auto frequency = band.slotParameter (frequencySlot);

    if (slot == QMXBandInfo::lowSlopeLink || slot == QMXBandInfo::highSlopeLink)
    {
        if (altCtrl)
        {
            // The resonance moves against the drag while the slope follows it, the mirror image of
            // Alt+Ctrl on the main handle.
            edits.push_back ({ resonance, resonanceForDrag (b, -dy) });
            edits.push_back ({ active, slopeForDrag (b, dy, slot) });
        }
        else if (reset)
        {
            // Only the press resets; the drag events that follow would otherwise send the defaults
            // again.
            if (kind == 2)
            {
                edits.push_back ({ active, normalisedDefault (active) });
                // Since Alt+Ctrl was taken above, Ctrl can be set here only on a double click,
                // which then resets the resonance too.
                if (ctrl)
                    edits.push_back ({ resonance, normalisedDefault (resonance) });
            }
        }
        else
        {
            edits.push_back ({ active, slopeForDrag (b, dy, slot) });
        }
        return;
    }

    // Slopes get -dy while the handle itself moves with dy further down, so they turn against the
    // movement of the band.
    if (altCtrl)
    {
        for (const unsigned t : { unsigned (QMXBandInfo::lowSlopeLink), unsigned (QMXBandInfo::highSlopeLink) })
            if (band.slotParameter (t))
                edits.push_back ({ band.slotParameter (t).get(), slopeForDrag (b, -dy, t) });
    }
    else if (reset)
    {
        if (kind == 2)
        {
            edits.push_back ({ resonance, normalisedDefault (resonance) });
            if (frequency && ! shift)
                edits.push_back ({ frequency.get(), normalisedDefault (frequency.get()) });
        }
        return;
    }

    auto* frequencyControl = frequency ? controlFor (frequency.get()) : nullptr;
    const bool pressedFrequency = frequency && mPressedControl == static_cast<std::int32_t> (frequency.get());
    // Shift restricts the drag to one axis. Until the axis is decided nothing is edited, except
    // that Alt+Ctrl goes to the resonance at once.
    if (shift)
    {
        if (mDragAxis == 2 || altCtrl)
        {
            // When the press landed on the frequency control, focus moves to the parameter
            // actually being changed.
            if (pressedFrequency)
                takeFocus (controlFor (resonance), event);
            edits.push_back ({ resonance, resonanceForDrag (b, dy) });
        }
        else if (mDragAxis == 1 && frequency)
        {
            takeFocus (frequencyControl, event);
            edits.push_back ({ frequency.get(), frequencyForDrag (b, dx) });
        }
        return;
    }
    // An unrestricted drag edits both parameters; a band at a fixed frequency gets only the
    // resonance edit.
    if (frequency)
    {
        if (pressedFrequency)
            takeFocus (frequencyControl, event);
        edits.push_back ({ frequency.get(), frequencyForDrag (b, dx) });
    }
    edits.push_back ({ resonance, resonanceForDrag (b, dy) });
}

// Rewrites resonance edits in place and leaves frequencies and slopes alone. A range of 15 gives a
// limit of 12 and a range of 12 keeps 12, while anything from 0 to just under 6 gives 0 and pins
// the resonance at 0.
void KYRFreqRespControls::limitResonances (std::vector<ParameterEdit>& edits, std::size_t firstEdit) const
{
    // the handle stays on the scale: the largest multiple of 6 dB inside the display's range
    const float limit = 6.0f * std::floor (mDecibelRange.load() / 6.0f);
    for (std::size_t i = firstEdit; i < edits.size(); ++i)
    {
        auto& edit = edits[i];
        const int b = bandIndexForParameter (edit.parameterIndex);
        if (b < 0 || slotOf (static_cast<unsigned> (b), edit.parameterIndex) != resonanceSlot)
            continue;
        const unsigned p = edit.parameterIndex;
        // Snapping comes before the clamp, so a value that rounds upwards past the limit is still
        // brought back to it.
        const float plain = snapParameterValue (p, denormaliseParameterValue (p, edit.normalisedValue));
        edit.normalisedValue = normaliseParameterValue (p, std::clamp (plain, -limit, limit));
    }
}

// ---------------------------------------------------------------------------------------------------
// keys

bool KYRFreqRespControls::handleKeyDown (const juce::KeyPress& key)
{
    // These keys belong to the display only while the bar is marked; single handles get theirs
    // through the QMXKeyEvent overloads.
    if (mMarkedId.load() != static_cast<std::int32_t> (mBarId))
        return false;
    const int code = key.getKeyCode();
    auto event = keyEventFor (key);
    if (isHorizontalArrow (code) || isVerticalArrow (code))
    {
        // Each band's own control handles the arrow, so the two handles move together by their
        // controls' own steps.
        for (const auto& band : mFilterBands.mBands)
        {
            auto* control = isHorizontalArrow (code) ? frequencyOrResonanceControl (band)
                                                     : controlFor (band.slotParameter (resonanceSlot).get());
            if (control != nullptr)
                control->handleArrowKey (event);
        }
        return true;
    }
    // Tab goes to the first band's resonance, Shift+Tab to the second band's frequency, or its
    // resonance if that frequency is fixed. The flags must equal Shift exactly, so Shift with
    // another modifier counts as forward. The result is false even after moving focus.
    if (code == juce::KeyPress::tabKey && mFilterBands.mBands.size() == 2)
    {
        const bool back = key.getModifiers().getRawFlags() == juce::ModifierKeys::shiftModifier;
        auto* target = back ? frequencyOrResonanceControl (mFilterBands.mBands[1])
                            : controlFor (mFilterBands.mBands[0].slotParameter (resonanceSlot).get());
        if (target != nullptr && mTakeFocus)
            mTakeFocus (*target);
        return false;
    }
    return false;
}

bool KYRFreqRespControls::handleKeyUp (const juce::KeyPress& key)
{
    if (mMarkedId.load() != static_cast<std::int32_t> (mBarId))
        return false;
    const int code = key.getKeyCode();
    if (! isHorizontalArrow (code) && ! isVerticalArrow (code))
        return false;
    auto event = keyEventFor (key);
    // Chooses the same controls as the key-down code, so a control that received the arrow press
    // also gets its release.
    for (const auto& band : mFilterBands.mBands)
    {
        auto* control = isHorizontalArrow (code) ? frequencyOrResonanceControl (band)
                                                 : controlFor (band.slotParameter (resonanceSlot).get());
        if (control != nullptr)
            control->handleKeyUp (event);
    }
    return true;
}

// Lets one handle answer all four arrows although each control edits one parameter: a horizontal
// arrow on the resonance goes to the frequency, and a vertical one on the frequency goes to the
// resonance. Other keys, and arrows on slope controls, return false.
bool KYRFreqRespControls::handleKeyDown (QMXKeyEvent& event)
{
    const auto* source = dynamic_cast<const juce::QMXSketchControl*> (event.originator);
    if (source == nullptr)
        return false;
    const unsigned p = source->getIndex();
    const int b = bandIndexForParameter (p);
    if (b < 0)
        return false;
    const auto& band = mFilterBands.mBands[static_cast<std::size_t> (b)];
    const unsigned slot = slotOf (static_cast<unsigned> (b), p);
    const auto frequency = band.slotParameter (frequencySlot);
    const int code = event.key.getKeyCode();

    juce::QMXSketchControl* target = nullptr;
    if (isHorizontalArrow (code) && slot == resonanceSlot && frequency)
        target = controlFor (frequency.get());
    else if (isVerticalArrow (code) && (slot == frequencySlot || (slot == resonanceSlot && ! frequency)))
        target = controlFor (band.slotParameter (resonanceSlot).get());
    if (target == nullptr)
        return false;
    // Focus moves before the key is forwarded, so later presses start from the control that now
    // shows the change.
    if (mTakeFocus)
        mTakeFocus (*target);
    return target->handleKeyEvent (event);
}

bool KYRFreqRespControls::handleKeyUp (QMXKeyEvent&)
{
    return false;
}

// Accepts any component; handleKeyDown does the filtering, by the type and parameter of the
// originator.
bool KYRFreqRespControls::isHandlerFor (juce::Component*)
{
    return true;
}
