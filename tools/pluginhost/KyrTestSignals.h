#pragma once
// Generated input signals for rendering through a plug-in: pink noise, a logarithmic sine sweep and
// an impulse. Deterministic for a given seed, the same signal in every channel but noise, which is
// decorrelated per channel.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace kyr::host
{
enum class TestSignal
{
    pink,
    sweep,
    impulse
};

// "pink", "sweep", "impulse"; false for any other name.
bool testSignalFromName (const juce::String& name, TestSignal& signal);

// numSamples of the signal at the rate: pink noise about -18 dBFS RMS, a sweep from 20 Hz to
// 20 kHz (or 0.45 of the rate) at -6 dBFS, an impulse of 0.5 at sample 0.
juce::AudioBuffer<float> makeTestSignal (TestSignal signal, int channels, int numSamples, double sampleRate,
                                         std::uint32_t seed = 1);
} // namespace kyr::host
