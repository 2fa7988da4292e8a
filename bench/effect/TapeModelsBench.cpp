// The tape models and the dynamic pre-stage on stereo noise, driven as the tape stage drives them
// (noise on, amount 1.5, bias 0.5, mix 1). AnalogTapeI in a mode without (0) and one with (6) the
// pre-stage, at 48 kHz and in the HQ graph at 96 kHz with its oversampled curve; AnalogTapeII at
// 48 kHz. Reported as a realtime factor: seconds of audio per second of CPU, 512-sample blocks at
// the base rate (1024 at 96 kHz).
#include "BenchSignal.h"
#include "effect/tape/KYR6102AnalogTapeI.h"
#include "effect/tape/KYR6102AnalogTapeII.h"
#include "effect/tape/KYR6102DynamicPreStage.h"
#include "effect/tape/KYR6102SharedProcessData.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace KYR6102AnalogTape;

namespace
{
constexpr unsigned kChannels = 2;
constexpr unsigned kBaseBlock = 512;

template <typename Model, typename... Extra>
void runModel (benchmark::State& state, double rate, int mode, Extra... extra)
{
    const unsigned block = kBaseBlock * unsigned (rate / 48000.0);
    const KYRAudioSetupM setup (kChannels, block, rate);
    TapeParameterMap map;
    initTapeParameters (map);
    SharedProcessData shared (setup, &map, nullptr);
    Model model (setup, extra...);
    const float values[][2] { { kTapeMode, float (mode) }, { kTapeAmount, 1.5f }, { kTapeBias, 0.5f } };
    for (const auto& [key, v] : values)
    {
        map.set (int (key), v);
        model.setParameter (int (key), v);
    }
    // the pre-stage settings the stage derives from the mode row
    const TapeModeSpec& row = tapeModeSpec (std::size_t (mode));
    shared.preStage.seed (1);
    shared.preStage.setDepth (std::min (1.5 * row.preStageDepth, 1.0));
    shared.preStage.setKneeOffset (row.preStageOffset);
    shared.preStage.setWanderRange (std::min (row.preStageWander, 1.0 - row.preStageOffset));

    BenchSignal signal (0.5, 1, block);
    for (auto _ : state)
    {
        auto& x = signal.fill();
        shared.noise.updateParameters();
        model.process (x, block, shared);
        map.clearChanges();
        benchmark::DoNotOptimize (x.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, rate, block);
}

void BM_AnalogTapeI_Mode0_48k (benchmark::State& state) { runModel<AnalogTapeI> (state, 48000.0, 0, false); }
void BM_AnalogTapeI_Mode6PreStage_48k (benchmark::State& state) { runModel<AnalogTapeI> (state, 48000.0, 6, false); }
void BM_AnalogTapeI_Mode0_96kOversampled (benchmark::State& state) { runModel<AnalogTapeI> (state, 96000.0, 0, true); }
void BM_AnalogTapeI_Mode6PreStage_96kOversampled (benchmark::State& state)
{
    runModel<AnalogTapeI> (state, 96000.0, 6, true);
}
void BM_AnalogTapeII_Mode8_48k (benchmark::State& state) { runModel<AnalogTapeII> (state, 48000.0, 8); }

void BM_DynamicPreStage_48k (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    DynamicPreStage stage (kBaseBlock, rate, kChannels, nullptr);
    stage.seed (1);
    stage.setDepth (1.0);
    stage.setKneeOffset (0.2);
    stage.setWanderRange (0.5);
    BenchSignal signal (0.5, 1, kBaseBlock);
    for (auto _ : state)
    {
        auto& x = signal.fill();
        stage.process (x, kBaseBlock);
        benchmark::DoNotOptimize (x.getReadPointer (1));
    }
    BenchSignal::reportRealtime (state, rate, kBaseBlock);
}

BENCHMARK (BM_AnalogTapeI_Mode0_48k);
BENCHMARK (BM_AnalogTapeI_Mode6PreStage_48k);
BENCHMARK (BM_AnalogTapeI_Mode0_96kOversampled);
BENCHMARK (BM_AnalogTapeI_Mode6PreStage_96kOversampled);
BENCHMARK (BM_AnalogTapeII_Mode8_48k);
BENCHMARK (BM_DynamicPreStage_48k);
} // namespace
