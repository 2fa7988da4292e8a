// The processor's block overhead: 48 kHz stereo, 512-sample blocks with 64 mapped MIDI events each,
// against a DSP host of the same set-up driven directly with the same sub-blocks and parameter pushes.
// Both run interleaved in one loop, so they share the machine's load; the counters give each one's
// mean time per block and the processor's overhead in percent.

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "effect/KYRPublicDSP.h"
#include "processor/QMXAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
// Measures what the processor adds around its DSP by timing it and a bare DSP host on identical
// input. Each pass builds the MIDI events and the signal untimed, runs the processor on the whole
// block, then walks the host through the same block in 8-sample steps, setting the parameters by
// hand. The two times are summed separately and become the counters after the loop.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int events = 64;
// 512 / 64 = 8 samples. The division must stay exact, or the baseline's sub-blocks would not cover
// the whole block.
constexpr int spacing = blockSize / events;
constexpr int mappedParameter = 2;

double seconds (std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double> (b - a).count();
}

void fillSignal (juce::AudioBuffer<float>& b, int block)
{
    // The phase runs on from block to block, so there is no jump at the edges; the second channel
    // has twice the frequency of the first.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> (block * blockSize + i) * static_cast<float> (c + 1)));
}

void processorAgainstDSPHost (benchmark::State& state)
{
    // Declared before the processor so that JUCE is initialised first and shut down last.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::QMXAudioProcessor processor { QMXPresetLocations {} };
    QMXMidiMap map;
    map.set (QMXMidiMessageType::controller, 7, mappedParameter);
    processor.getPluginState().setMidiMap (map);
    processor.midiMapUpdated();
    processor.prepareToPlay (rate, blockSize);

    // Taken after prepareToPlay, from the configuration of the processor's own DSP host, so both
    // sides run with the same set-up.
    KYRPublicDSP baseline (processor.getDSPHost()->mHostConfig, false);
    std::array<float, 62> plain {};
    // Starts from the processor's current plain values; later only the mapped entry changes.
    for (unsigned i = 0; i < 62; ++i)
        plain[i] = processor.getParameterArray()[i]->plainValue.load();
    KYRAudioBuffer<float> baselineOut (2, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> baselineIn (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    double processorTime = 0.0, baselineTime = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        midi.clear();
        for (int e = 0; e < events; ++e)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (block * 7 + e) % 128), e * spacing);
        fillSignal (buffer, block);
        // The processor overwrites its buffer, so the baseline's input has to be saved before the
        // call.
        baselineIn.makeCopyOf (buffer, true);

        const auto t0 = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();

        // The same sub-blocks and the same 62 values per sub-block, straight into a DSP host.
        for (int e = 0; e < events; ++e)
        {
            const auto offset = static_cast<unsigned> (e * spacing);
            // Does by hand what the mapping needs: controller value 127 becomes 1.0 and 64 about
            // 0.504, which is then turned into a plain value and snapped.
            plain[mappedParameter] = snapParameterValue (mappedParameter,
                                                         denormaliseParameterValue (mappedParameter, static_cast<float> ((block * 7 + e) % 128) / 127.0f));
            for (unsigned i = 0; i < 62; ++i)
                baseline.setParameter (i, plain[i]);
            for (unsigned c = 0; c < 2; ++c)
            {
                // Input goes to the start of the host's buffer each time, while the output pointer
                // moves along the block: event 3 reads and writes samples 24 to 31.
                std::copy_n (baselineIn.getReadPointer (static_cast<int> (c)) + offset, spacing, baseline.mHostInput.getWritePointer (c));
                baseline.mOutputHolder.setChannelPointer (c, baselineOut.getWritePointer (c) + offset);
            }
            baseline.mOutputHolder.setNumSamples (spacing);
            baseline.processBlock (spacing, false);
        }
        const auto t2 = std::chrono::steady_clock::now();

        processorTime += seconds (t0, t1);
        baselineTime += seconds (t1, t2);
        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (baselineOut.getReadPointer (0));
    }

    // The benchmark's own time covers both sides plus the signal set-up, so these counters are the
    // figures to compare. 110 us against 100 us gives an overhead of 10 percent.
    state.counters["processor_us"] = processorTime / block * 1e6;
    state.counters["dsphost_us"] = baselineTime / block * 1e6;
    state.counters["overhead_pct"] = (processorTime / baselineTime - 1.0) * 100.0;
}
BENCHMARK (processorAgainstDSPHost)->Unit (benchmark::kMicrosecond)->MinTime (3.0);
} // namespace
