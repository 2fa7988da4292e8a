#include "definition/QMXParameterText.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
juce::String fromUtf8 (const char* text) { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }

// printf with the "C" locale on the calling thread only: a host may have set a locale with a
// decimal comma for the whole process, and the texts must read the same everywhere.
juce::String formatNumber (const std::string& format, float value)
{
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));

    const locale_t previous = cLocale != nullptr ? uselocale (cLocale) : static_cast<locale_t> (nullptr);
    char buffer[400]; // a float has at most 39 integer digits; the formats ask for few decimals
    std::snprintf (buffer, sizeof (buffer), format.c_str(), static_cast<double> (value));
    if (cLocale != nullptr)
        uselocale (previous);
    return juce::String::fromUTF8 (buffer);
}

std::string fixedFormat (int decimals) { return "%0." + std::to_string (decimals) + "f"; }

// Every ".<digits>f" of a printf format with its digits replaced by `decimals`: what the regular
// expression \.(\d+)f with that replacement does, without building one per call.
std::string withPrecision (const std::string& format, int decimals)
{
    const std::string precision = "." + std::to_string (decimals) + "f";
    std::string result;
    size_t i = 0;
    while (i < format.size())
    {
        size_t end = i + 1;
        if (format[i] == '.')
            while (end < format.size() && format[end] >= '0' && format[end] <= '9')
                ++end;
        if (format[i] == '.' && end > i + 1 && end < format.size() && format[end] == 'f')
        {
            result += precision;
            i = end + 1;
        }
        else
        {
            result += format[i++];
        }
    }
    return result;
}

// The label at the position b names (truncated toward zero). NaN, infinities and positions past
// either end are all out of range rather than wrapped round into the list.
template <typename Label>
const Label& labelAt (const std::vector<Label>& labels, float b)
{
    constexpr float twoPow63 = 9223372036854775808.0f;
    if (std::fabs (b) < twoPow63)
    {
        const auto position = static_cast<int64_t> (b);
        if (position >= 0 && static_cast<uint64_t> (position) < labels.size())
            return labels[static_cast<size_t> (position)];
    }
    throw std::out_of_range ("invalid vector subscript");
}

// The first named value within 0.01 of x, or null.
const QMXNamedValue* namedValueNear (const QMXParameterInfo& info, float x)
{
    for (const auto& named : info.namedValues)
        if (static_cast<double> (std::fabs (x - named.value)) < 0.01)
            return &named;
    return nullptr;
}

bool hasText (const QMXNamedValue* named) { return named != nullptr && named->text != nullptr && named->text[0] != 0; }

bool isKiloHertzReadout (const QMXParameterInfo& info, float x)
{
    return info.displayMode == QMXDisplayMode::logFrequency && info.unitKind == QMXUnitKind::hertz && x >= 1000.0f;
}

juce::String numberText (const QMXParameterInfo& info, float b, bool forHost)
{
    const auto index = static_cast<unsigned> (info.index);
    std::string format = info.printfFormat != nullptr ? info.printfFormat : "%1.0f";
    if (! format.empty() && format.front() == '+' && b <= 0.0f)
        format.erase (0, 1); // zero and negative values carry no plus sign

    if (isKiloHertzReadout (info, b))
        return formatNumber (b < 10000.0f ? "%0.2f" : "%0.1f", b / 1000.0f);

    if (info.displayMode == QMXDisplayMode::octaveFactor)
    {
        const auto step = parameterStep (index, parameterMinimum (index));
        const auto decimals = static_cast<int> (std::round (std::max (0.0f, std::log10 (static_cast<float> (step.denominator)))));
        return formatNumber (fixedFormat (decimals), b);
    }

    const auto step = parameterStep (index, b);
    const float stepSize = static_cast<float> (step.numerator) / static_cast<float> (step.denominator);
    const auto stepDecimals = static_cast<int> (std::ceil (std::max (0.0f, -std::log10 (stepSize))));

    if (info.finerBelowTen && b != 0.0f && std::fabs (b) < 10.0f)
    {
        return formatNumber (withPrecision (format, stepDecimals), b);
    }

    if (info.unitKind == QMXUnitKind::time)
    {
        const bool seconds = b >= 1000.0f;
        return formatNumber (fixedFormat (seconds ? stepDecimals + 3 : stepDecimals), seconds ? b / 1000.0f : b);
    }

    if (info.controlStyle == QMXControlStyle::amount && ! forHost && b == 0.0f)
        return formatNumber ("%0.0f", b);

    return formatNumber (format, b);
}

