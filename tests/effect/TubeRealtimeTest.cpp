/*
 * Counts heap allocations while a running stage gets a series of parameter changes and a reset, at
 * the plain rate and in HQ. Construction and the first 100 ms come before the count is taken, so
 * they may allocate. Signals go through feed, because run builds vectors that would be counted.
 */
#include "TubeStageFixture.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// Every parameter move, mode switch and on/off fade runs on the audio thread without allocating.
TEST (TubeRealtime, ProcessingAndParameterChangesAllocateNothing)
{
    using Tube = KYR6102AnalogTube;
    for (bool hq : { false, true })
    {
        TubeStage s = hq ? TubeStage::hq() : TubeStage::plain();
        s.capture.setEnabled (true);
        s.set (Tube::kNoiseDb, -20.0);
        s.set (Tube::kRipple, 0.5);
        auto input = [] (unsigned c, size_t i, double rate)
        { return 0.4 * std::sin (2.0 * M_PI * (300.0 + 50.0 * c) * double (i) / rate); };
        s.feed (s.ms (100), input);

        const auto before = AllocationCounter::newCalls();
        const double changes[][2] = { { Tube::kAmount, 1.7 }, { Tube::kMode, 3.0 }, { Tube::kBias, 0.8 },
                                      { Tube::kMix, 0.6 },    { Tube::kMode, 8.0 }, { Tube::kRippleTwoStage, 1.0 },
                                      { Tube::kMainsHz, 50.0 }, { Tube::kAmount, 0.0 }, { Tube::kAmount, 0.9 },
                                      { Tube::kMode, 6.0 },   { Tube::kNoiseDb, 3.0 } };
        for (const auto& change : changes)
        {
            s.set (int (change[0]), change[1]);
            s.capture.prepare (s.blockSize);
            // 120 ms outlasts the 100 ms of a mode change but not the 250 ms on/off fade, so the
            // change after amount 0 arrives in mid-fade.
            s.feed (s.ms (120), input);
        }
        s.tube.reset();
        s.feed (s.ms (20), input);
        EXPECT_EQ (AllocationCounter::newCalls(), before) << "hq " << hq;
    }
}
