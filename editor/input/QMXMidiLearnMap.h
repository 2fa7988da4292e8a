#pragma once
// The editor's copy of the learned MIDI bindings, keyed by (message type, controller or note number),
// and the removal of bindings: the plug-in state stores the new map and the audio thread receives it
// through the processor's call queue.

#include "processor/QMXAudioProcessor.h"

#include <map>
#include <utility>
#include <vector>

namespace QMXMidiLearnMap
{
using Key = std::pair<juce::QMXAudioProcessor::MidiMessageType, int>;
using EditorMap = std::map<Key, int>;

EditorMap toEditorMap (const QMXMidiMap& map);
// keys that cannot be learned and parameters outside 0..61 are left out
QMXMidiMap toMidiMap (const EditorMap& map);

// Refreshes editorMap from the plug-in state, erases keys (absent keys change nothing), stores the
// result in the plug-in state and queues it for the audio thread. Returns whether it was queued: a
// full queue drops it and the audio thread keeps its map until the next update.
bool clearKeys (juce::QMXAudioProcessor& processor, EditorMap& editorMap, const std::vector<Key>& keys);
} // namespace QMXMidiLearnMap
