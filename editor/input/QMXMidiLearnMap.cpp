#include "editor/input/QMXMidiLearnMap.h"

namespace QMXMidiLearnMap
{
EditorMap toEditorMap (const QMXMidiMap& map)
{
    EditorMap out;
    map.forEach ([&] (const QMXMidiMap::Entry& entry) { out[{ entry.type, entry.number }] = entry.parameter; });
    return out;
}

QMXMidiMap toMidiMap (const EditorMap& map)
{
    QMXMidiMap out;
    for (const auto& [key, parameter] : map)
        out.set (key.first, key.second, parameter);
    return out;
}

bool clearKeys (juce::QMXAudioProcessor& processor, EditorMap& editorMap, const std::vector<Key>& keys)
{
    auto& state = processor.getPluginState();
    editorMap = toEditorMap (state.getMidiMap());
    for (const auto& key : keys)
        editorMap.erase (key);
    const auto stored = toMidiMap (editorMap);
    state.setMidiMap (stored);
    return processor.postMidiMapToAudioThread (stored);
}
} // namespace QMXMidiLearnMap
