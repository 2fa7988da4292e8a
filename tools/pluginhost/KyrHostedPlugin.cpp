/*
 * Turns a plug-in file into a live instance, sets its main buses and runs the message loop for it.
 * loadPlugin chooses a JUCE format by file extension, scans the file with it and creates the first
 * type found; a failure at any step returns null with a message.
 */
#include "tools/pluginhost/KyrHostedPlugin.h"

namespace kyr::host
{
PluginFormat formatForFile (const juce::File& file)
{
    return file.hasFileExtension (".vst3") ? PluginFormat::vst3 : PluginFormat::vst2;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& file, double sampleRate, int blockSize,
                                                      juce::String& error)
{
    // A .vst3 bundle can be a directory, so the test is for existence and not for a regular file.
    if (! file.exists())
    {
        error = "no such file: " + file.getFullPathName();
        return {};
    }
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (formatForFile (file) == PluginFormat::vst3)
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::VSTPluginFormat>();

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, file.getFullPathName());
    if (types.isEmpty())
    {
        error = "not a loadable " + format->getName() + " plug-in: " + file.getFullPathName();
        return {};
    }
    auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";
    return instance;
}

bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input,
                    const juce::AudioChannelSet& output)
{
    // Starting from the current layout leaves every bus after the first as it is.
    auto layout = plugin.getBusesLayout();
    // Element 0 is written below, so a plug-in lacking an input or output bus is refused here.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;
    return plugin.setBusesLayout (layout);
}

void pumpMessages (int milliseconds)
{
    // Without an existing message manager this returns at once instead of waiting.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
        messages->runDispatchLoopUntil (milliseconds);
}

bool setMainChannels (juce::AudioPluginInstance& plugin, int inputs, int outputs)
{
    return setMainLayout (plugin, juce::AudioChannelSet::canonicalChannelSet (inputs),
                          juce::AudioChannelSet::canonicalChannelSet (outputs));
}
} // namespace kyr::host
