#pragma once
// juce::QMXAudioParameter: the host-visible parameter built from one definition record. It keeps
// the plain value, converts to and from the host's normalised value, counts change gestures from
// several sources, raises the flag the editor polls and takes part in the parameter links.

#include "definition/QMXAtomicPair.h"
#include "definition/QMXAudioParameterUI.h"
#include "definition/QMXMetaParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_set>
#include <vector>

namespace juce
{
class QMXAudioParameter : public AudioProcessorParameterWithID, public QMXAudioParameterUI, public QMXMetaParameter
{
public:
    // Who opens a change gesture.
    enum GestureSource : int
    {
        mouseGesture = 0,
        keyboardGesture = 1,
        programmaticGesture = 2
    };

    // Conversion kinds of convert().
    enum ConversionKind : unsigned
    {
        snapped = 0,
        unchanged = 1,
        normalised = 2
    };

    // Ends its source's gesture when it goes out of scope.
    struct GestureGuard
    {
        GestureGuard (QMXAudioParameter* p, int s) noexcept : parameter (p), source (s) {}
        ~GestureGuard() { parameter->endGesture (source); }
        GestureGuard (const GestureGuard&) = delete;
        GestureGuard& operator= (const GestureGuard&) = delete;

        QMXAudioParameter* parameter;
        int source;
    };

    // id is the decimal parameter index; an index outside 0..61 throws std::out_of_range
    // "invalid array<T, N> subscript", an id that is not a number reads as 0.
    QMXAudioParameter (const String& id, int versionHint, const String& name, float defaultPlainValue);
    ~QMXAudioParameter() override;

    float getValue() const override;
    // Ignored while the parameter is pinned; never tells the host.
    void setValue (float normalisedValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return numSteps; }
    bool isDiscrete() const override;
    String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const String& text) const override;
    bool isAutomatable() const override { return automatable; }
    bool isMetaParameter() const override { return ! notifyMap.empty(); }

    // Value and unit of plain value x.
    String getTextWithUnit (float plain) const;
    // Whether plain value x may be selected now.
    bool isValueAvailable (float plain) const noexcept;

    // Stores the snapped plain value of a normalised value; returns the previous plain value.
    float setPlainFromNormalised (float normalisedValue) noexcept;

    // Kind 0 snaps x to the step, kind 1 returns it, any other kind normalises it; repeated
    // conversions of the same x are answered from a cache.
    float convert (float x, unsigned kind) const noexcept;

    void beginGesture (int source);
    void endGesture (int source);
    bool isGestureActive() const noexcept;

    // The host's value notifications. They hide JUCE's (which are not virtual) for every caller that
    // holds a QMXAudioParameter, so that a QMXDeferredHostCalls open on the calling thread holds them
    // back like the gesture calls.
    void sendValueChangedMessageToListeners (float normalisedValue);
    void setValueNotifyingHost (float normalisedValue);

    bool pollValueChange (float& currentNormalised, float& previousNormalised) override;
    float getUIValue() const override { return getValue(); }

    void setValueFromLink (float normalisedValue, bool notifyHost) override;
    void linkedParameterChanged (unsigned sourceIndex) override;

    // Set by the processor's audio thread on a MIDI-mapped change, cleared by its message thread.
    std::atomic<bool> midiChanged { false };
    const std::uint32_t parameterIndex;
    const int numSteps;
    const std::vector<bool> disabledValues;
    const bool hasDisabledValues;
    // Plain default; the processor's message thread replaces it when the default preset changes
    // while host threads read it through getDefaultValue().
    std::atomic<float> defaultValue;
    // Exact plain values the current channel configuration does not allow.
    std::unordered_set<float> excludedValues;
    const bool automatable;
    // Cleared while the channel configuration pins the parameter.
    std::atomic<bool> available { true };
    std::atomic<bool> layoutOverrideFlag { false };
    std::atomic<float> plainValue;
    // The plain value before the last change, for the processor's snapshot.
    std::atomic<float> previousForSnapshot;

private:
    std::map<int, int> gestureCounts;
    std::atomic<float> previousForUI { 0.0f };
    mutable std::array<QMXAtomicPair<QMXConversion>, 3> conversionCache;

    JUCE_DECLARE_NON_COPYABLE (QMXAudioParameter)
};
} // namespace juce

// Wires the links of the definition records between the product's parameters (one per index, in
// index order) and lets every follower take its initial state. Done once, before the parameters
// are used.
void wireParameterLinks (std::span<juce::QMXAudioParameter* const> parameters);
