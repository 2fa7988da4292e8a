#pragma once
// A tape model driven directly, as the tape stage drives it: a hand-filled stage map for the noise,
// the same values copied into the model's own map, shared process data, one block at a time.

#include "TapeTestSignals.h"
#include "effect/tape/KYR6102SharedProcessData.h"

#include <limits>
#include <memory>

namespace TapeTest
{
template <typename Model>
struct ModelRig
{
    template <typename... Extra>
    ModelRig (double rate, unsigned block, unsigned channels, Extra... extra)
        : setup (channels, block, rate),
          shared (setup, &stageMap, nullptr),
          model (std::make_unique<Model> (setup, extra...)),
          x (channels, block),
          block (block)
    {
        KYR6102AnalogTape::initTapeParameters (stageMap);
        set (KYR6102AnalogTape::kTapeNoiseDb, -std::numeric_limits<float>::infinity());
    }

    void set (int key, float v)
    {
        stageMap.set (key, v);
        model->setParameter (key, v);
    }

    // Processes x in place.
    void process (unsigned n)
    {
        shared.noise.updateParameters();
        model->process (x, n, shared);
        stageMap.clearChanges();
    }

    KYRAudioSetupM setup;
    KYR6102AnalogTape::TapeParameterMap stageMap;
    KYR6102AnalogTape::SharedProcessData shared;
    std::unique_ptr<Model> model;
    KYRAudioBuffer<double> x;
    unsigned block;
};
} // namespace TapeTest
