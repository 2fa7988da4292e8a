#pragma once
// QMXPluginState: everything a plug-in instance stores besides its parameter values (MIDI map, advanced
// pane flag, last recorded preset, parameter lock states, the version that created the instance), kept as
// attributes of one XML element that travels in the host's state chunk. Safe from any thread but the
// audio thread: every read and write holds the state's lock only while it copies, and the restored
// signal is emitted after the lock is released.

#include "processor/QMXMidiMap.h"
#include "signals/QMXSignals.h"

#include <juce_core/juce_core.h>

#include <array>
#include <mutex>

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

    // Emitted after restoreFromXml replaced the state, on the thread that restored it.
    QMXSignals::Signal<void()> restored;

    // A copy of the stored element; the editor and the preset controller read its attributes. A host may
    // save while the editor writes, so no reference to the element itself is handed out.
    juce::XmlElement getState() const;

    // The map stored in "MidiMap", parsed once after each change. Never throws: text that is not JSON
    // gives an empty map, an entry naming an unlearnable key or a parameter outside 0..61 is skipped,
    // and an element of another shape ends the reading, keeping what came before.
    QMXMidiMap getMidiMap();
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
    void setAttribute (const juce::String& name, const juce::String& value);

    // Guards the element and the cached map; held only while they are copied or replaced.
    mutable std::mutex mLock;
    juce::XmlElement mState { "PluginState" };
    QMXMidiMap mMidiMap;
    bool mMidiMapValid = false;
};