// Double to float without the undefined conversion of values beyond the float range.
float toFloat (double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (value);
}

// The leading number of a typed or host text. The unit after it is ignored, except where it
// scales the number the way the readouts do: "4.00 kHz" on a frequency reads back as 4000 Hz, so
// a text the parameter produced gives its value again.
double parseValueText (const QMXParameterInfo& info, const juce::String& text)
{
    double value = text.getDoubleValue();
    const auto trimmed = text.trimStart();
    int i = 0;
    const int length = trimmed.length();
    if (i < length && (trimmed[i] == '+' || trimmed[i] == '-'))
        ++i;
    while (i < length && (juce::CharacterFunctions::isDigit (trimmed[i]) || trimmed[i] == '.'))
        ++i;
    if (i < length && (trimmed[i] == 'e' || trimmed[i] == 'E')
        && i + 1 < length && (juce::CharacterFunctions::isDigit (trimmed[i + 1]) || trimmed[i + 1] == '+' || trimmed[i + 1] == '-'))
    {
        i += 2;
        while (i < length && juce::CharacterFunctions::isDigit (trimmed[i]))
            ++i;
    }
    const auto unit = trimmed.substring (i).trimStart();
    if (info.unitKind == QMXUnitKind::hertz && (unit.startsWith ("k") || unit.startsWith ("K")))
        value *= 1000.0;
    return value;
}

bool isSetFlag (const std::vector<bool>& flags, float x)
{
    const float position = std::round (x);
    return position >= 0.0f && position < static_cast<float> (flags.size()) && flags[static_cast<size_t> (position)];
}

// The normalised value of plain value b, kept inside 0..1.
float normalisedInRange (unsigned index, float b)
{
    const float normalised = normaliseParameterValue (index, b);
    return std::isnan (normalised) ? 0.0f : std::clamp (normalised, 0.0f, 1.0f);
}
} // namespace

namespace QMXValueText
{
// A text that one of the parameter's values reads as ("On", a choice label, a named value such as
// "Off"), compared without regard to case: a host that hands back the text it was given must get that
// value, which the leading-number parse cannot give for words.
std::optional<float> valueOfOwnText (unsigned index, const juce::String& text)
{
    const auto& info = parameterInfos[index];
    const auto wanted = text.trim();
    if (wanted.isEmpty())
        return std::nullopt;

    for (const auto& named : info.namedValues)
        if (named.text != nullptr && wanted.equalsIgnoreCase (juce::String::fromUTF8 (named.text)))
            return normalisedInRange (index, named.value);

    if (info.automationKind == QMXAutomationKind::continuous || info.numberOfSteps < 2)
        return std::nullopt;
    // The values a host lists for a stepped parameter (discrete, or a choice hosts may not automate), as
    // JUCE spaces them over 0..1. Each is known by
    // its full host text and by its bare value text (without unit or the brackets of a disabled value).
    const auto steps = static_cast<int> (info.numberOfSteps);
    for (int k = 0; k < steps; ++k)
    {
        const float v = static_cast<float> (k) / static_cast<float> (steps - 1);
        const float b = denormaliseAndSnapParameterValue (index, v);
        if (wanted.equalsIgnoreCase (getText (index, v, 0))
            || wanted.equalsIgnoreCase (parameterValueToText (info, b == 0.0f ? 0.0f : b, false, 0, true).text))
            return normalisedInRange (index, b);
    }
    return std::nullopt;
}
} // namespace QMXValueText

