/*
 * Runs either tape model on noise while its keys change and compares the allocation counter before
 * and after. Construction, the capture and a few first blocks come ahead of the first reading, so
 * the count covers running blocks and key changes alone.
 */
#include "TapeModelRig.h"
#include "effect/tape/KYR6102AnalogTapeI.h"
#include "effect/tape/KYR6102AnalogTapeII.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using namespace KYR6102AnalogTape;

namespace
{
constexpr unsigned kBlock = 256;

// Every parameter moves while the model runs, as automation would move it; nothing may allocate.
template <typename Model, typename... Extra>
void expectNoAllocations (double rate, float firstMode, float secondMode, Extra... extra)
{
    TapeTest::ModelRig<Model> rig (rate, kBlock, 2, extra...);
    KYR6102MeterCapture capture (kBlock, 2);
    capture.setEnabled (true);
    rig.shared.capture = &capture;
    rig.shared.preStage.seed (3);
    rig.shared.preStage.setDepth (1.0);
    rig.shared.preStage.setWanderRange (0.5);
    rig.set (kTapeNoiseDb, 0.0f);
    rig.set (kTapeMode, firstMode);
    std::mt19937 rng (8);
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            capture.prepare (kBlock);
            // Filling the noise and preparing the capture also happen inside the counted stretch,
            // so these helpers must not allocate either.
            TapeTest::fillNoise (rig.x, kBlock, 0.5, rng);
            rig.process (kBlock);
        }
    };
    // Anything set up on the first blocks is done here, before counting starts.
    run (4);

    const auto before = AllocationCounter::newCalls();
    rig.set (kTapeMode, secondMode);
    rig.set (kTapeAmount, 1.8f);
    rig.set (kTapeBias, 0.9f);
    rig.set (kTapeMix, 0.6f);
    rig.set (kTapeSpeed, 0.7f);
    run (3);
    rig.set (kTapeAmount, 0.0f);
    // Forty blocks last 213 ms at 48 kHz and 107 ms at 96 kHz, giving the model time to settle at
    // amount 0 before it is brought back.
    run (40);
    rig.set (kTapeNoiseDb, 12.0f);
    rig.set (kTapeAmount, 1.0f);
    run (3);
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
} // namespace

TEST (TapeModelsRealtimeTest, ModelOneAllocatesNothingWhileParametersMove)
{
    expectNoAllocations<AnalogTapeI> (48000.0, 0.0f, 5.0f, false);
    expectNoAllocations<AnalogTapeI> (96000.0, 1.0f, 6.0f, true);
}

TEST (TapeModelsRealtimeTest, ModelTwoAllocatesNothingWhileParametersMove)
{
    expectNoAllocations<AnalogTapeII> (48000.0, 7.0f, 9.0f);
}
