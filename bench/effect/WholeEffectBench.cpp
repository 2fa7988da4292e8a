// The whole effect through the DSP host as the processor drives it: stereo 512-sample blocks of noise,
// at 44.1, 48 and 96 kHz, HQ off and on, at the default parameters and at the graph benchmark's heavy
// setting. Counters: realtime (seconds of audio per second of CPU) and slowest, the slowest block's
// time as a fraction of the block's duration. Beside it the host's converter pair alone, for the
// per-stage cost table, and the heap held by one DSP host.

#include "BenchSignal.h"
#include "effect/KYRPublicDSP.h"
#include "tests/graph/GraphFixture.h"

#include <malloc.h>

#include <chrono>
#include <memory>

namespace
{
constexpr unsigned kChannels = BenchSignal::kChannels;
constexpr unsigned kBlock = BenchSignal::kBlock;

KYRAbstractDSP::HostConfig stereoConfig (double rate)
{
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = kBlock;
    config.sampleRate = rate;
    config.numInputChannels = config.numOutputChannels = kChannels;
    config.inputLayout = config.outputLayout = 1;
    return config;
}

void wholeEffect (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const bool hq = state.range (1) != 0;
    const bool heavy = state.range (2) != 0;

    KYRPublicDSP host (stereoConfig (rate), hq);
    if (heavy)
        for (const auto& [index, value] : graphtest::heavy())
            host.setParameter (index, value);

    BenchSignal signal (0.25);
    KYRAudioBuffer<float> output (kChannels, kBlock);
    for (unsigned c = 0; c < kChannels; ++c)
        host.mOutputHolder.setChannelPointer (c, output.getWritePointer (c));
    host.mOutputHolder.setNumSamples (kBlock);

    auto processBlock = [&]
    {
        host.mHostInput.copyFrom (signal.fill(), kBlock);
        host.processBlock (kBlock, false);
    };
    // past the start-up ramps and fades
    for (int b = 0; b < 100; ++b)
        processBlock();

    double slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        slowest = std::max (slowest, seconds);
        benchmark::DoNotOptimize (output.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, rate);
    state.counters["slowest"] = slowest / (kBlock / rate);
}

// The HQ path's converter pair alone: 512 host samples up to twice the rate and back.
void hostConverters (benchmark::State& state)
{
    const double rate = double (state.range (0));
    KYRSRC<double> up, down;
    up.setup (rate, kBlock, 2.0 * rate, kChannels);
    down.setup (2.0 * rate, 2 * kBlock, rate, kChannels);

    BenchSignal signal (0.25);
    KYRAudioBuffer<float> input (kChannels, kBlock), oversampled (kChannels, up.getDestCapacity()),
        output (kChannels, down.getDestCapacity());
    input.copyFrom (signal.fill(), kBlock);
    for (auto _ : state)
    {
        unsigned m = 0, k = 0;
        up.processSrc (input, kBlock, oversampled, &m);
        down.processSrc (oversampled, m, output, &k);
        benchmark::DoNotOptimize (output.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, rate);
}

// Heap bytes in use after building one DSP host (stereo, 512-sample blocks): without HQ it holds both
// graphs, with HQ only the oversampled one. Counted by the allocator, so aligned arrays count too.
void instanceMemory (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const bool hq = state.range (1) != 0;
    double bytes = 0.0;
    for (auto _ : state)
    {
        malloc_trim (0);
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto host = std::make_unique<KYRPublicDSP> (stereoConfig (rate), hq);
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        bytes = double (after) - double (before);
        benchmark::DoNotOptimize (host.get());
    }
    state.counters["bytes"] = bytes;
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (wholeEffect)
    ->Name ("WholeEffect")
    ->ArgNames ({ "rate", "hq", "heavy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (hostConverters)->Name ("HostConverters2x")->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (instanceMemory)
    ->Name ("InstanceMemory")
    ->ArgNames ({ "rate", "hq" })
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