QMXParameterText parameterValueToText (const QMXParameterInfo& info, float b, bool preferLabel, int languageIndex, bool forHost)
{
    if (b == 0.0f)
        b = 0.0f; // a negative zero reads as "0", never "-0"

    if (! info.localisedChoiceLabels.empty())
    {
        const auto found = info.localisedChoiceLabels.find (languageCodeForIndex (static_cast<unsigned> (languageIndex)));
        if (found != info.localisedChoiceLabels.end())
            return { juce::String::fromUTF8 (labelAt (found->second, b).c_str()), false };
    }

    if (info.choiceLabels.size() == 1)
    {
        if (info.controlKind == QMXControlKind::twoStateSwitch && ! preferLabel)
            return { b > 0.0f ? "On" : "Off", false };
        return { fromUtf8 (info.choiceLabels.front()), false };
    }
    if (! info.choiceLabels.empty())
        return { fromUtf8 (labelAt (info.choiceLabels, b)), false };

    if (const auto* named = namedValueNear (info, b); hasText (named))
        return { fromUtf8 (named->text), true };

    return { numberText (info, b, forHost), false };
}

QMXParameterText parameterValueToText (unsigned index, float b, bool preferLabel, int languageIndex, bool forHost)
{
    return parameterValueToText (parameterInfos[index], b, preferLabel, languageIndex, forHost);
}

juce::String parameterUnitLabel (const QMXParameterInfo& info, float x, bool forHost)
{
    if (hasText (namedValueNear (info, x)))
        return {};
    if (isKiloHertzReadout (info, x))
        return "kHz";
    if (info.unitKind == QMXUnitKind::time && x >= 1000.0f)
        return "s";
    // An amount slider's readout of two or more characters stands without its unit.
    if (! forHost && info.controlStyle == QMXControlStyle::amount
        && parameterValueToText (info, x, true, 0, false).text.length() > 1)
        return {};
    return fromUtf8 (info.unitText);
}

juce::String parameterUnitLabel (unsigned index, float x, bool forHost)
{
    return parameterUnitLabel (parameterInfos[index], x, forHost);
}

namespace QMXValueText
{
juce::String getText (unsigned index, float v, int /*maximumLength*/)
{
    const auto& info = parameterInfos[index];
    float b = denormaliseAndSnapParameterValue (index, v);
    if (b == 0.0f)
        b = 0.0f;

    auto text = parameterValueToText (info, b, false, 0, true).text;
    const auto unit = parameterUnitLabel (info, b, true);
    if (unit.isNotEmpty())
        text << " " << unit;
    if (isSetFlag (info.disabledValues, b))
        text = "(" + text + ")";
    return text;
}

juce::String getTextWithUnit (unsigned index, float x)
{
    const auto& info = parameterInfos[index];
    if (x == 0.0f)
        x = 0.0f;
    return parameterValueToText (info, x, false, 0, true).text + " " + parameterUnitLabel (info, x, true);
}

float getValueForText (unsigned index, const juce::String& text)
{
    if (const auto own = valueOfOwnText (index, text))
        return *own;
    const float normalised = normaliseParameterValue (index, toFloat (parseValueText (parameterInfos[index], text)));
    if (std::isnan (normalised))
        return 0.0f;
    return std::clamp (normalised, 0.0f, 1.0f);
}

bool isValueAvailable (unsigned index, float x, const std::vector<bool>& disabledValues,
                       const std::unordered_set<float>& excludedValues) noexcept
{
    const float lo = std::min (parameterMinimum (index), parameterMaximum (index));
    const float hi = std::max (parameterMinimum (index), parameterMaximum (index));
    if (! (x >= lo && x <= hi)) // NaN is never available
        return false;
    if (isSetFlag (disabledValues, x))
        return false;
    return excludedValues.find (x) == excludedValues.end();
}

bool isValueAvailable (unsigned index, float x)
{
    static const std::unordered_set<float> noExclusions;
    return isValueAvailable (index, x, parameterInfos[index].disabledValues, noExclusions);
}
} // namespace QMXValueText
