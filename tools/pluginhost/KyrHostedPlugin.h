#pragma once
// Loads a built plug-in binary through JUCE's hosting: a ".vst3" bundle with the VST3 format, any
// other file (the VST2 ".so") with the VST2 format. Call on the message thread (a program that hosts
// keeps a juce::ScopedJuceInitialiser_GUI alive on its main thread).

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kyr::host
{
enum class PluginFormat
{
    vst3,
    vst2
};

PluginFormat formatForFile (const juce::File& file);

// The instance, or null with the reason in error.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& file, double sampleRate, int blockSize,
                                                      juce::String& error);

// Asks for main buses of the given channel counts; false when the plug-in refuses the layout.
bool setMainChannels (juce::AudioPluginInstance& plugin, int inputs, int outputs);
bool setMainLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input,
                    const juce::AudioChannelSet& output);
// Runs the message loop for a while: a VST3 plug-in reports changes such as its latency through
// the host's message thread.
void pumpMessages (int milliseconds);
} // namespace kyr::host
