#pragma once
// The VST3 plug-in's component state as JUCE's VST3 wrapper reads it, checked against the bytes actually
// there before the wrapper sees them. Because the VST3 state can stand in for a VST2 one, the wrapper
// reads several layers and trusts every length in them: a "VstW" header and its size, the VST2 bank
// behind it and its chunk size, a whole ".vstpreset" file ("VST3", a chunk list and its entries), and
// the private data JUCE appends behind the plug-in's own chunk (a size, then a ValueTree it parses).
// A state that passes has every one of those lengths within the data and private data of the plain form
// JUCE writes (scalar properties, no children); what is left, the plug-in's own chunk, is the
// processor's to check.

#include <cstddef>
#include <string>
#include <string_view>

namespace QMXVST3StateCheck
{
// Far above any real state (a few kilobytes; the plug-in's chunk text is itself limited to 1 MiB).
inline constexpr std::size_t maxStateBytes = 4 * 1024 * 1024;

// "" when JUCE's VST3 wrapper can read the state within its bytes, else why not.
std::string check (std::string_view state);
} // namespace QMXVST3StateCheck
