/*
 * Pins a parameter to an overriding value or frees it again, and rebuilds the set of values it may
 * not take. The override path picks one entry, writes and announces its value, then updates the
 * flags. The availability path compares channel counts, not layout codes.
 */
#include "processor/QMXChannelConfiguration.h"

#include "definition/QMXParameterHelpers.h"

#include <algorithm>
#include <array>

namespace
{
void setAndAnnounce (juce::QMXAudioParameter& parameter, float normalised)
{
    // Stored before it is announced, so a listener that reads the parameter back sees the new
    // value.
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

const QMXConfigurationOverride* findOverride (const QMXParameterInfo& record, int in, int out)
{
    // The most specific key comes first, with -1 as the wildcard: for in 0 and out 1 the order is
    // {0, 1}, {0, -1}, {-1, 1}, {-1, -1}.
    const std::array<QMXLayoutPair, 4> keys { QMXLayoutPair { in, out }, { in, -1 }, { -1, out }, { -1, -1 } };
    for (const auto& key : keys)
        if (const auto found = record.configurationOverrides.find (key); found != record.configurationOverrides.end())
            return &found->second;
    return nullptr;
}
} // namespace

void applyConfigurationOverride (juce::QMXAudioParameter& parameter, const QMXParameterInfo& record,
                                 int inputLayoutCode, int outputLayoutCode)
{
    const QMXConfigurationOverride* entry = findOverride (record, inputLayoutCode, outputLayoutCode);

    if (entry != nullptr
        && (entry->action == QMXOverrideAction::setValue || entry->action == QMXOverrideAction::setValueHeldByConfiguration))
    {
        const KYRChecked<float> value = entry->valid ? KYRChecked<float> (entry->value) : KYRChecked<float> {};
        // An invalid value throws here, before the parameter or its flags are touched.
        setAndAnnounce (parameter, normaliseParameterValue (parameter.parameterIndex, value.get()));
        parameter.available.store (false);
        parameter.layoutOverrideFlag.store (entry->action == QMXOverrideAction::setValueHeldByConfiguration);
        return;
    }

    // No pinning entry: a parameter that was pinned (by a layout or a link switch) comes back at its default.
    if (! (parameter.available.load() && parameter.linkEnabled.load()))
    {
        parameter.available.store (true);
        setAndAnnounce (parameter, parameter.getDefaultValue());
    }
    if (entry != nullptr)
        parameter.layoutOverrideFlag.store (false);
}

void applyValueAvailability (juce::QMXAudioParameter& parameter, const QMXParameterInfo& record,
                             int numInputChannels, int numOutputChannels)
{
    // The loop only inserts, so exclusions of the previous configuration would otherwise remain. A
    // value whose list is empty ends up excluded for every configuration.
    parameter.excludedValues.clear();
    const QMXLayoutPair channels { numInputChannels, numOutputChannels };
    for (const auto& [value, allowed] : record.valueConfigurations)
        if (std::find (allowed.begin(), allowed.end(), channels) == allowed.end())
            parameter.excludedValues.insert (value);
}
