#include "processor/QMXPluginState.h"

#include "definition/QMXProductTables.h"
#include "platform/JsonInt32.h"

#include <nlohmann/json.hpp>

#include <string>

namespace
{
bool readInt32 (const nlohmann::json& value, int& out)
{
    const auto v = kyr::platform::jsonInt32 (value);
    out = v.value_or (0);
    return v.has_value();
}

// One element [[type, number], parameter]; false when it has another shape.
bool readMidiMapEntry (const nlohmann::json& element, int& type, int& number, int& parameter)
{
    if (! element.is_array() || element.size() != 2)
        return false;
    const auto& key = element[0];
    if (! key.is_array() || key.size() != 2)
        return false;
    return readInt32 (key[0], type) && readInt32 (key[1], number) && readInt32 (element[1], parameter);
}

QMXMidiMap parseMidiMap (const juce::String& text)
{
    QMXMidiMap map;
    const auto json = nlohmann::json::parse (text.toStdString(), nullptr, false);
    if (! json.is_array())
        return map;
    for (const auto& element : json)
    {
        int type = 0, number = 0, parameter = 0;
        if (! readMidiMapEntry (element, type, number, parameter))
            break;
        // A key that cannot be learned or an index outside the parameters is skipped: it must never reach
        // the audio thread's lookup.
        if (type >= 0 && type <= 3)
            map.set (static_cast<QMXMidiMessageType> (type), number, parameter);
    }
    return map;
}

juce::String toText (const nlohmann::json& json) { return juce::String (json.dump()); }
} // namespace

QMXPluginState::QMXPluginState()
{
    mState.setAttribute ("LastPresetRecorded", juce::String());
    mState.setAttribute ("AdvancedPaneIsOpen", "0");
    mState.setAttribute ("InstantiationVersion", versionString);
    clearParameterLockStates();
}

juce::XmlElement QMXPluginState::getState() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mState;
}

void QMXPluginState::setAttribute (const juce::String& name, const juce::String& value)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mState.setAttribute (name, value);
}

QMXMidiMap QMXPluginState::getMidiMap()
{
    const std::lock_guard<std::mutex> lock (mLock);
    if (! mMidiMapValid)
    {
        mMidiMap = parseMidiMap (mState.getStringAttribute ("MidiMap"));
        mMidiMapValid = true;
    }
    return mMidiMap;
}

void QMXPluginState::setMidiMap (const QMXMidiMap& map)
{
    auto json = nlohmann::json::array();
    map.forEach ([&json] (const QMXMidiMap::Entry& e) {
        json.push_back ({ { static_cast<int> (e.type), e.number }, e.parameter });
    });
    const auto text = toText (json);
    const std::lock_guard<std::mutex> lock (mLock);
    mState.setAttribute ("MidiMap", text);
    mMidiMap = map;
    mMidiMapValid = true;
}

void QMXPluginState::setAdvancedPaneIsOpen (bool open) { setAttribute ("AdvancedPaneIsOpen", open ? "1" : "0"); }

void QMXPluginState::setLastPresetRecorded (const juce::String& presetId) { setAttribute ("LastPresetRecorded", presetId); }

void QMXPluginState::setParameterLockStates (const LockStates& locked)
{
    // An object's keys come out in the library's (lexicographic) order: "0", "1", "10", ...
    auto json = nlohmann::json::object();
    for (int i = 0; i < numParameters; ++i)
        json[std::to_string (i)] = locked[static_cast<size_t> (i)];
    setAttribute ("ParameterLockStates", toText (json));
}

void QMXPluginState::clearParameterLockStates() { setParameterLockStates (LockStates {}); }

QMXPluginState::LockStates QMXPluginState::getParameterLockStates() const
{
    LockStates locked {};
    juce::String text;
    {
        const std::lock_guard<std::mutex> lock (mLock);
        text = mState.getStringAttribute ("ParameterLockStates");
    }
    const auto json = nlohmann::json::parse (text.toStdString(), nullptr, false);
    if (! json.is_object())
        return locked;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto found = json.find (std::to_string (i));
        locked[static_cast<size_t> (i)] = found != json.end() && found->is_boolean() && found->get<bool>();
    }
    return locked;
}

void QMXPluginState::restoreFromXml (const juce::XmlElement& element)
{
    {
        const std::lock_guard<std::mutex> lock (mLock);
        mMidiMap.clear();
        mMidiMapValid = false;
        // Tag, attributes in order and children, copied in one pass over each list: looking attributes up
        // by index and setting them one by one walks the lists again on every step, which made a restore
        // quadratic in the attribute count.
        if (&element != &mState)
            mState = element;
    }
    // The receivers read the state again: the lock is not held while they run.
    restored.emit();
}
