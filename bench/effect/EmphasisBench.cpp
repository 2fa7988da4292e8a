// The emphasis section's pre- and de-emphasis pass on stereo 512-sample blocks of noise at 48 kHz while
// its tilt keeps ramping between -18 and +18 dB (a response rebuild every 100 ms). Besides the mean,
// the slowest single block is reported (slowest_us), since the rebuild blocks carry the FFT work.

#include "BenchSignal.h"
#include "effect/filter/KYR6102EmphasisSection.h"

#include <ctime>
#include <memory>

namespace
{
// CPU time of this thread: the slowest block is the work it did, not a moment the scheduler took away.
double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) * 1e6 + double (t.tv_nsec) * 1e-3;
}

void KYR6102EmphasisSection_process (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    KYR6102EmphasisSection section (BenchSignal::kBlock, rate, BenchSignal::kChannels, std::make_shared<KYRResetter>());
    section.setKey (KYR6102EmphasisSection::kResonanceLow, 6.0);
    section.setKey (KYR6102EmphasisSection::kFrequencyLow, 120.0);
    section.setKey (KYR6102EmphasisSection::kResonanceHigh, 9.0);
    section.setKey (KYR6102EmphasisSection::kSlopeHigh, -0.3);
    section.setKey (KYR6102EmphasisSection::kFrequencyHigh, 4000.0);
    BenchSignal signal (0.5);

    // a new tilt target every 400 ms keeps the 400 ms ramp moving
    const unsigned toggleBlocks = unsigned (0.4 * rate / BenchSignal::kBlock);
    unsigned block = 0;
    double slowest = 0.0;
    for (auto _ : state)
    {
        if (block++ % toggleBlocks == 0)
            section.setKey (KYR6102EmphasisSection::kTilt, (block / toggleBlocks) % 2 == 0 ? 18.0 : -18.0);
        auto& buffer = signal.fill();
        const double start = threadCpuMicroseconds();
        section.processPre (buffer, BenchSignal::kBlock);
        section.processDe (buffer, BenchSignal::kBlock);
        section.clearChanges();
        const double took = threadCpuMicroseconds() - start;
        if (block > 1) // the first block after set-up converts its responses in one go
            slowest = std::max (slowest, took);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchSignal::reportRealtime (state, rate);
    state.counters["slowest_us"] = slowest;
}
} // namespace

BENCHMARK (KYR6102EmphasisSection_process)->Unit (benchmark::kMicrosecond);
