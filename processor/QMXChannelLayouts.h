#pragma once
// Layout codes: the small integers by which the processor, the DSP set-up and the editor name a speaker
// layout (0 mono ... 24 9.1.6, -1 none), their conversion to and from JUCE channel sets, the bus layouts
// the processor accepts, and the channel-type numbers of the DSP set-up's channel-type list.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int numLayoutCodes = 25;

// The code whose set holds exactly the channel types of set (in any order); -1 when none does.
int layoutCodeForChannelSet (const juce::AudioChannelSet& set);

// The set of code; an empty (disabled) set for any other value.
juce::AudioChannelSet channelSetForLayoutCode (int code);

// The (input, output) codes the buses start with: the widest supported pair of mono and stereo codes.
// Throws std::out_of_range "invalid map<K, T> key" when a code is missing from the channel-count table.
std::pair<int, int> defaultLayoutCodes();

// Supported (input code, output code) pairs, in order of preference.
const std::vector<std::pair<int, int>>& supportedLayoutPairs();

// Whether the processor accepts these main input and output sets: a supported pair of codes, each set
// holding at least one channel and at least one channel type below JUCE's discrete channels.
bool isSupportedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout);

// The DSP set-up's number of a JUCE channel type: 1..23 unchanged, ACN 0..3 become 26, 28, 29, 27, top
// side left and right become 24 and 25, everything else 0.
std::uint32_t channelTypeNumber (juce::AudioChannelSet::ChannelType type);

// channelTypeNumber of every channel of set, in JUCE's channel order.
std::vector<std::uint32_t> channelTypeNumbers (const juce::AudioChannelSet& set);
