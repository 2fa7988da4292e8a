// The whole effect through the DSP host as the processor drives it: stereo 512-sample blocks of noise,
// at 44.1, 48 and 96 kHz, HQ off and on, at the default parameters and at the graph benchmark's heavy
// setting. Counters: realtime (seconds of audio per second of CPU) and slowest, the slowest block's
// time as a fraction of the block's duration. WholeEffectBlocks runs 48 kHz at host blocks of 32 to
// 2048 samples (and 512 with the FFT plans from wisdom), with the time per call. Beside them the
// host's converter pair alone, for the per-stage cost table, and the memory one DSP host holds.

#include "BenchSignal.h"
#include "effect/KYRPublicDSP.h"
#include "platform/FourierWisdom.h"
#include "tests/graph/GraphFixture.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr unsigned kChannels = BenchSignal::kChannels;
constexpr unsigned kBlock = BenchSignal::kBlock;

KYRAbstractDSP::HostConfig stereoConfig (double rate, unsigned maxBlock = kBlock)
{
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = maxBlock;
    config.sampleRate = rate;
    config.numInputChannels = config.numOutputChannels = kChannels;
    config.inputLayout = config.outputLayout = 1;
    return config;
}

// One DSP host fed stereo noise a host block at a time, its output in a buffer of its own.
struct DrivenHost
{
    DrivenHost (double rate, unsigned blockSize, bool hq, bool heavy)
        : block (blockSize), host (std::make_unique<KYRPublicDSP> (stereoConfig (rate, blockSize), hq)),
          signal (0.25, 3, blockSize), output (kChannels, blockSize)
    {
        if (heavy)
            for (const auto& [index, value] : graphtest::heavy())
                host->setParameter (index, value);
        for (unsigned c = 0; c < kChannels; ++c)
            host->mOutputHolder.setChannelPointer (c, output.getWritePointer (c));
        host->mOutputHolder.setNumSamples (blockSize);
    }

    void process()
    {
        host->mHostInput.copyFrom (signal.fill(), block);
        host->processBlock (block, false);
        benchmark::DoNotOptimize (output.getReadPointer (1));
    }

    // past the start-up ramps and fades
    void run (double seconds, double rate)
    {
        for (unsigned done = 0; done < unsigned (seconds * rate); done += block)
            process();
    }

    unsigned block;
    std::unique_ptr<KYRPublicDSP> host;
    BenchSignal signal;
    KYRAudioBuffer<float> output;
};

void wholeEffect (benchmark::State& state)
{
    const double rate = double (state.range (0));
    DrivenHost driven (rate, kBlock, state.range (1) != 0, state.range (2) != 0);
    driven.run (100.0 * kBlock / rate, rate);

    double slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        driven.process();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        slowest = std::max (slowest, seconds);
    }
    BenchSignal::reportRealtime (state, rate);
    state.counters["slowest"] = slowest / (kBlock / rate);
}

// Arguments: host block size, HQ, heavy, wisdom (1: the FFT plans come from the wisdom kyr-fft-wisdom
// measured into the cache folder; 0: estimated plans, as before the plug-in imports wisdom).
void wholeEffectBlocks (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto block = unsigned (state.range (0));
    if (state.range (3) != 0
        && kyr::platform::loadFourierWisdom (kyr::platform::fourierWisdomFolder(), false)
               != kyr::platform::FourierWisdomState::Imported)
    {
        state.SkipWithError ("no FFT wisdom: run kyr-fft-wisdom first");
        return;
    }
    DrivenHost driven (rate, block, state.range (1) != 0, state.range (2) != 0);
    kyr::platform::forgetFourierWisdom(); // the plans keep theirs; later hosts plan without
    driven.run (1.0, rate);

    for (auto _ : state)
        driven.process();
    BenchSignal::reportRealtime (state, rate, block);
    state.counters["us_per_call"] = benchmark::Counter (double (state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void blockArguments (benchmark::internal::Benchmark* b)
{
    for (int hq : { 0, 1 })
        for (int heavy : { 0, 1 })
        {
            for (int block : { 32, 128, 512, 2048 })
                b->Args ({ block, hq, heavy, 0 });
            b->Args ({ 512, hq, heavy, 1 });
        }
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

// Resident set size and its peak so far (VmRSS, VmHWM) of this process, in bytes.
struct Resident
{
    double now = 0.0, peak = 0.0;
};

Resident resident()
{
    Resident r;
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
    {
        double kib = 0.0;
        if (std::sscanf (line.c_str(), "VmRSS: %lf", &kib) == 1)
            r.now = kib * 1024.0;
        else if (std::sscanf (line.c_str(), "VmHWM: %lf", &kib) == 1)
            r.peak = kib * 1024.0;
    }
    return r;
}

// Puts the peak resident set size back to the current one (Linux 4.0 and later).
void resetResidentPeak()
{
    if (std::FILE* f = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", f);
        std::fclose (f);
    }
}

// Memory of one DSP host (stereo) built for a host block size: without HQ it holds both graphs, with HQ
// only the oversampled one. Counters: MiB, the heap bytes in use once it is built (counted by the
// allocator, so aligned arrays count too); peak_MiB, the growth of the resident set at its peak during
// construction and a second of processing (temporary work memory and touched pages, heap or not).
void instanceMemory (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const bool hq = state.range (1) != 0;
    const auto block = unsigned (state.range (2));
    double bytes = 0.0, peak = 0.0;
    for (auto _ : state)
    {
        malloc_trim (0);
        resetResidentPeak();
        const Resident start = resident();
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto driven = std::make_unique<DrivenHost> (rate, block, hq, false);
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        bytes = double (after) - double (before);
        driven->run (1.0, rate);
        peak = resident().peak - start.now;
        benchmark::DoNotOptimize (driven.get());
    }
    state.counters["bytes"] = bytes;
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
}

void memoryArguments (benchmark::internal::Benchmark* b)
{
    for (int hq : { 0, 1 })
    {
        for (int rate : { 44100, 48000, 96000, 192000 })
            b->Args ({ rate, hq, 512 });
        for (int block : { 32, 2048 })
            b->Args ({ 48000, hq, block });
    }
}
} // namespace

BENCHMARK (wholeEffect)
    ->Name ("WholeEffect")
    ->ArgNames ({ "rate", "hq", "heavy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (hostConverters)->Name ("HostConverters2x")->ArgNames ({ "rate" })->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeEffectBlocks)
    ->Name ("WholeEffectBlocks")
    ->ArgNames ({ "block", "hq", "heavy", "wisdom" })
    ->Apply (blockArguments)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (instanceMemory)
    ->Name ("InstanceMemory")
    ->ArgNames ({ "rate", "hq", "block" })
    ->Apply (memoryArguments)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
