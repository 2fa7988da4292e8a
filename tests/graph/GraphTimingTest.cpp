// How fast the gain ramps move: the compensation follows a Drive change sample for sample, and a
// change of the saturation alone moves it up slowly and down fast while the opto follows in 150 ms.

#include "GraphFixture.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphtest;

namespace
{
// Samples from now until the ramp's value reaches its target, run in blocks of `block`; -1 when it
// does not get there within `limit` samples.
long samplesToTarget (GraphRig& g, const KYREasingFloat<double>& ramp, unsigned block, size_t limit)
{
    long reached = -1;
    g.feed (limit, sine (0.3, 500.0, g.rate), block, [&] (size_t done)
            {
                if (reached < 0 && ramp.mCurrent == ramp.mTarget)
                    reached = long (done);
            });
    return reached;
}
} // namespace

TEST (GraphTiming, DriveAndCompensationRampsEndOnTheSameSample)
{
    // (drive before, drive after, ms until a second move, drive of the second move)
    const float cases[][4] = { { 0.0f, 50.0f, 0.0f, 0.0f }, { 20.0f, -60.0f, 0.0f, 0.0f }, { 0.0f, 100.0f, 30.0f, -10.0f } };
    for (const auto& k : cases)
    {
        GraphRig g (48000.0);
        g.set ({ { kDrive, k[0] }, { kTubeAmount, 170.0f }, { kTubeMode, 4.0f } });
        g.run (g.samples (200), sine (0.3, 500.0, g.rate));
        const auto& drive = g.dsp->getDriveRamp();
        const auto& comp = g.dsp->getCompensationRamp();
        const double compBefore = comp.mCurrent;

        g.set (kDrive, k[1]);
        std::vector<std::pair<long, long>> remaining;
        size_t second = k[2] > 0.0f ? g.samples (k[2]) : 0;
        const unsigned block = 48;
        for (size_t done = 0; done < g.samples (400); done += block)
        {
            if (second != 0 && done >= second)
            {
                g.set (kDrive, k[3]);
                second = 0;
            }
            g.run (block, sine (0.3, 500.0, g.rate), block);
            auto left = [] (const KYREasingFloat<double>& r) { return r.mCurrent == r.mTarget ? 0L : long (r.mLength) - long (r.mPosition); };
            remaining.emplace_back (left (drive), left (comp));
        }
        EXPECT_NE (comp.mCurrent, compBefore) << "the compensation must move";
        EXPECT_GT (remaining.front().first, 0);
        for (size_t b = 0; b < remaining.size(); ++b)
            ASSERT_EQ (remaining[b].first, remaining[b].second) << "drive " << k[0] << " -> " << k[1] << " block " << b;
        EXPECT_EQ (drive.mCurrent, k[k[2] > 0.0f ? 3 : 1] * 0.01 * 24.0);
    }
}

TEST (GraphTiming, SaturationAloneMovesTheCompensationUpSlowlyAndDownFast)
{
    GraphRig g (48000.0);
    g.set ({ { kDrive, 100.0f }, { kTubeMode, 3.0f }, { kTapeOn, 0.0f }, { kOptoPosition, 2.0f }, { kOptoAmount, 100.0f } });
    g.run (g.samples (400), sine (0.3, 500.0, g.rate));
    const auto& comp = g.dsp->getCompensationRamp();
    const auto& optoDrive = g.dsp->getStages().mOpto.getCompensationDrive();

    struct Move
    {
        float tubeAmount;
        double msPer24Db;
        bool up;
    };
    for (const Move m : { Move { 200.0f, 250.0, true }, Move { 100.0f, 50.0, false }, Move { 130.0f, 250.0, true } })
    {
        const double from = comp.mCurrent;
        g.set (kTubeAmount, m.tubeAmount);
        g.run (1, sine (0.3, 500.0, g.rate), 1);
        const double to = comp.mTarget;
        EXPECT_EQ (to > from, m.up) << m.tubeAmount;
        // the opto follows the new effective drive over 150 ms
        EXPECT_NEAR (double (optoDrive.mLength), 0.150 * g.rate, 1.0) << m.tubeAmount;

        const double expectedSamples = std::max (std::fabs (to - from) / 24.0 * m.msPer24Db, m.msPer24Db / 4.0) * 0.001 * g.rate;
        const long got = 1 + samplesToTarget (g, comp, 1, size_t (expectedSamples) + 100);
        EXPECT_NEAR (double (got), expectedSamples, 2.0) << m.tubeAmount << " from " << from << " to " << to;
        // every ramp at rest before the next move
        g.feed (g.samples (300), sine (0.3, 500.0, g.rate));
    }
}

// Everything the audio thread does per block, with parameters, routing and modes on the move and
// every meter subscribed, allocates nothing.
TEST (GraphRealtime, ProcessAllocatesNothingWhileEverythingChanges)
{
    for (unsigned factor : { 0u, 2u })
    {
        GraphRig g (48000.0, factor, 256);
        auto& meters = g.dsp->getMeterMessaging();
        for (unsigned id : { 0u, 1u, 2u, 4u, 6u, 10u })
            meters.subscribeAudioBuffer (id, [] (const MeterData&) {}, 2, g.block);
        meters.subscribeDataArray (KYR6102DSP::kCalibrationMeter, [] (const MeterData&) {}, 2);
        meters.subscribeDataArray (KYR6102DSP::kTapeWowOscMeter, [] (const MeterData&) {}, 60);
        meters.open();
        g.set (heavy());
        const Signal x = sine (0.5, 350.0, g.rate);
        g.run (g.samples (300), x);
        meters.dispatch();

        const Settings changes[] = {
            { { kOrder, 1.0f } }, { { kTubeMode, 8.0f } }, { { kTapeMode, 9.0f } }, { { kOptoPosition, 3.0f } },
            { { kFilterPosition, 2.0f } }, { { kDrive, -30.0f }, { kMasterMix, 40.0f } }, { { kVuMode, 1.0f } },
            { { kTubeMode, 2.0f }, { kTapeMode, 3.0f } }, { { kOptoPosition, 0.0f }, { kOptoMode, 1.0f } },
            { { kVuMode, 2.0f }, { kWowRippleOn, 0.0f } }, { { kFilterTilt, -9.0f }, { kEmphasisTilt, 9.0f } },
            { { kTubeNoise, 0.0f }, { kTapeNoise, 80.0f }, { kRandomization, 0.0f } }, { { kMasterMix, 0.0f } },
        };
        const auto before = AllocationCounter::newCalls();
        for (const Settings& s : changes)
        {
            g.set (s);
            g.feed (g.samples (70), x, 100);
        }
        g.dsp->reset();
        g.feed (g.samples (20), x);
        EXPECT_EQ (AllocationCounter::newCalls(), before) << "factor " << factor;
        meters.dispatch();
    }
}
