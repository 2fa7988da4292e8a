#pragma once
// Removing learned MIDI bindings: the editor's copy is refreshed and edited, the plug-in state stores
// the result and the audio thread receives it through the processor's call queue.

#include "processor/QMXAudioProcessor.h"

#include <utility>
#include <vector>

namespace QMXMidiLearnMap
{
// (message type, controller or note number; -1 for pitch bend)
using Key = std::pair<juce::QMXAudioProcessor::MidiMessageType, int>;

// Refreshes editorMap from the plug-in state, erases keys (absent keys change nothing), stores the
// result in the plug-in state and queues it for the audio thread. Returns whether it was queued: a
// full queue drops it and the audio thread keeps its map until the next update.
bool clearKeys (juce::QMXAudioProcessor& processor, QMXMidiMap& editorMap, const std::vector<Key>& keys);
} // namespace QMXMidiLearnMap
