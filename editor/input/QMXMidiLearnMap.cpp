/*
 * Starts from the plug-in state's map, so whatever editorMap held before is lost, then stores the
 * edited copy before posting that same copy to the audio thread.
 */
#include "editor/input/QMXMidiLearnMap.h"

namespace QMXMidiLearnMap
{
bool clearKeys (juce::QMXAudioProcessor& processor, QMXMidiMap& editorMap, const std::vector<Key>& keys)
{
    auto& state = processor.getPluginState();
    editorMap = state.getMidiMap();
    for (const auto& [type, number] : keys)
        editorMap.erase (type, number);
    state.setMidiMap (editorMap);
    return processor.postMidiMapToAudioThread (editorMap);
}
} // namespace QMXMidiLearnMap
