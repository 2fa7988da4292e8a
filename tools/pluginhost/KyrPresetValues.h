#pragma once
// Parameter values of one preset from a preset file (the JSON the plug-in reads), as host values.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>

namespace kyr::host
{
// Larger preset files are not read (the plug-in itself reads at most this much).
inline constexpr std::size_t maxPresetFileBytes = 64 * 1024 * 1024;

// The preset named name (the file's first preset when name is empty): parameter index -> normalised
// value, clamped to 0..1. False with the reason in error when the file or the preset is unusable.
bool readPresetValues (const juce::File& file, const juce::String& name, std::map<int, float>& values,
                       juce::String& error);

// A plain value (the parameter's own unit) as the host's 0..1 value, clamped.
float hostValueForPlain (int index, float plain);
} // namespace kyr::host
