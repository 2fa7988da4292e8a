// The magnitude-response equaliser on 48 kHz stereo in 512-sample blocks, minimum phase, settled and
// while a new response arrives every block (so a crossfade between two engines always runs and a
// response is converted to taps once per crossfade). Reported as a realtime factor: seconds of audio
// per second of CPU.
#include "dsp/KYRFAMEQ.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <time.h>
#include <vector>

namespace
{
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr unsigned channels = 2;

// two different smooth responses over the bins
std::array<std::vector<double>, 2> testResponses (unsigned numBins)
{
    std::array<std::vector<double>, 2> responses;
    for (int r = 0; r < 2; ++r)
    {
        responses[r].resize (numBins);
        for (unsigned k = 0; k < numBins; ++k)
            responses[r][k] = (r == 0 ? 4.0 : -3.0) * std::sin (0.002 * k) + 0.5 * r;
    }
    return responses;
}

void equaliser (benchmark::State& state)
{
    const unsigned fftSize = unsigned (state.range (0));
    const bool switching = state.range (1) != 0;
    KYRFAMEQ<float, double> eq;
    eq.setup (blockSize, sampleRate, channels, fftSize, false, 3.0);

    const auto responses = testResponses (eq.getNumBins());
    eq.setResponse (responses[0].data());

    KYRAudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> input (blockSize * channels);
    for (auto& x : input)
        x = d (rng);

    unsigned block = 0;
    for (auto _ : state)
    {
        if (switching)
            eq.setResponse (responses[++block % 2].data());
        for (unsigned c = 0; c < channels; ++c)
            std::copy (input.begin() + c * blockSize, input.begin() + (c + 1) * blockSize, buffer.getWritePointer (c));
        eq.processFloatBuffer (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
// The worst single block around a response change: 96 kHz stereo, 512-sample blocks (a budget of
// 5333 us), minimum phase, with the rebuild spread over blocks (spread:1) or done within one block
// (spread:0, the cost of a one-shot rebuild). Each iteration sets a new response on the audio thread and
// times every block until the crossfade has ended. A block's time is its thread CPU time, the least seen
// at its position over all iterations; the worst such block is reported with
// its share of the block budget, the blocks a change takes and the mean block cost while settled.
void equaliserWorstBlock (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    const unsigned fftSize = unsigned (state.range (0));
    KYRFAMEQ<float, double> eq;
    eq.setup (blockSize, rate, channels, fftSize, false, 3.0);
    if (state.range (1) == 0)
        eq.setRebuildBudget (0.0);

    const auto responses = testResponses (eq.getNumBins());
    KYRAudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    // a block's cost is the CPU time of this thread, so that time other processes take the core away
    // (benchmarks often share the machine) does not count
    auto cpuNow = [] {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return double (t.tv_sec) * 1e6 + double (t.tv_nsec) * 1e-3;
    };
    // a response set on the audio thread counts towards the block it precedes
    auto timeBlock = [&] (const double* response = nullptr) {
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < blockSize; ++i)
                buffer.getWritePointer (c)[i] = d (rng);
        const double t0 = cpuNow();
        if (response != nullptr)
            eq.setResponse (response);
        eq.processFloatBuffer (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return cpuNow() - t0;
    };
    eq.setResponse (responses[0].data());
    for (int i = 0; i < 400; ++i) // settle: first load and any crossfade
        timeBlock();

    std::vector<double> least;
    double settledSum = 0.0;
    long settledBlocks = 0, changes = 0, totalBlocks = 0, rebuildBlocks = 0;
    unsigned which = 1;
    for (auto _ : state)
    {
        const double* response = responses[which].data();
        which ^= 1u;
        ++changes;
        size_t blocks = 0;
        bool rebuilt = false;
        // until the new taps are in and the crossfade is over (75 ms = 15 blocks at 96 kHz)
        do
        {
            const double t = timeBlock (blocks == 0 ? response : nullptr);
            if (least.size() <= blocks)
                least.push_back (t);
            least[blocks] = std::min (least[blocks], t);
            ++blocks;
            if (! rebuilt && ! eq.isRebuilding() && ! eq.isResponsePending())
            {
                rebuilt = true; // this block finished the new engine and started the crossfade
                rebuildBlocks += long (blocks);
            }
        } while ((eq.isSwitching() || eq.isResponsePending() || eq.isRebuilding() || blocks < 4) && blocks < 2000);
        totalBlocks += long (blocks);
        for (int i = 0; i < 8; ++i)
        {
            settledSum += timeBlock();
            ++settledBlocks;
        }
    }
    const double worst = least.empty() ? 0.0 : *std::max_element (least.begin(), least.end());
    state.counters["worstBlock_us"] = worst;
    state.counters["worstBlock_pctOfBudget"] = 100.0 * worst / (1e6 * blockSize / rate);
    state.counters["settledBlock_us"] = settledSum / double (std::max (1L, settledBlocks));
    state.counters["rebuildBlocks"] = double (rebuildBlocks) / double (std::max (1L, changes));
    state.counters["blocksPerChange"] = double (totalBlocks) / double (std::max (1L, changes));
}
} // namespace

BENCHMARK (equaliserWorstBlock)
    ->ArgNames ({ "fft", "spread" })
    ->ArgsProduct ({ { 4096, 8192, 16384, 32768 }, { 0, 1 } })
    ->Iterations (30)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (equaliser)->ArgNames ({ "fft", "switching" })->Args ({ 4096, 0 })->Args ({ 4096, 1 })->Args ({ 16384, 0 })->Args ({ 16384, 1 });
