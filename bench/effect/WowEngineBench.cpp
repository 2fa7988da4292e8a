// The wow/flutter engine on stereo 512-sample host blocks of noise: in the plain graph at 48 kHz
// (8-point Lagrange kernel) and in the HQ graph of a 48 kHz host (96 kHz, optimal-2x kernel with its
// pre-filter), at depth 0 and 100 %, with and without the randomisation the product uses (phase
// offset, amount 200 %). Reported as a realtime factor (seconds of audio per second) and the heap the
// engine holds (the delay line dominates).

#include "BenchSignal.h"
#include "effect/tape/KYR6117DSP.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace
{
constexpr unsigned kHostBlock = 512;
constexpr unsigned kChannels = 2;
constexpr double kHostRate = 48000.0;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void KYR6117DSP_process (benchmark::State& state)
{
    const unsigned factor = state.range (0) != 0 ? 2 : 0;
    const float depth = float (state.range (1));
    const bool randomised = state.range (2) != 0;

    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = kHostBlock;
    config.sampleRate = kHostRate;
    config.numInputChannels = config.numOutputChannels = kChannels;

    const size_t heapBefore = heapInUse();
    auto engine = std::make_unique<KYR6117DSP> (config, factor);
    const size_t heapBytes = heapInUse() - heapBefore;

    // as the effect graph sets it up
    engine->setParameter (KYR6117DSP::kShape, 28.0f, true);
    engine->setParameter (KYR6117DSP::kAoo, 0.0f, true);
    engine->setParameter (KYR6117DSP::kDepth, depth, true);
    if (randomised)
    {
        engine->setParameter (KYR6117DSP::kRandomMode, 5.0f, true);
        engine->setParameter (KYR6117DSP::kRandomAmount, 200.0f, true);
        engine->setParameter (KYR6117DSP::kRandomRate, 2.75f, true);
        engine->setParameter (KYR6117DSP::kRandomSmoothing, 75.0f, true);
    }

    const unsigned block = kHostBlock * (factor == 0 ? 1 : factor);
    BenchSignal signal (0.5, 3, block);

    for (auto _ : state)
    {
        auto& buffer = signal.fill();
        engine->process64 (buffer, buffer, nullptr, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, kHostRate, kHostBlock);
    state.counters["heapBytes"] = benchmark::Counter (double (heapBytes));
}

// Construction with the line sized for depth multiplier 2^am: the product's reachable range (am 0)
// against the full parameter range (am 8, the sizing for multiplier 256).
void KYR6117DSP_construct (benchmark::State& state)
{
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = kHostBlock;
    config.sampleRate = kHostRate;
    config.numInputChannels = config.numOutputChannels = kChannels;
    size_t heapBytes = 0;
    for (auto _ : state)
    {
        const size_t heapBefore = heapInUse();
        auto engine = std::make_unique<KYR6117DSP> (config, 0, unsigned (state.range (0)));
        heapBytes = heapInUse() - heapBefore;
        benchmark::DoNotOptimize (engine.get());
    }
    state.counters["heapBytes"] = benchmark::Counter (double (heapBytes));
}
} // namespace

BENCHMARK (KYR6117DSP_construct)->ArgName ("maxAm")->Arg (0)->Arg (8)->Unit (benchmark::kMillisecond);

BENCHMARK (KYR6117DSP_process)
    ->ArgNames ({ "hq", "depth", "random" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 100 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
