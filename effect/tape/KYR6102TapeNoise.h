#pragma once
// TapeNoise: the tape stage's two noises. Hiss is steady, mode-shaped noise the stage adds after its
// wow engine; modulation noise is band-limited noise multiplied by a shelved copy of the signal,
// added inside the models, so it is only heard where there is signal. Both follow the stage's noise,
// amount, mode and mix keys, read directly from the stage's parameter map.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRNoiseGenerator.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"

#include <cstdint>
#include <memory>

namespace KYR6102AnalogTape
{
class TapeNoise : public KYRAudioBaseM
{
public:
    // stageMap is not owned and must outlive the noise; gainCompensation may be null (no compensation).
    TapeNoise (const KYRAudioSetupM& setup, const TapeParameterMap* stageMap,
               std::shared_ptr<KYREasingFloat<double>> gainCompensation);
    ~TapeNoise() override = default;

    // Once per block before the model runs: new level targets and filters when keys 1, 0, 2 or 4 changed.
    void updateParameters();
    // Generates the block's noise and adds the modulation noise to buffer; nothing while both levels
    // rest at 0 (isSilent).
    void process (KYRAudioBuffer<double>& buffer, unsigned numSamples);
    // Both the modulation noise and the hiss rest at level 0 for this block (after updateParameters).
    bool isSilent() const noexcept;
    // The stage's hiss step: this block's noise (from process) through the hiss equaliser and the hiss
    // level, added to buffer; resets the equaliser once the hiss has gone silent.
    void addHiss (KYRAudioBuffer<double>& buffer, unsigned numSamples);

    // Every noise filter back to rest (the signal shelf holds audio, the others noise from before the
    // reseed that comes with a reset); the hiss counts as silent until it runs again.
    void reset() override;

    KYRNoiseGenerator& getGenerator() noexcept { return mGenerator; }
    const KYREasingFloat<double>& getHissLevel() const noexcept { return mHissLevel; }
    const KYREasingFloat<double>& getModulationLevel() const noexcept { return mModulationLevel; }
    bool isHissActive() const noexcept { return mHissActive != 0; }

private:
    void setFilters (int mode);

    const TapeParameterMap* mStageMap;
    uint8_t mHissActive = 0;
    uint8_t mNoiseRunning = 0; // noise was made in the last block
    KYRAudioBuffer<double> mNoise;
    KYREasingFloat<double> mModulationLevel;
    KYREasingFloat<double> mHissLevel;
    KYRNoiseGenerator mGenerator;
    KYRBiquadM<double> mHissEq;
    KYRAudioBuffer<double> mSignalCopy;
    KYRAudioBuffer<double> mModulationNoise;
    KYRBiquadM<double> mSignalShelf;
    KYRBiquadM<double> mNoiseBandPass;
    std::shared_ptr<KYREasingFloat<double>> mGainCompensation;
};
} // namespace KYR6102AnalogTape
