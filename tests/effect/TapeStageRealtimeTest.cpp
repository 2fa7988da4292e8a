/*
 * Runs the whole stage with its wow engine on noise, changes keys between blocks and checks that
 * the allocation count stays the same. Both the plain and the oversampled set-up are covered.
 */
#include "TapeStageFixture.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using namespace KYR6102AnalogTape;
using namespace TapeStageTest;

// Mode switches across both models, noise, wow and the pre-stage moving while the stage runs: the
// audio path allocates nothing.
TEST (TapeStageRealtimeTest, StageAllocatesNothingWhileModesAndKeysMove)
{
    for (const bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled);
        const unsigned block = 256;
        StageRig rig (oversampled ? 96000.0 : 48000.0, block, 2, oversampled);
        KYR6102MeterCapture capture (block, 2);
        capture.setEnabled (true);
        std::mt19937 rng (5);
        auto run = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                capture.prepare (block);
                TapeTest::fillNoise (rig.x, block, 0.4, rng);
                // The rig's own process passes no capture, so its steps are repeated here in the
                // same order with one.
                rig.wow->prepareBlock();
                rig.stage.process (rig.x, &capture, block);
                rig.wow->clearChanges();
            }
        };
        rig.set (kTapeNoiseDb, 0.0f);
        run (4);

        const auto before = AllocationCounter::newCalls();
        rig.set (kTapeMode, 8.0f);
        rig.set (kTapeWowAmount, 0.7f);
        // Sixty blocks last 320 ms at 48 kHz and 160 ms at 96 kHz, longer than the 50 ms fades out
        // and in, so the switch to the other model falls inside the count.
        run (60);
        rig.set (kTapeMode, 5.0f);
        rig.set (kTapeWowSpeed, 3.0f);
        rig.set (kTapeAmount, 1.7f);
        run (30);
        rig.stage.reseed();
        rig.set (kTapeMode, 6.0f);
        run (60);
        EXPECT_EQ (AllocationCounter::newCalls(), before);
        EXPECT_TRUE (TapeTest::allFinite (rig.x, block));
    }
}
