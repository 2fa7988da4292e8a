/*
 * Generates test input for rendering: filtered noise, an exponential sweep or a single impulse.
 * makeTestSignal clears a buffer and fills it channel by channel; only the noise draws on the
 * random generator.
 */
#include "tools/pluginhost/KyrTestSignals.h"

#include <algorithm>
#include <cmath>

namespace kyr::host
{
// The match is exact, including case, and an unknown name leaves signal untouched.
bool testSignalFromName (const juce::String& name, TestSignal& signal)
{
    if (name == "pink")
        signal = TestSignal::pink;
    else if (name == "sweep")
        signal = TestSignal::sweep;
    else if (name == "impulse")
        signal = TestSignal::impulse;
    else
        return false;
    return true;
}

namespace
{
// Paul Kellet's economy pink filter over uniform white noise.
void fillPink (float* out, int numSamples, juce::Random& random)
{
    // The filter starts from zero for each channel, so the slowest stage (0.99765) takes some
    // hundreds of samples to build up to its full level.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        // the filter's gain is about 3.3 on uniform noise of RMS 0.577: scale to about -18 dBFS RMS
        out[i] = static_cast<float> ((b0 + b1 + b2 + white * 0.1848) * 0.0606);
    }
}

void fillSweep (float* out, int numSamples, double sampleRate)
{
    const double f0 = 20.0;
    // Stays below half the sample rate: 44100 Hz gives an end of 19845 Hz, while 48000 Hz reaches
    // the 20000 Hz cap.
    const double f1 = std::min (20000.0, 0.45 * sampleRate);
    const double seconds = numSamples / sampleRate;
    const double k = std::log (f1 / f0);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        // This is the integral of the frequency f0 * exp (k * t / seconds), which runs from f0 at
        // the start to f1 at the end, so the phase has no jumps.
        const double phase = juce::MathConstants<double>::twoPi * f0 * seconds / k * (std::exp (t / seconds * k) - 1.0);
        out[i] = static_cast<float> (0.5 * std::sin (phase));
    }
}
} // namespace

juce::AudioBuffer<float> makeTestSignal (TestSignal signal, int channels, int numSamples, double sampleRate,
                                         std::uint32_t seed)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // The buffer's memory starts uninitialised, and the impulse writes only its first sample.
    buffer.clear();
    // One generator serves all channels in turn, so each channel's noise continues the sequence
    // where the previous one stopped.
    juce::Random random (static_cast<juce::int64> (seed));
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        switch (signal)
        {
            case TestSignal::pink: fillPink (out, numSamples, random); break;
            case TestSignal::sweep: fillSweep (out, numSamples, sampleRate); break;
            case TestSignal::impulse:
                if (numSamples > 0)
                    out[0] = 0.5f;
                break;
        }
    }
    return buffer;
}
} // namespace kyr::host
