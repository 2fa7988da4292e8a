// The ladder filter on stereo audio, with its cutoff target moving every block (the per-sample
// coefficient path, the expensive one) or settled (block path), with or without the compensation stage
// towards twice the rate (which recomputes its FIRs once per moving block). Resonance 21 dB keeps the
// saturating feedback path running. Reported as a realtime factor: seconds of 48 kHz audio per second
// of CPU, 512-sample blocks.
#include "dsp/KYRLadderFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr unsigned channels = 2;

void ladderFilter (benchmark::State& state)
{
    const bool moving = state.range (0) != 0, compensated = state.range (1) != 0;
    auto resetter = std::make_shared<KYRResetter>();
    KYRLadderFilter filter (blockSize, sampleRate, channels, KYRLadderFilterBase::kHighCut, 0.0, resetter);
    filter.enableCompensation (! compensated, 2 * sampleRate);
    resetter->resetAll();
    filter.setFrequency (2000.0);
    filter.setResonance (21.0);
    filter.setSlope (-0.7);

    KYRAudioBuffer<double> buffer (channels, blockSize);
    KYRAudioBuffer<double> input (channels, blockSize);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < blockSize; ++i)
            input.getWritePointer (c)[i] = 0.3 * std::sin (0.07 * i + c) + 0.2 * std::sin (0.011 * i);

    unsigned block = 0;
    for (auto _ : state)
    {
        if (moving)
            filter.setFrequency (2000.0 * std::exp2 (2.0 * std::sin (0.05 * block)));
        buffer.copyFrom (input, blockSize);
        filter.process (buffer, blockSize);
        filter.addFeedbackSignal (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++block;
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (ladderFilter)->ArgNames ({ "moving", "compensated" })->Args ({ 1, 0 })->Args ({ 0, 0 })->Args ({ 1, 1 })->Args ({ 0, 1 });
