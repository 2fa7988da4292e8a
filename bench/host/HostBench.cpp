// The whole plug-in, loaded from its built binary through JUCE's hosting, at 48 kHz stereo with
// 512-sample blocks: realtime factor (seconds of audio per second of CPU) with HQ off and on, and
// resident memory per prepared instance over eight instances.

#include "tools/pluginhost/KyrHostedPlugin.h"
#include "tools/pluginhost/KyrTestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <fstream>
#include <unistd.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int hqMode = 44;

void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

juce::File pluginFile (int format)
{
    return juce::File (format == 0 ? KYR_BUILT_VST3 : KYR_BUILT_VST2);
}

std::unique_ptr<juce::AudioPluginInstance> preparedPlugin (int format, bool hq)
{
    initialiseJuce();
    juce::String error;
    auto plugin = kyr::host::loadPlugin (pluginFile (format), kRate, kBlock, error);
    if (plugin == nullptr)
        return {};
    plugin->getParameters()[hqMode]->setValue (hq ? 1.0f : 0.0f);
    plugin->prepareToPlay (kRate, kBlock);
    return plugin;
}

// Resident set size of this process in bytes.
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE));
}

// Arguments: format (0 VST3, 1 VST2), HQ (0 off, 1 on).
void BM_WholePlugin (benchmark::State& state)
{
    auto plugin = preparedPlugin (static_cast<int> (state.range (0)), state.range (1) != 0);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the plug-in did not load");
        return;
    }
    const auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, kBlock * 16, kRate);
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    int position = 0;
    const auto processOne = [&] {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, pink, c, position * kBlock, kBlock);
        position = (position + 1) % 16;
        plugin->processBlock (block, midi);
    };
    // one second to settle (an HQ swap fades in over 100 ms)
    for (int i = 0; i < static_cast<int> (kRate / kBlock); ++i)
        processOne();
    for (auto _ : state)
    {
        processOne();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    plugin->releaseResources();
}
BENCHMARK (BM_WholePlugin)->ArgNames ({ "vst2", "hq" })->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 1, 1 })->Unit (benchmark::kMicrosecond);

// Eight prepared VST3 instances with HQ on (its graphs are the larger), after a block each.
void BM_MemoryPerInstance (benchmark::State& state)
{
    initialiseJuce();
    // the first instance loads the library and JUCE's statics: not counted
    auto warmUp = preparedPlugin (0, true);
    for (auto _ : state)
    {
        const double before = residentBytes();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        juce::AudioBuffer<float> block (2, kBlock);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            plugins.push_back (preparedPlugin (0, true));
            block.clear();
            plugins.back()->processBlock (block, midi);
        }
        const double after = residentBytes();
        state.counters["MiB_per_instance"] = (after - before) / 8.0 / (1024.0 * 1024.0);
    }
}
BENCHMARK (BM_MemoryPerInstance)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
