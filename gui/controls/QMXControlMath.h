#pragma once
// QMXControlMath: the arithmetic of the parameter controls' input as plain functions over a control
// record: granularity from modifier keys, typed-entry patterns and parsing, drag and wheel values,
// stepping, tap tempo and the lock-frame outline. Nothing here touches a component or a clock.

#include "gui/controls/QMXControlRecord.h"

#include "vector/KYRChecked.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace QMXControlMath
{
// modifier bits with the mouse buttons removed
enum Modifier : int
{
    shiftKey = 1,
    ctrlKey = 2,
    altKey = 4
};

// JUCE modifier flags reduced to Shift 1, Ctrl 2 (Command counts as Ctrl), Alt 4
int modifierBits (const juce::ModifierKeys& modifiers) noexcept;

// 0 fine, 1 standard, 2 coarse; coarseSetting is the control's "Granularity" setting (1 = coarse)
int granularityForModifiers (int modifierBits, int coarseSetting) noexcept;

// --- typed entry ---------------------------------------------------------------------------------

// whether the whole candidate text matches the pattern of the entry mode (0 and 2 match nothing)
bool acceptsTypedText (int entryMode, bool suffixMode, const juce::String& candidate);

// The plain value that a committed text of entry mode 1, 3 or 4 asks for (names, note names,
// numbers with a k suffix, fractions against a tempo, ratios), mapped to a choice index when the
// record has choice values; no value when the text is rejected, also when the result is not finite.
std::optional<float> parseTypedValue (const QMXControlRecord& record, const juce::String& text, bool suffixMode,
                                      const KYRChecked<double>& tempo);

// note number 0..143 of a note name with optional sign and octave, or none
std::optional<int> noteNumberForText (const juce::String& text);

// index of the nearer neighbouring choice value (the lower on a tie); the range ends outside them
float choiceIndexForValue (const QMXControlRecord& record, float plain);

// highest value index a typed choice digit can reach: below the first trailing disabled value, or the
// parameter's maximum
int highestChoiceIndex (const QMXControlRecord& record) noexcept;

// The value of a typed choice number (counted from 1), snapped; a value the parameter does not allow
// gives way to the nearer allowed neighbour (the upper on a tie); none when nothing is allowed.
std::optional<float> choiceValueForNumber (const QMXControlRecord& record, double typedNumber,
                                           const std::function<bool (float)>& isAllowed);

// --- dragging, wheel and stepping ----------------------------------------------------------------

// the normalised value a drag by delta pixels from start asks for, clamped to 0..1 (before snapping)
float dragTarget (const QMXControlRecord& record, float start, juce::Point<float> delta) noexcept;

// nearest coarse value (the lower on a tie; the ends outside the list); the list is ascending
float nearestCoarseValue (const std::vector<float>& coarseValues, float plain) noexcept;

// the plain value that the UI sets for a normalised position at a granularity
float plainForUIValue (const QMXControlRecord& record, float normalised, int granularity) noexcept;

// the wheel's movement in pixels of the value area
struct WheelMove
{
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    bool isReversed = false;
    bool isInertial = false;
};
float wheelAmount (const WheelMove& wheel, bool invertWheel, int granularity) noexcept;

float nextValueUp (const QMXControlRecord& record, float plain, int granularity, bool wrapAround) noexcept;
float nextValueDown (const QMXControlRecord& record, float plain, int granularity, bool wrapAround) noexcept;
float offsetBySteps (const QMXControlRecord& record, float plain, int steps) noexcept;

// The value one step up (or down) from a plain value: with valueKind 1 the walk skips candidates that
// accept() refuses; without wrap-around it gives up at the end of the range, with wrap-around after
// one full cycle. None when no candidate was taken.
std::optional<float> stepSearch (const QMXControlRecord& record, float from, int granularity, bool up, bool wrapAround,
                                 const std::function<bool (float candidate)>& accept);

// --- tap tempo -------------------------------------------------------------------------------------

struct TapState
{
    double maxInterval = 5.0;
    std::uint8_t active = 0;
    double smoothedInterval = 0.0;
    std::uint8_t smoothing = 0;
    double firstTap = 0.0;
    double lastTap = 0.0;
    std::int32_t source = 0;

    void reset() noexcept;
};

// longest tap interval in seconds that still counts, from the record's unit and tap factor
double tapMaxInterval (const QMXControlRecord& record) noexcept;

// registers a tap at timeMs from a source; the plain value to set when this tap completes an interval
std::optional<float> registerTap (TapState& state, const QMXControlRecord& record, int source, double timeMs) noexcept;

// --- lock frame --------------------------------------------------------------------------------------

// The open polylines of the lock frame in the control's coordinates: ticks along the four edges and
// nested corner angles, inside a margin of 3..6 pixels taken from the value area.
std::vector<std::vector<juce::Point<float>>> lockFramePolylines (float width, float height, const QMXRect4& valueArea);
// the margin the frame uses
float lockFrameMargin (float width, float height, const QMXRect4& valueArea) noexcept;
} // namespace QMXControlMath
