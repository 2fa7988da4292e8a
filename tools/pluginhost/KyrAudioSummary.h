#pragma once
// Level figures of rendered audio: peak and RMS in dBFS over all channels, and how many samples
// are not finite (those are left out of the levels).

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace kyr::host
{
struct AudioSummary
{
    double peakDb = -std::numeric_limits<double>::infinity();
    double rmsDb = -std::numeric_limits<double>::infinity();
    std::int64_t nonFinite = 0;
};

AudioSummary summariseAudio (const juce::AudioBuffer<float>& buffer);

// Index of the first sample whose magnitude reaches threshold in the channel, -1 when none does.
int firstSampleAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold);

// The largest sample-by-sample difference between two renders and where it is (over the samples and
// channels both have; sameShape tells whether they have the same channels and length).
struct AudioDifference
{
    double largest = 0.0;
    int channel = -1, sample = -1;
    bool sameShape = true;
};

AudioDifference compareAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace kyr::host
