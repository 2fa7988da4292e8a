// The effect graph alone, stereo, as the DSP host of a 48 kHz host builds it: the plain graph on
// 512-sample blocks and the HQ graph (factor 2) on 1024-sample blocks at 96 kHz, at the default
// parameters and at a heavy setting with every stage at work. Realtime factor: seconds of host audio
// per second of CPU; set beside the converter benchmarks it gives the converters' share of HQ.

#include "BenchSignal.h"
#include "effect/KYR6102DSP.h"

#include <utility>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;

// (parameter index, plain value): tube 200 % "6L6 Hi" with bias, noise and two-stage ripple; tape 200 %
// "C90 Toy" with bias and noise; opto 200 % between the stages; filter and emphasis with resonance,
// slopes and tilt; wow 50 % with randomisation; Drive +12 dB.
const std::vector<std::pair<unsigned, float>> kHeavy = {
    { 2, 200.0f }, { 3, 5.0f }, { 4, 60.0f }, { 5, 40.0f }, { 57, 50.0f }, { 59, 1.0f },
    { 7, 200.0f }, { 8, 6.0f }, { 9, 50.0f }, { 10, 40.0f },
    { 13, 200.0f }, { 14, 1.0f },
    { 24, 3.0f }, { 26, 6.0f }, { 27, 50.0f }, { 29, 6.0f }, { 30, -50.0f },
    { 34, -3.0f }, { 36, 6.0f }, { 37, 40.0f }, { 39, 6.0f }, { 40, 40.0f },
    { 45, 50.0f }, { 53, 50.0f }, { 1, 50.0f },
};

void graphBench (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    const bool heavy = state.range (1) != 0;

    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = BenchSignal::kBlock;
    config.sampleRate = kHostRate;
    config.numInputChannels = config.numOutputChannels = BenchSignal::kChannels;
    config.inputLayout = config.outputLayout = 1;
    config.wrapperType = 2;
    KYR6102DSP graph (config, hq ? 2u : 0u);
    graph.reset();
    if (heavy)
        for (const auto& [index, value] : kHeavy)
            graph.setParameter (index, value, true);

    const unsigned block = graph.getProcessingBlockSize();
    BenchSignal signal (0.5, 3, block);
    KYRAudioBuffer<float> io (BenchSignal::kChannels, block);
    auto processBlock = [&]
    {
        io.copyFrom (signal.fill(), block);
        graph.prepareBlock();
        graph.process (io, io, nullptr, block);
        graph.clearChanges();
    };
    // past the routing fade-in and the stages' start-up fades
    for (int b = 0; b < 40; ++b)
        processBlock();

    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize (io.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, kHostRate, BenchSignal::kBlock);
}
} // namespace

BENCHMARK (graphBench)
    ->Name ("KYR6102DSP")
    ->ArgNames ({ "hq", "heavy" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
