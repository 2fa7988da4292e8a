/*
 * Measures rendered buffers: overall levels, the first sample that reaches a threshold, and the
 * largest difference between two renders. The functions share no state and only read their
 * buffers. Levels and differences are worked out in double, so squaring or subtracting large float
 * samples cannot overflow.
 */
#include "tools/pluginhost/KyrAudioSummary.h"

#include <algorithm>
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
    // Zero has no finite logarithm, so silence maps to minus infinity; a value of 0.5 gives about
    // -6.02 dB.
    const auto toDb = [] (double v) { return v > 0.0 ? 20.0 * std::log10 (v) : -std::numeric_limits<double>::infinity(); };
    summary.peakDb = toDb (peak);
    // One mean over the finite samples of all channels together, not a figure per channel; with
    // nothing counted the field keeps its minus infinity.
    summary.rmsDb = counted > 0 ? toDb (std::sqrt (sumSquares / static_cast<double> (counted))) : summary.rmsDb;
    return summary;
}

int firstSampleAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    // A NaN fails the comparison below and is passed over, while an infinity of either sign counts
    // as reached.
    const auto* data = buffer.getReadPointer (channel);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (data[i]) >= threshold)
            return i;
    return -1;
}

AudioDifference compareAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    AudioDifference d;
    d.sameShape = a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
    const int channels = std::min (a.getNumChannels(), b.getNumChannels());
    const int samples = std::min (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < channels; ++c)
    {
        const float* x = a.getReadPointer (c);
        const float* y = b.getReadPointer (c);
        for (int i = 0; i < samples; ++i)
        {
            // a NaN on one side only counts as an infinite difference
            const double diff = std::abs (double (x[i]) - double (y[i]));
            const double size = std::isnan (diff) ? (std::isnan (x[i]) && std::isnan (y[i]) ? 0.0 : HUGE_VAL) : diff;
            // Strictly greater, so a tie keeps the earliest position, and identical finite renders
            // leave channel and sample at -1.
            if (size > d.largest)
            {
                d.largest = size;
                d.channel = c;
                d.sample = i;
            }
        }
    }
    return d;
}
} // namespace kyr::host
