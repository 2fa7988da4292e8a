#include "editor/toolbar/QMXPresetURL.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "processor/QMXAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace QMXPresetURL
{
namespace
{
using IdTable = std::map<std::string, int>;

IdTable buildIdTable()
{
    IdTable table;
    // a later parameter listing the same id wins
    for (int i = 0; i < numParameters; ++i)
        for (const char* id : parameterInfos[i].shortIds)
            table[id] = i;
    return table;
}

// The normalised value a text sets, or the parameter's default when the text reads as no finite value
// (pasted text may say "1e999", "nan" or 0 for a logarithmic parameter). Clamped to 0..1, so the host
// and the linked parameters never see anything else.
float normalisedValueFor (int index, const juce::String& valueText)
{
    const auto unsignedIndex = static_cast<unsigned> (index);
    const double read = valueText.getDoubleValue();
    // getFloatValue's single-precision reading, without converting a double out of float range
    const bool representable = std::isfinite (read) && std::abs (read) <= static_cast<double> (std::numeric_limits<float>::max());
    float normalised = representable ? normaliseParameterValue (unsignedIndex, static_cast<float> (read)) : std::numeric_limits<float>::quiet_NaN();
    if (! std::isfinite (normalised))
        normalised = normaliseParameterValue (unsignedIndex, parameterInfos[index].defaultValue);
    return std::clamp (normalised, 0.0f, 1.0f);
}

void setParameter (juce::QMXAudioProcessor& processor, int index, float normalised)
{
    processor.getParameterArray()[static_cast<std::size_t> (index)]->setValueNotifyingHost (normalised);
}

// one pass over the query: pieces split at pairBreak, each piece split at valueBreak into id and value
void applyPairs (juce::QMXAudioProcessor& processor, const IdTable& ids, const juce::String& query, const char* pairBreak,
                 const char* valueBreak, std::array<bool, numParameters>& given)
{
    juce::StringArray pieces;
    pieces.addTokens (query, pairBreak, "\"");
    for (const auto& piece : pieces)
    {
        juce::StringArray parts;
        parts.addTokens (piece, valueBreak, "\"");
        const juce::String key = parts.size() > 0 ? parts[0] : juce::String();
        const auto found = ids.find (key.toStdString());
        if (found == ids.end())
            continue;
        given[static_cast<std::size_t> (found->second)] = true;
        setParameter (processor, found->second, normalisedValueFor (found->second, parts.size() > 1 ? parts[1] : juce::String()));
    }
}
} // namespace

PlainValues currentPlainValues (const juce::QMXAudioProcessor& processor)
{
    PlainValues values {};
    const auto& parameters = processor.getParameterArray();
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameters[i]->convert (parameters[i]->plainValue.load(), juce::QMXAudioParameter::snapped);
    return values;
}

juce::String build (const float plainValues[numParameters])
{
    juce::String query = "?";
    for (int i = 1; i < numParameters; ++i)
    {
        const auto& info = parameterInfos[i];
        if (info.followSwitch >= 0 && plainValues[info.followSwitch] > 0.0f)
            continue;
        if (static_cast<double> (plainValues[i]) == static_cast<double> (info.defaultValue))
            continue;
        query << juce::String (info.shortIds.front()) << "=" << juce::String (static_cast<double> (plainValues[i])) << "&";
    }
    query = query.dropLastCharacters (1);
    return juce::String (productPageURL) + "/" + versionString + query;
}

void apply (juce::QMXAudioProcessor& processor, const juce::String& text)
{
    const IdTable ids = buildIdTable();
    std::array<bool, numParameters> given {};
    auto& manager = processor.getParameterManager();
    manager.presetChangeBegin (processor.getPresetController()->getLastPresetRecorded());

    // the address before the first "?" and anything from a second "?" on are ignored
    juce::StringArray tokens;
    tokens.addTokens (text, "?", "\"");
    const juce::String query = tokens.size() >= 2 ? tokens[1] : juce::String();
    applyPairs (processor, ids, query, "&", "=", given);
    applyPairs (processor, ids, query, "/", ":", given);

    for (int i = 0; i < numParameters; ++i)
        if (! given[static_cast<std::size_t> (i)])
            setParameter (processor, i, std::clamp (normaliseParameterValue (static_cast<unsigned> (i), parameterInfos[i].defaultValue), 0.0f, 1.0f));

    manager.presetChangeEnd ("");
}
} // namespace QMXPresetURL
