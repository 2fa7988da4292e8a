// The gain computer on a stereo programme whose level keeps moving across the threshold, so the
// recursion takes its logarithm and exponential on most samples. Reported as a realtime factor:
// seconds of 48 kHz audio per second of CPU, 512-sample blocks.
#include "dsp/KYRGainComputer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr unsigned channels = 2;
constexpr unsigned blocksPerRound = 64;

template <typename T>
void gainComputer (benchmark::State& state)
{
    const bool linked = state.range (0) != 0, softClip = state.range (1) != 0;
    KYRGainComputer<T> gc (blockSize, sampleRate, channels);
    gc.mThreshold = T (0.5);
    gc.mLinkChannels = linked;
    gc.mSoftClipScale = T (3.9);
    gc.mSoftClipAmount = softClip ? T (1) : T (0);

    std::vector<T> levels (size_t (blockSize) * blocksPerRound * channels);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = T (std::fabs (1.2 * std::sin (0.0021 * double (i)) + 0.3 * std::sin (0.37 * double (i))));

    unsigned block = 0;
    for (auto _ : state)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            const T* src = levels.data() + (size_t (block) * channels + c) * blockSize;
            T* dst = gc.mLevels.getWritePointer (c);
            for (unsigned k = 0; k < blockSize; ++k)
                dst[k] = src[k];
        }
        gc.process (blockSize);
        benchmark::DoNotOptimize (gc.mLevels.getReadPointer (0));
        block = (block + 1) % blocksPerRound;
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_TEMPLATE (gainComputer, double)->ArgNames ({ "linked", "softclip" })->Args ({ 0, 0 })->Args ({ 1, 1 });
BENCHMARK_TEMPLATE (gainComputer, float)->ArgNames ({ "linked", "softclip" })->Args ({ 0, 0 })->Args ({ 1, 1 });
