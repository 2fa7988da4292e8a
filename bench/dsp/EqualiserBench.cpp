// The magnitude-response equaliser on 48 kHz stereo in 512-sample blocks, minimum phase, settled and
// while a new response arrives every block (so a crossfade between two engines always runs and a
// response is converted to taps once per crossfade). Reported as a realtime factor: seconds of audio
// per second of CPU.
#include "dsp/KYRFAMEQ.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr unsigned channels = 2;

void equaliser (benchmark::State& state)
{
    const unsigned fftSize = unsigned (state.range (0));
    const bool switching = state.range (1) != 0;
    KYRFAMEQ<float, double> eq;
    eq.setup (blockSize, sampleRate, channels, fftSize, false, 3.0);

    std::vector<double> responses[2];
    for (int r = 0; r < 2; ++r)
    {
        responses[r].resize (eq.getNumBins());
        for (unsigned k = 0; k < eq.getNumBins(); ++k)
            responses[r][k] = (r == 0 ? 4.0 : -3.0) * std::sin (0.002 * k) + 0.5 * r;
    }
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
// 5333 us), minimum phase. Each iteration sets a new response and times every block until the
// crossfade has ended; the counters give the slowest block, its share of the block budget, and the
// mean block cost while settled.
void equaliserWorstBlock (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    const unsigned fftSize = unsigned (state.range (0));
    KYRFAMEQ<float, double> eq;
    eq.setup (blockSize, rate, channels, fftSize, false, 3.0);

    std::vector<double> responses[2];
    for (int r = 0; r < 2; ++r)
    {
        responses[r].resize (eq.getNumBins());
        for (unsigned k = 0; k < eq.getNumBins(); ++k)
            responses[r][k] = (r == 0 ? 4.0 : -3.0) * std::sin (0.002 * k) + 0.5 * r;
    }
    KYRAudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    auto fill = [&] {
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < blockSize; ++i)
                buffer.getWritePointer (c)[i] = d (rng);
    };
    using Clock = std::chrono::steady_clock;
    // a response set on the audio thread counts towards the block it precedes
    auto timeBlock = [&] (const double* response = nullptr) {
        fill();
        const auto t0 = Clock::now();
        if (response != nullptr)
            eq.setResponse (response);
        eq.processFloatBuffer (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    };
    eq.setResponse (responses[0].data());
    for (int i = 0; i < 400; ++i) // settle: first load and any crossfade
        timeBlock();

    double worst = 0.0, settledSum = 0.0;
    long settledBlocks = 0, changes = 0, totalBlocks = 0;
    unsigned which = 1;
    for (auto _ : state)
    {
        const double* response = responses[which].data();
        which ^= 1u;
        ++changes;
        int blocks = 0;
        // until the new taps are in and the crossfade is over (75 ms = 15 blocks at 96 kHz)
        do
        {
            worst = std::max (worst, timeBlock (blocks == 0 ? response : nullptr));
            ++blocks;
        } while ((eq.isSwitching() || eq.isResponsePending() || blocks < 4) && blocks < 2000);
        totalBlocks += blocks;
        for (int i = 0; i < 8; ++i)
        {
            settledSum += timeBlock();
            ++settledBlocks;
        }
    }
    state.counters["worstBlock_us"] = worst;
    state.counters["worstBlock_pctOfBudget"] = 100.0 * worst / (1e6 * blockSize / rate);
    state.counters["settledBlock_us"] = settledSum / double (std::max (1L, settledBlocks));
    state.counters["changes"] = double (changes);
    state.counters["blocksPerChange"] = double (totalBlocks) / double (std::max (1L, changes));
}
} // namespace

BENCHMARK (equaliserWorstBlock)->ArgNames ({ "fft" })->Arg (4096)->Arg (8192)->Arg (16384)->Arg (32768)->Iterations (20)->Unit (benchmark::kMillisecond);
BENCHMARK (equaliser)->ArgNames ({ "fft", "switching" })->Args ({ 4096, 0 })->Args ({ 4096, 1 })->Args ({ 16384, 0 })->Args ({ 16384, 1 });
