// The wow/flutter engine's fractional delay line: a stereo block written, then read back at a delay
// that moves every sample, in both of the engine's configurations (8-point Lagrange at 48 kHz, the
// pre-filtered optimal-2x kernel at 96 kHz). Reported as a realtime factor: seconds of audio per
// second of CPU, 512-sample blocks at the base rate.
#include "effect/tape/KYRInterpolatedDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void runModulatedReads (benchmark::State& state, int type, double sampleRate, int factor)
{
    const unsigned blockSize = 512 * unsigned (factor);
    constexpr unsigned kChannels = 2;
    constexpr unsigned kCapacity = 8000;
    KYRInterpolatedDelay delay;
    delay.setup (type, kChannels, blockSize, kCapacity, sampleRate, factor);

    KYRAudioBuffer<double> block (kChannels, blockSize), out (kChannels, blockSize);
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < blockSize; ++i)
            block.getWritePointer (c)[i] = std::sin (0.01 * i + c);

    // a slow sweep over most of the capacity, precomputed so that only the delay line is timed
    constexpr unsigned kBlocks = 64;
    std::vector<double> sweep (size_t (kBlocks) * blockSize);
    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = 2000.0 + 1500.0 * std::sin (2.0 * M_PI * double (i) / double (sweep.size()));

    unsigned b = 0;
    for (auto _ : state)
    {
        const double* delays = sweep.data() + size_t (b) * blockSize;
        b = (b + 1) % kBlocks;
        delay.write (block, blockSize);
        for (unsigned c = 0; c < kChannels; ++c)
            delay.readModulated (c, delays, out.getWritePointer (c), blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (1));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void BM_KYRInterpolatedDelay_Lagrange8_48k (benchmark::State& state)
{
    runModulatedReads (state, 4, 48000.0, 1);
}

void BM_KYRInterpolatedDelay_Optimal2xPreFilter_96k (benchmark::State& state)
{
    runModulatedReads (state, 2, 96000.0, 2);
}

BENCHMARK (BM_KYRInterpolatedDelay_Lagrange8_48k);
BENCHMARK (BM_KYRInterpolatedDelay_Optimal2xPreFilter_96k);
} // namespace
