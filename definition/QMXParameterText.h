#pragma once
// Parameter value texts: the plain value and unit texts that hosts, controls, tooltips and the
// preset browser show, the parse of typed text back into a value, and the availability test.
// Everything follows the parameter's record; numbers are formatted and parsed independently of
// the process locale.

#include "definition/QMXParameterInfo.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <unordered_set>
#include <vector>

struct QMXParameterText
{
    juce::String text;
    bool isNamedValue = false; // the text came from one of the record's named values
};

// The text of plain value b. preferLabel shows a one-entry choice list's label instead of
// "On"/"Off"; forHost selects the host's form of a zero. An index above 61, or a choice position
// past the end of its list, throws std::out_of_range.
QMXParameterText parameterValueToText (unsigned index, float b, bool preferLabel, int languageIndex, bool forHost);
QMXParameterText parameterValueToText (const QMXParameterInfo& info, float b, bool preferLabel, int languageIndex, bool forHost);

// The unit shown beside the value text ("dB", "kHz", "°", ...), or an empty string.
juce::String parameterUnitLabel (unsigned index, float x, bool forHost);
juce::String parameterUnitLabel (const QMXParameterInfo& info, float x, bool forHost);

// The texts and the parse of the host-visible parameter with index `index`.
namespace QMXValueText
{
// The host's text of normalised value v: snapped value, unit, and a disabled value in
// parentheses. The length argument is ignored: texts are never truncated.
juce::String getText (unsigned index, float v, int maximumLength);

// Value and unit of plain value x, separated by a blank (also when the unit is empty).
juce::String getTextWithUnit (unsigned index, float x);

// The normalised value of a text: the value whose own text it is (ignoring case and surrounding
// blanks), else the number that leads it (trailing text such as a unit is ignored, no number reads as
// 0), limited to 0..1; a text that maps to no number at all gives 0.
float getValueForText (unsigned index, const juce::String& text);

// The normalised value that reads as text: a named value of the parameter, or any value of a discrete
// parameter by its host text or its bare value text. Case and surrounding blanks do not matter.
std::optional<float> valueOfOwnText (unsigned index, const juce::String& text);

// Whether plain value x may be selected: inside the range, not a disabled choice, not excluded
// by the current channel configuration (exact float match). Allocates nothing.
bool isValueAvailable (unsigned index, float x, const std::vector<bool>& disabledValues,
                       const std::unordered_set<float>& excludedValues) noexcept;

// As above with the record's disabled values and no excluded values.
bool isValueAvailable (unsigned index, float x);
} // namespace QMXValueText
