#include "effect/tape/KYR6102AnalogTapeBase.h"

namespace KYR6102AnalogTape
{
void initTapeParameters (TapeParameterMap& map)
{
    static constexpr float initial[kNumTapeKeys] { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (int key = 0; key < kNumTapeKeys; ++key)
        map[key].set (initial[key]);
}

AnalogTapeBase::AnalogTapeBase (const KYRAudioSetupM& setup) : KYRAudioBaseM (setup)
{
    initTapeParameters (mParameters);
}

void AnalogTapeBase::setParameter (int key, float value)
{
    // operator[] creates a missing key as a first set, which takes the value as value and previous
    mParameters[key].set (value);
}

void AnalogTapeBase::copyParameters (const TapeParameterMap& stageMap)
{
    for (const auto& [key, entry] : stageMap)
        if (key != kTapeMode)
            setParameter (key, entry.value);
}
} // namespace KYR6102AnalogTape
