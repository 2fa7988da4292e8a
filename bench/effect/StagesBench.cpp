// The stage container at default settings as the default routing runs it: tube, the tape call, then
// the opto section, with both meter captures and the graph's wow engine, stereo 512-sample host blocks
// of noise at 48 kHz and in the HQ graph (96 kHz, 1024-sample blocks). Realtime factor: seconds of
// host audio per second of CPU.

#include "BenchSignal.h"
#include "effect/KYR6102Stages.h"

#include <memory>
#include <random>

namespace
{
constexpr double kHostRate = 48000.0;

void stagesBench (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    const unsigned factor = hq ? 2u : 1u;
    const unsigned block = BenchSignal::kBlock * factor;
    const double rate = kHostRate * factor;
    const unsigned channels = BenchSignal::kChannels;

    auto compensation = std::make_shared<KYREasingFloat<double>> (block, rate);
    compensation->addTransform (KYREasingFloat<double>::kDecibelsToGain);
    compensation->jumpTo (0.0);
    KYR6102Stages stages (block, rate, channels, std::make_shared<KYRResetter>(), 1u, hq, compensation);
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = BenchSignal::kBlock;
    config.sampleRate = kHostRate;
    config.numInputChannels = config.numOutputChannels = channels;
    auto wow = std::make_shared<KYR6117DSP> (config, hq ? 2u : 0u);
    wow->setParameter (10, 0.0f, true);
    wow->setParameter (8, 28.0f, true);
    stages.mTape.setWow (wow);

    KYRAudioBuffer<double> source (channels, block), x (channels, block);
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < block; ++i)
            source.getWritePointer (c)[i] = d (rng);

    auto processBlock = [&]
    {
        x.copyFrom (source, block);
        wow->prepareBlock();
        compensation->advance (block);
        stages.mCaptureA.prepare (block);
        stages.mCaptureB.prepare (block);
        stages.mTube.process (x, stages.mCaptureA, block);
        stages.processTape (x, block);
        stages.mOpto.process (x, &stages.mCaptureA, &stages.mCaptureB, block, false);
        wow->clearChanges();
    };
    // past the first blocks' fades
    for (int b = 0; b < 40; ++b)
        processBlock();

    for (auto _ : state)
    {
        processBlock();
        benchmark::DoNotOptimize (x.getReadPointer (1));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * BenchSignal::kBlock / kHostRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (stagesBench)->Name ("KYR6102Stages")->ArgNames ({ "hq" })->ArgsProduct ({ { 0, 1 } })->Unit (benchmark::kMicrosecond);
