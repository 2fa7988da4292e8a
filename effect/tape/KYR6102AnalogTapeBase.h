#pragma once
// AnalogTapeBase: common base of the two tape models. Each model keeps its own copy of the tape
// stage's parameter map (keys 0..7), so it sees the stage's changes as its own change flags and can
// hold a different mode key (2) than the stage while the stage fades between models.

#include "dsp/KYRAudioBase.h"
#include "effect/KYRChangeTrackedMap.h"

#include <cstdint>

namespace KYR6102AnalogTape
{
using TapeParameterMap = KYRChangeTrackedMap<float>;

// Keys of the tape parameter map.
enum TapeKey : int
{
    kTapeAmount = 0,     // 0..2
    kTapeNoiseDb = 1,    // dB, minus infinity for none
    kTapeMode = 2,       // internal tape mode 0..9
    kTapeBias = 3,       // 0..1
    kTapeMix = 4,        // 0..1
    kTapeWowAmount = 5,  // 0..1
    kTapeWowSpeed = 6,   // 0.1..10
    kTapeSpeed = 7,      // 0.1..10
    kNumTapeKeys = 8
};

// Keys 0..7 at their initial values, every one marked changed so that the first block applies it.
void initTapeParameters (TapeParameterMap& map);

class AnalogTapeBase : public KYRAudioBaseM
{
public:
    explicit AnalogTapeBase (const KYRAudioSetupM& setup);
    ~AnalogTapeBase() override = default;

    // Inserts a missing key (value = previous = value, changed); otherwise the change-tracked set.
    void setParameter (int key, float value);
    // Every entry of the stage's map except the mode key, which the stage sets itself on a switch.
    void copyParameters (const TapeParameterMap& stageMap);

    void reset() override {}

    const TapeParameterMap& getParameters() const noexcept { return mParameters; }

protected:
    float value (int key) const { return mParameters.at (key).value; }
    bool changed (int key) const { return mParameters.at (key).changed != 0; }

    TapeParameterMap mParameters;
};
} // namespace KYR6102AnalogTape
