#pragma once
// Saved host states of a plug-in, read from a file and checked before JUCE's hosts see them: JUCE's VST2
// host trusts every count in a bank or program, and its VST3 host parses the state's XML with a parser
// that must not see declarations, processing instructions or broken UTF-8.

#include "tools/pluginhost/KyrHostedPlugin.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kyr::host
{
// Far above any saved state of the plug-in (a few kilobytes).
inline constexpr std::size_t maxSavedStateBytes = 16 * 1024 * 1024;

// The file's bytes, when it is a regular file of at most maxSavedStateBytes. False with the reason.
bool readSavedState (const juce::File& file, std::string& bytes, juce::String& error);

// "" when the state is one that JUCE's host of the format reads within its bytes: for VST2 a bank or
// program whose counts fit (currentProgram is the hosted plug-in's current program, which JUCE's host
// restores last); for VST3 JUCE's binary XML ("VC2!", a positive byte count the data holds, the text)
// of text that passes the XML check. Else why not.
juce::String checkSavedState (PluginFormat format, const std::string& bytes, int currentProgram);
} // namespace kyr::host
