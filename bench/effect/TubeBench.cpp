// The tube stage on stereo 512-sample blocks of noise: modes 0, 5, 7 and the 12AX7 at amount 100 % and
// 200 %, at 48 kHz and as in an HQ graph (96 kHz, 8x shaper), with the bias settled or kept ramping (the
// bias-offset chain then runs every block). Reported as a realtime factor: seconds of audio per second.

#include "effect/KYR6102MeterCapture.h"
#include "effect/tube/KYR6102AnalogTube.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr unsigned kBlock = 512;
constexpr unsigned kChannels = 2;

void KYR6102AnalogTube_process (benchmark::State& state)
{
    const int mode = int (state.range (0));
    const double amount = double (state.range (1)) / 100.0;
    const bool hq = state.range (2) != 0;
    const bool biasRamping = state.range (3) != 0;
    const double rate = hq ? 96000.0 : 48000.0;

    auto compensation = std::make_shared<KYREasingFloat<double>> (kBlock, rate);
    compensation->jumpTo (1.0);
    KYR6102AnalogTube tube (kBlock, rate, kChannels, std::make_shared<KYRResetter>(), 1, hq, compensation);
    KYR6102MeterCapture capture (kBlock, kChannels);
    tube.mParameters.set (KYR6102AnalogTube::kMode, float (mode));
    tube.mParameters.set (KYR6102AnalogTube::kAmount, float (amount));
    tube.mParameters.set (KYR6102AnalogTube::kBias, 0.5f);
    tube.mParameters.set (KYR6102AnalogTube::kNoiseDb, -20.0f);

    std::mt19937 rng (3);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    std::vector<double> input (kChannels * kBlock);
    for (double& x : input)
        x = d (rng);
    KYRAudioBuffer<double> buffer (kChannels, kBlock);
    auto fill = [&]
    {
        for (unsigned c = 0; c < kChannels; ++c)
            std::copy (input.begin() + c * kBlock, input.begin() + (c + 1) * kBlock, buffer.getWritePointer (c));
    };
    // past the start-up fades and, when settled, past the bias offsets' settling
    for (int b = 0; b < int (rate / kBlock); ++b)
    {
        fill();
        tube.process (buffer, capture, kBlock);
    }

    // a new bias target every 100 ms keeps the 250 ms bias ramp moving
    const unsigned toggleBlocks = unsigned (0.1 * rate / kBlock);
    unsigned block = 0;
    for (auto _ : state)
    {
        if (biasRamping && ++block % toggleBlocks == 0)
            tube.mParameters.set (KYR6102AnalogTube::kBias, (block / toggleBlocks) % 2 != 0 ? 1.0f : 0.0f);
        fill();
        tube.process (buffer, capture, kBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (KYR6102AnalogTube_process)
    ->ArgNames ({ "mode", "amount", "hq", "biasRamping" })
    ->ArgsProduct ({ { 0, 5, 7, 8 }, { 100, 200 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
