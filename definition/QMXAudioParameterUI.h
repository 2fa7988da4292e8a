#pragma once
// juce::QMXAudioParameterUI: what the editor polls on a parameter to learn that its value changed.

#include <atomic>

namespace juce
{
class QMXAudioParameterUI
{
public:
    virtual ~QMXAudioParameterUI() = default;

    // True once after any number of value stores since the last poll; then writes the current
    // normalised value and the one it had before the latest change.
    virtual bool pollValueChange (float& currentNormalised, float& previousNormalised) = 0;

    virtual float getUIValue() const = 0;

    // Set by every store of the value, cleared by pollValueChange.
    std::atomic<bool> uiChanged { false };
};
} // namespace juce
