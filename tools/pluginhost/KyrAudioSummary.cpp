#include "tools/pluginhost/KyrAudioSummary.h"

#include <cmath>

namespace kyr::host
{
AudioSummary summariseAudio (const juce::AudioBuffer<float>& buffer)
{
    AudioSummary summary;
    double peak = 0.0, sumSquares = 0.0;
    std::int64_t counted = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = data[i];
            if (! std::isfinite (x))
            {
                ++summary.nonFinite;
                continue;
            }
            peak = std::max (peak, std::abs (x));
            sumSquares += x * x;
            ++counted;
        }
    }
    const auto toDb = [] (double v) { return v > 0.0 ? 20.0 * std::log10 (v) : -std::numeric_limits<double>::infinity(); };
    summary.peakDb = toDb (peak);
    summary.rmsDb = counted > 0 ? toDb (std::sqrt (sumSquares / static_cast<double> (counted))) : summary.rmsDb;
    return summary;
}

int firstSampleAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    const auto* data = buffer.getReadPointer (channel);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (data[i]) >= threshold)
            return i;
    return -1;
}
} // namespace kyr::host
