#pragma once
// DynamicPreStage: the level-dependent gain both tape models run first. A soft-knee curve whose knee
// position wanders at random (one walk shared by all channels) sets a per-channel gain with makeup;
// the gain is smoothed with level-dependent attack and release, low-passed and scaled by the depth.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRResetter.h"
#include "vector/KYRRandom.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KYR6102AnalogTape
{
class DynamicPreStage : public KYRResettable
{
public:
    DynamicPreStage (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                     std::shared_ptr<KYRResetter> resetter);

    // In place; at depth 0 the block passes unchanged.
    void process (KYRAudioBuffer<double>& buffer, unsigned numSamples);

    struct KneePoint
    {
        double y; // output level, dB
        double t; // 0 below the knee, 1 at the ceiling
    };
    // Gain curve in dB: slope g below the knee start f, a cubic knee up to the ceiling T, flat above.
    static KneePoint kneeCurve (double x, double ceiling, double kneeStart, double slope) noexcept;

    void setDepth (double depth) { mDepth.setTarget (depth); }
    void setKneeOffset (double offset) noexcept { mKneeOffset = offset; }
    void setWanderRange (double range) noexcept { mWanderRange = range; }
    // Restarts the knee walk from the seed, at its lower bound.
    void seed (unsigned s);

    // Both filters and the gain smoother back to rest; the stage restarts from inactive.
    void reset() override;

    bool isActive() const noexcept { return mActive != 0; }
    const KYREasingFloat<double>& getDepth() const noexcept { return mDepth; }

private:
    // What the stage does when its depth has come to rest at 0: the smoother keeps its state.
    void clearFilters();

    double mSampleRate;
    double mKneeOffset = 0.0;
    double mWanderRange = 0.0;
    uint8_t mActive = 0;
    KYRRandom mRandom;
    double mWalk = 0.0;
    double mWalkLow = 0.0;
    double mWalkHigh = 1.0;
    double mWalkStep;
    KYRAudioBuffer<double> mGain;
    KYRAudioBuffer<double> mKnee;
    std::vector<double> mSmoothed;
    KYRAudioBuffer<double> mLevel;
    KYRBiquadM<double> mDetectorHighPass;
    KYRBiquadM<double> mGainLowPass;
    KYREasingFloat<double> mDepth;
};
} // namespace KYR6102AnalogTape
