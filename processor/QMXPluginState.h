#pragma once
// QMXPluginState: everything a plug-in instance stores besides its parameter values (MIDI map, advanced
// pane flag, last recorded preset, parameter lock states, the version that created the instance), kept as
// attributes of one XML element that travels in the host's state chunk. Message thread only.

#include "processor/QMXMidiMap.h"
#include "signals/QMXSignals.h"

#include <juce_core/juce_core.h>

#include <array>

class QMXPluginState : public QMXSignals::Trackable
{
public:
    static constexpr int numParameters = QMXMidiMap::numParameters;
    using LockStates = std::array<bool, numParameters>;

    // A new instance's state: no preset recorded, advanced pane closed, this version, nothing locked.
    QMXPluginState();
    ~QMXPluginState() override = default;

    QMXPluginState (const QMXPluginState&) = delete;
    QMXPluginState& operator= (const QMXPluginState&) = delete;

    // Emitted after restoreFromXml replaced the state.
    QMXSignals::Signal<void()> restored;

    // The stored element; its attributes are read directly by the editor and the preset controller.
    const juce::XmlElement& getState() const noexcept { return mState; }

    // The map stored in "MidiMap", parsed once after each change. Never throws: text that is not JSON
    // gives an empty map, an entry naming an unlearnable key or a parameter outside 0..61 is skipped,
    // and an element of another shape ends the reading, keeping what came before.
    const QMXMidiMap& getMidiMap();
    void setMidiMap (const QMXMidiMap& map);

    void setAdvancedPaneIsOpen (bool open);
    void setLastPresetRecorded (const juce::String& presetId);

    void setParameterLockStates (const LockStates& locked);
    void clearParameterLockStates();
    // Never throws: bad JSON, a missing key or a value that is not a bool reads as unlocked.
    LockStates getParameterLockStates() const;

    // Replaces the whole element (tag, attributes in order, children) by a copy of element, then emits
    // restored. The MIDI map is parsed again on the next read.
    void restoreFromXml (const juce::XmlElement& element);

private:
    juce::XmlElement mState { "PluginState" };
    QMXMidiMap mMidiMap;
    bool mMidiMapValid = false;
};
