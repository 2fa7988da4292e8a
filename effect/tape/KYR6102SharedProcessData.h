#pragma once
// SharedProcessData: what the tape stage hands to the active tape model on every call: the meter
// capture of this block, the distortion (THD) picture for the meters, the dynamic pre-stage and the
// tape noise. Both models share them, so a switch between models keeps their state.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioSetup.h"
#include "effect/KYR6102MeterCapture.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"
#include "effect/tape/KYR6102DynamicPreStage.h"
#include "effect/tape/KYR6102TapeNoise.h"

#include <memory>

namespace KYR6102AnalogTape
{
struct SharedProcessData
{
    // stageMap: the tape stage's parameter map, read by the noise (not owned).
    SharedProcessData (const KYRAudioSetupM& setup, const TapeParameterMap* stageMap,
                       std::shared_ptr<KYREasingFloat<double>> gainCompensation);
    SharedProcessData (const SharedProcessData&) = delete;
    SharedProcessData& operator= (const SharedProcessData&) = delete;

    // Set by the stage at every block; null means no meter reads this block.
    KYR6102MeterCapture* capture = nullptr;
    KYR6125DSP::THD thd;
    DynamicPreStage preStage;
    TapeNoise noise;

    bool isCapturing() const noexcept { return capture != nullptr && capture->isEnabled(); }
};
} // namespace KYR6102AnalogTape
