#pragma once
// Shared pieces of the effect benchmarks: a stereo block of noise that is copied in before every
// process call (512 samples unless a graph runs longer blocks at its oversampled rate), and the
// realtime counter (seconds of audio processed per second).

#include "dsp/KYRAudioBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

struct BenchSignal
{
    static constexpr unsigned kBlock = 512;
    static constexpr unsigned kChannels = 2;

    explicit BenchSignal (double level, unsigned seed = 3, unsigned blockSize = kBlock)
        : block (blockSize), input (kChannels * blockSize), buffer (kChannels, blockSize)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-level, level);
        for (double& x : input)
            x = d (rng);
    }

    KYRAudioBuffer<double>& fill()
    {
        for (unsigned c = 0; c < kChannels; ++c)
            std::copy (input.begin() + c * block, input.begin() + (c + 1) * block, buffer.getWritePointer (c));
        return buffer;
    }

    // samples: how many samples at `rate` one iteration processes
    static void reportRealtime (benchmark::State& state, double rate, unsigned samples = kBlock)
    {
        state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * samples / rate,
                                                         benchmark::Counter::kIsRate);
    }

    unsigned block;
    std::vector<double> input;
    KYRAudioBuffer<double> buffer;
};
