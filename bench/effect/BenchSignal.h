#pragma once
// Shared pieces of the effect benchmarks: a stereo block of noise that is copied in before every
// process call, and the realtime counter (seconds of audio processed per second).

#include "dsp/KYRAudioBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

struct BenchSignal
{
    static constexpr unsigned kBlock = 512;
    static constexpr unsigned kChannels = 2;

    explicit BenchSignal (double level, unsigned seed = 3) : input (kChannels * kBlock), buffer (kChannels, kBlock)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> d (-level, level);
        for (double& x : input)
            x = d (rng);
    }

    KYRAudioBuffer<double>& fill()
    {
        for (unsigned c = 0; c < kChannels; ++c)
            std::copy (input.begin() + c * kBlock, input.begin() + (c + 1) * kBlock, buffer.getWritePointer (c));
        return buffer;
    }

    static void reportRealtime (benchmark::State& state, double rate)
    {
        state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * kBlock / rate,
                                                         benchmark::Counter::kIsRate);
    }

    std::vector<double> input;
    KYRAudioBuffer<double> buffer;
};
