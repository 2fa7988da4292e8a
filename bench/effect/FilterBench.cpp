// The filter section on stereo 512-sample blocks of noise while its cutoffs and resonances move every
// block (plain 44.1 kHz with its compensation stages, plain 48 kHz, HQ 96 kHz), with a fixed tilt.

#include "BenchSignal.h"
#include "effect/filter/KYR6102FilterSection.h"

#include <cmath>
#include <memory>

namespace
{
void KYR6102FilterSection_process (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const bool hq = state.range (1) != 0;
    KYR6102FilterSection section (BenchSignal::kBlock, rate, BenchSignal::kChannels, std::make_shared<KYRResetter>(), hq);
    section.mTilt.set (3.0f);
    BenchSignal signal (0.5);
    section.process (signal.fill(), BenchSignal::kBlock);

    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 0.05;
        const double sweep = 0.5 + 0.5 * std::sin (phase);
        section.mHighCut.setFrequency (1000.0 * std::pow (15.0, sweep));
        section.mHighCut.setResonance (24.0 * sweep);
        section.mHighCut.setSlope (-0.5);
        section.mLowCut.setFrequency (30.0 * std::pow (10.0, 1.0 - sweep));
        section.mLowCut.setResonance (20.0 * (1.0 - sweep));
        section.mLowCut.setSlope (0.3);
        section.process (signal.fill(), BenchSignal::kBlock);
        benchmark::DoNotOptimize (signal.buffer.getReadPointer (0));
    }
    BenchSignal::reportRealtime (state, rate);
}
} // namespace

BENCHMARK (KYR6102FilterSection_process)
    ->ArgNames ({ "rate", "hq" })
    ->Args ({ 44100, 0 })
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 1 })
    ->Unit (benchmark::kMicrosecond);
