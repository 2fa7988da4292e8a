#pragma once
// Shared fixtures of the host tests: a private HOME, the built binaries, loading them through JUCE's
// hosting, driving blocks, and the plug-in's own chunk inside each format's host state (JUCE's VST2
// host writes an fxb bank, its VST3 host a "VST3PluginState" XML around the component state, which our
// wrapper puts behind a VST2-style header).

#include "tools/pluginhost/KyrHostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>

namespace hosttest
{
using kyr::host::PluginFormat;

inline constexpr int ourParameterCount = 62;
inline constexpr PluginFormat bothFormats[] = { PluginFormat::vst3, PluginFormat::vst2 };

const char* formatName (PluginFormat format);
juce::File builtPlugin (PluginFormat format);
// The private home folder the test program runs in (HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME point here).
juce::File testHome();

// Loads the binary; fails the current test (and returns null) when it cannot.
std::unique_ptr<juce::AudioPluginInstance> load (PluginFormat format, double sampleRate = 48000.0,
                                                 int blockSize = 512);
std::unique_ptr<juce::AudioPluginInstance> loadFile (const juce::File& file, double sampleRate = 48000.0,
                                                     int blockSize = 512);

// Copies the built binary of the format into an installation below prefix (lib/vst3 or lib/vst, as
// cmake --install lays it out) and returns the copy's path; the data folder is prefix/share/Corvantis.
juce::File installCopy (PluginFormat format, const juce::File& prefix);
juce::File factoryPresetFileBelow (const juce::File& prefix);
juce::File userPresetFile();

// Runs the message loop briefly (VST3 latency and parameter notifications arrive there).
void pump (int milliseconds = 10);

// The plug-in's own chunk inside a host state of the format; empty when the state is not well formed.
juce::MemoryBlock unwrapChunk (PluginFormat format, const juce::MemoryBlock& hostState);
// A host state of the format that carries the chunk.
juce::MemoryBlock wrapChunk (PluginFormat format, const juce::MemoryBlock& chunk);
// The component state inside a VST3 host state (what the host hands IComponent::setState), empty when
// the host state is not well formed; and a VST3 host state carrying the given component state.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& vst3State);
juce::MemoryBlock vst3HostState (const juce::MemoryBlock& componentState);
// A .vstpreset file holding the component state: the header, the state at 48, then the chunk list
// ("List", one entry "Comp" with the state's 64-bit offset and size).
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState);
juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin);
juce::MemoryBlock ownChunk (PluginFormat format, juce::AudioPluginInstance& plugin);
void restoreChunk (PluginFormat format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);

// The chunk's XML and back (JUCE's binary XML).
std::unique_ptr<juce::XmlElement> chunkXml (const juce::MemoryBlock& chunk);
juce::MemoryBlock xmlChunk (const juce::XmlElement& xml);

// Random values for our parameters (0..1 host values) set through the host.
void setRandomValues (juce::AudioPluginInstance& plugin, std::mt19937& random);

// Processes numSamples of input through the plug-in in blocks of blockSize (the last one shorter);
// returns the output, channels = the plug-in's main output channel count.
juce::AudioBuffer<float> processAll (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                     int blockSize);
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace hosttest
