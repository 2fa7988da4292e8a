#include "processor/QMXParameterValueSnapshot.h"

void QMXParameterValueSnapshot::capture (std::span<juce::QMXAudioParameter* const> parameters, bool applyBypass)
{
    for (std::size_t i = 0; i < current.size() && i < parameters.size(); ++i)
    {
        const auto* p = parameters[i];
        current[i] = p->convert (p->plainValue.load(), juce::QMXAudioParameter::snapped);
    }

    if (! applyBypass)
    {
        current[0] = {};
        return;
    }

    // A bypassed block turns Master On/Off off, so the DSP fades to its latency-compensated dry path.
    if (bypassState.get() == 0)
        current[0] = 0.0f;
}
