#pragma once
// Tape: the tape stage of the effect graph. It holds both tape models and fades between them (and
// between modes) without clicks, drives the shared pre-stage and noise from its parameter map, runs the
// graph's wow/flutter engine over the result and adds the hiss after it, so the hiss never wavers.

#include "dsp/KYRCrossfaders.h"
#include "dsp/KYRDelay.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRResetter.h"
#include "effect/KYR6102MeterCapture.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"
#include "effect/tape/KYR6102AnalogTapeI.h"
#include "effect/tape/KYR6102AnalogTapeII.h"
#include "effect/tape/KYR6102SharedProcessData.h"
#include "effect/tape/KYR6117DSP.h"

#include <cstdint>
#include <memory>

namespace KYR6102AnalogTape
{
class Tape
{
public:
    using Switcher = KYRSeamlessSwitcher<double, SharedProcessData&>;

    static constexpr unsigned kNumModes = 10;
    static constexpr double kFadeMs = 50.0;

    // Block size, rate and channel count of the graph's processing rate. oversampled: the HQ graph's
    // stage (model one oversamples its curve, model two is delayed to match).
    Tape (unsigned maxBlockSize, double sampleRate, unsigned numChannels, std::shared_ptr<KYRResetter> resetter,
          unsigned seed, bool oversampled, std::shared_ptr<KYREasingFloat<double>> gainCompensation);

    Tape (const Tape&) = delete;
    Tape& operator= (const Tape&) = delete;

    // The graph's wow engine, run in place after the models; its speed and amount are applied at the
    // next block. Without one the stage skips the wow.
    void setWow (std::shared_ptr<KYR6117DSP> wow);
    const std::shared_ptr<KYR6117DSP>& getWow() const noexcept { return mWow; }

    // In place; numSamples <= maxBlockSize.
    void process (KYRAudioBuffer<double>& buffer, KYR6102MeterCapture* capture, unsigned numSamples);

    // The noise and the pre-stage's knee walk restart from the seed at the next block.
    void reseed() noexcept;

    // The stage container's reset: distortion picture, model one's saturation path and latency delay,
    // the pre-stage and the model-two delay back to rest.
    void reset();

    // Samples by which every mode delays the signal (model one's oversampler latency, 0 in the plain
    // graph); the wow engine reports its own.
    unsigned getLatency() const noexcept { return mTapeI.getLatency(); }

    // The graph's parameter mapping sets keys 0..7 here before each block (change tracked).
    TapeParameterMap& getParameters() noexcept { return mParameters; }
    void setParameter (int key, float value) { mParameters.set (key, value); }

    unsigned getSeed() const noexcept { return mSeed; }
    const Switcher& getSwitcher() const noexcept { return mSwitcher; }
    const AnalogTapeI& getModelOne() const noexcept { return mTapeI; }
    const AnalogTapeII& getModelTwo() const noexcept { return mTapeII; }
    SharedProcessData& getSharedData() noexcept { return mShared; }

private:
    static bool isModelTwo (unsigned mode) noexcept { return mode >= 7; }
    void runModelTwo (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared);
    void updatePreStage();
    void updateWow (bool force);

    std::shared_ptr<KYR6117DSP> mWow;
    uint32_t mSeed;
    TapeParameterMap mParameters;
    Switcher mSwitcher;
    uint8_t mReseedNoise = 1;
    uint8_t mReseedPreStage = 1;
    AnalogTapeI mTapeI;
    AnalogTapeII mTapeII;
    SharedProcessData mShared;
    // Model two has no oversampler: in the HQ graph it is delayed by model one's latency so that every
    // mode has the latency the graph reports.
    KYRDelay<double> mModelTwoDelay;
    bool mWowPending = true;
};
} // namespace KYR6102AnalogTape
