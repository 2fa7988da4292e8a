#pragma once
// The preset URL: all parameter settings as one shareable web address on the product page, and
// setting every parameter back from such an address (as one undo step). Message thread only.

#include <juce_core/juce_core.h>

#include <array>

namespace juce
{
class QMXAudioProcessor;
}

namespace QMXPresetURL
{
inline constexpr int numParameters = 62;
using PlainValues = std::array<float, numParameters>;

// the current plain values of the processor's parameters, snapped to their steps
PlainValues currentPlainValues (const juce::QMXAudioProcessor& processor);

// the product page + "/" + version, then "?id=value&..." for every parameter that differs from its
// definition default (never parameter 0, nor a follower while its link switch is on)
juce::String build (const float plainValues[numParameters]);

// Sets all parameters from text (id=value pairs joined by "&", or id:value pairs joined by "/", after
// the first "?"); every parameter not named returns to its default. Never fails: text that reads as no
// finite value gives the default, and the host only ever sees values within 0..1.
void apply (juce::QMXAudioProcessor& processor, const juce::String& text);
} // namespace QMXPresetURL
