// The whole tape stage as the graph runs it: stereo noise through the models, the pre-stage, both
// noises (noise key 0 dB) and the graph's wow engine (amount 100 %), in mode 0 (model one without
// pre-stage), 6 (model one with the pre-stage) and 8 (model two), at 48 kHz and in the HQ graph at
// 96 kHz. Realtime factor: seconds of audio per second of CPU, 512-sample host blocks.
#include "BenchSignal.h"
#include "effect/tape/KYR6102Tape.h"

#include <benchmark/benchmark.h>

#include <memory>

using KYR6102AnalogTape::Tape;

namespace
{
constexpr unsigned kChannels = 2;
constexpr unsigned kHostBlock = 512;
constexpr double kHostRate = 48000.0;

void KYR6102AnalogTape_Tape (benchmark::State& state)
{
    const int mode = int (state.range (0));
    const bool oversampled = state.range (1) != 0;
    const unsigned factor = oversampled ? 2u : 1u;
    const unsigned block = kHostBlock * factor;
    const double rate = kHostRate * factor;

    auto resetter = std::make_shared<KYRResetter>();
    Tape stage (block, rate, kChannels, resetter, 1u, oversampled, nullptr);
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = kHostBlock;
    config.sampleRate = kHostRate;
    config.numInputChannels = config.numOutputChannels = kChannels;
    auto wow = std::make_shared<KYR6117DSP> (config, oversampled ? 2u : 0u);
    wow->setParameter (10, 0.0f, true);
    wow->setParameter (8, 28.0f, true);
    stage.setWow (wow);
    stage.setParameter (KYR6102AnalogTape::kTapeMode, float (mode));
    stage.setParameter (KYR6102AnalogTape::kTapeNoiseDb, 0.0f);

    BenchSignal signal (0.5, 1, block);

    for (auto _ : state)
    {
        auto& x = signal.fill();
        wow->prepareBlock();
        stage.process (x, nullptr, block);
        wow->clearChanges();
        benchmark::DoNotOptimize (x.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, kHostRate, kHostBlock);
}
} // namespace

BENCHMARK (KYR6102AnalogTape_Tape)
    ->ArgNames ({ "mode", "hq" })
    ->ArgsProduct ({ { 0, 6, 8 }, { 0, 1 } });
