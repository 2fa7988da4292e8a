// The opto section compressing stereo 512-sample blocks of loud noise at amount 150 %, at 48 kHz and as
// in an HQ graph (96 kHz, detector at 8x), in the normal and the detect-only pass.

#include "BenchSignal.h"
#include "effect/KYR6102Opto.h"

#include <memory>

namespace
{
void KYR6102Opto_process (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    const bool detectOnly = state.range (1) != 0;
    const double rate = hq ? 96000.0 : 48000.0;
    KYR6102Opto opto (BenchSignal::kBlock, rate, BenchSignal::kChannels, std::make_shared<KYRResetter>(), hq,
                      hq ? 64u : 0u);
    opto.setCompressorMode (true);
    opto.setAmount (1.5);
    KYR6102MeterCapture vu (BenchSignal::kBlock, BenchSignal::kChannels), meter (BenchSignal::kBlock, BenchSignal::kChannels);
    vu.setEnabled (true);
    meter.setEnabled (true);
    BenchSignal signal (1.5);
    for (int b = 0; b < 100; ++b)
        opto.process (signal.fill(), &vu, &meter, BenchSignal::kBlock, detectOnly);

    for (auto _ : state)
    {
        vu.prepare (BenchSignal::kBlock);
        meter.prepare (BenchSignal::kBlock);
        opto.process (signal.fill(), &vu, &meter, BenchSignal::kBlock, detectOnly);
        benchmark::DoNotOptimize (signal.buffer.getReadPointer (0));
    }
    BenchSignal::reportRealtime (state, rate);
}
} // namespace

BENCHMARK (KYR6102Opto_process)
    ->ArgNames ({ "hq", "detectOnly" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
