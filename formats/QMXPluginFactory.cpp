// The entry every JUCE format wrapper calls to create one plug-in instance.

#include "processor/QMXAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::QMXAudioProcessor();
}
