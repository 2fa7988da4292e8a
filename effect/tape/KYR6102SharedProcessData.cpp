/*
 * Builds the state both tape models share; the noise receives a pointer to the stage's parameter
 * map, so that map must stay alive as long as this object.
 */
#include "effect/tape/KYR6102SharedProcessData.h"

namespace KYR6102AnalogTape
{
namespace
{
constexpr float kThdLevelDb = -12.0f;
}

SharedProcessData::SharedProcessData (const KYRAudioSetupM& setup, const TapeParameterMap* stageMap,
                                      std::shared_ptr<KYREasingFloat<double>> gainCompensation)
    : thd (setup.maxBlockSize, setup.sampleRate, setup.numChannels, kThdLevelDb),
      preStage (setup.maxBlockSize, setup.sampleRate, setup.numChannels, setup.resetter),
      noise (setup, stageMap, std::move (gainCompensation))
{
}
} // namespace KYR6102AnalogTape
