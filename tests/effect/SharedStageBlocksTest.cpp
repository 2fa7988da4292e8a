/*
 * Checks four audio building blocks on their own: a parameter map that tracks changes between
 * clears, a recorder of per-sample gain ratios, a stage that adds a bias offset and a matching
 * gain, and a meter feed that high-passes and compresses its input. The map tests raise flags
 * through set and lower them with clearChanges. The capture is prepared first, then takes ratios,
 * then multiplies. The bias tests go through one helper that feeds known signals, so the output
 * reads directly as offset or gain. Signals are fed in blocks of kBlock samples at kRate.
 */
#include "dsp/KYR6125SatOversampling.h"
#include "effect/KYR6102BiasStage.h"
#include "effect/KYR6102MeterCapture.h"
#include "effect/KYRChangeTrackedMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
template <typename T>
class ChangeTrackedMapTest : public ::testing::Test
{
};
using MapValueTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ChangeTrackedMapTest, MapValueTypes);

TYPED_TEST (ChangeTrackedMapTest, LookupInsertsZeroMarkedChangedAndFirst)
{
    KYRChangeTrackedMap<TypeParam> map;
    auto& entry = map[7];
    EXPECT_EQ (entry.value, TypeParam (0));
    EXPECT_EQ (entry.changed, 1);
    EXPECT_EQ (entry.first, 1);

    // the first set takes the value as previous too, even when it equals the inserted 0
    map.set (7, TypeParam (0));
    EXPECT_EQ (map[7].first, 0);
    EXPECT_EQ (map[7].changed, 1);

    // an existing key is returned untouched
    map.clearChanges();
    EXPECT_EQ (map[7].changed, 0);
    EXPECT_EQ (map.size(), 1u);
}

TYPED_TEST (ChangeTrackedMapTest, MissingKeyThrowsWithText)
{
    KYRChangeTrackedMap<TypeParam> map;
    // A key is present, so the throw below comes from key 2 being missing and not from an empty
    // map.
    map[1];
    try
    {
        map.set (2, TypeParam (1));
        // FAIL leaves the test at once, so the count check at the end is reached only after the
        // exception was caught. That check shows set does not insert, unlike operator[].
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ (std::string (e.what()), "invalid map<K, T> key");
    }
    EXPECT_EQ (map.count (2), 0u);
}

TYPED_TEST (ChangeTrackedMapTest, SettingCurrentValueLeavesEveryFlag)
{
    KYRChangeTrackedMap<TypeParam> map;
    map[0];
    // The values in these tests (0.5, 0.75, 0.25, 0.875) are exact in binary, so the float and
    // double runs can both compare with EXPECT_EQ.
    map.set (0, TypeParam (0.5));
    map.clearChanges();

    // settled: nothing rises
    map.set (0, TypeParam (0.5));
    EXPECT_EQ (map[0].changed, 0);
    EXPECT_EQ (map[0].increased, 0);
    EXPECT_EQ (map[0].decreased, 0);

    // changed in this block: the repeat keeps the raised flags and the previous value
    map.set (0, TypeParam (0.75));
    map.set (0, TypeParam (0.75));
    EXPECT_EQ (map[0].changed, 1);
    EXPECT_EQ (map[0].increased, 1);
    EXPECT_EQ (map[0].decreased, 0);
    EXPECT_EQ (map[0].previous, TypeParam (0.5));
}

TYPED_TEST (ChangeTrackedMapTest, DirectionsAccumulateUntilCleared)
{
    KYRChangeTrackedMap<TypeParam> map;
    map[0];
    map[1];
    map.set (0, TypeParam (0.5));
    map.set (1, TypeParam (2));
    map.clearChanges();

    // From 0.5 down to 0.25 raises decreased, then up to 0.875 raises increased without lowering
    // the first flag. previous ends at 0.25, the value before the latest set, not the 0.5 the
    // block began with.
    map.set (0, TypeParam (0.25));
    map.set (0, TypeParam (0.875));
    EXPECT_EQ (map[0].increased, 1);
    EXPECT_EQ (map[0].decreased, 1);
    EXPECT_EQ (map[0].previous, TypeParam (0.25));
    EXPECT_EQ (map[1].changed, 0);

    map.clearChanges();
    for (auto& [key, entry] : map)
    {
        // clearChanges also moves previous up to value, here from 0.25 to 0.875 for key 0.
        EXPECT_EQ (entry.previous, entry.value) << key;
        EXPECT_EQ (entry.changed + entry.increased + entry.decreased, 0) << key;
    }
}

constexpr unsigned kBlock = 64;

std::vector<double> constantSignal (double v, unsigned n = kBlock)
{
    return std::vector<double> (n, v);
}

TEST (MeterCaptureTest, DisabledCaptureKeepsItsBuffer)
{
    KYR6102MeterCapture capture (kBlock, 2);
    capture.mBuffer.getWritePointer (1)[3] = 0.25f;
    const auto out = constantSignal (0.5);
    const auto in = constantSignal (1.0);
    KYRAudioBuffer<double> gain (2, kBlock);

    // Each of these three calls would show if it wrote while disabled: prepare would fill the
    // buffer with 1, and captureRatio would put 0.5 / 1.0 into channel 1. The 0.25 marker must
    // survive them all.
    capture.prepare (kBlock);
    capture.captureRatio (out.data(), in.data(), kBlock, 1);
    capture.multiplyChannels (gain, kBlock);

    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < kBlock; ++i)
            EXPECT_EQ (capture.mBuffer.getReadPointer (c)[i], (c == 1 && i == 3) ? 0.25f : 0.0f);
}

TEST (MeterCaptureTest, EnabledCaptureRecordsRatiosPerChannel)
{
    KYR6102MeterCapture capture (kBlock, 2);
    capture.setEnabled (true);
    // A stale value that prepare has to replace with 1, the neutral start for the gains multiplied
    // in later.
    capture.mBuffer.getWritePointer (0)[0] = 7.0f;
    capture.prepare (kBlock);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < kBlock; ++i)
            ASSERT_EQ (capture.mBuffer.getReadPointer (c)[i], 1.0f);

    std::vector<double> in (kBlock), out (kBlock);
    for (unsigned i = 0; i < kBlock; ++i)
    {
        in[i] = (i % 2 == 0 ? 0.8 : -0.8);
        out[i] = -0.5 * in[i]; // a sign flip is no gain change
    }
    capture.captureRatio (out.data(), in.data(), kBlock, 1);
    for (unsigned i = 0; i < kBlock; ++i)
    {
        // Only channel 1 was captured, so channel 0 still holds the 1 from prepare.
        EXPECT_EQ (capture.mBuffer.getReadPointer (0)[i], 1.0f);
        EXPECT_NEAR (capture.mBuffer.getReadPointer (1)[i], 0.5f, 1e-7f);
    }

    KYRAudioBuffer<double> gain (2, kBlock);
    for (unsigned i = 0; i < kBlock; ++i)
    {
        gain.getWritePointer (0)[i] = 2.0;
        gain.getWritePointer (1)[i] = 0.1;
    }
    capture.multiplyChannels (gain, kBlock);
    EXPECT_EQ (capture.mBuffer.getReadPointer (0)[5], 2.0f);
    // Exact equality works because multiplying by 0.5 only shifts the exponent, so it does not
    // matter whether 0.1 is rounded to float before or after the product.
    EXPECT_EQ (capture.mBuffer.getReadPointer (1)[5], 0.5f * 0.1f);
}

TEST (MeterCaptureTest, SilenceOnBothSidesMultipliesByOne)
{
    KYR6102MeterCapture capture (kBlock, 1);
    capture.setEnabled (true);
    capture.prepare (kBlock);
    struct Case
    {
        double out, in;
    };
    // below the floor on both sides, and one side below it
    const Case cases[] = { { 0.0, 0.0 }, { 1e-7, 9e-7 }, { -3e-7, 0.0 } };
    // Without the floor the second pair would record 1e-7 / 9e-7, about 0.11. The buffer is
    // prepared once, before the loop, so each case must leave exactly 1 behind for the next.
    for (const Case& c : cases)
    {
        const auto out = constantSignal (c.out);
        const auto in = constantSignal (c.in);
        capture.captureRatio (out.data(), in.data(), kBlock, 0);
        EXPECT_EQ (capture.mBuffer.getReadPointer (0)[kBlock - 1], 1.0f) << c.out << " / " << c.in;
    }
    // a signal over silence is measured against the floor, not divided by zero
    const auto out = constantSignal (1.0000002e-5);
    const auto in = constantSignal (0.0);
    capture.captureRatio (out.data(), in.data(), kBlock, 0);
    // The expected 10 implies a floor of 1e-6: 1.0000002e-5 / 1e-6 = 10.000002, inside the
    // tolerance.
    EXPECT_NEAR (capture.mBuffer.getReadPointer (0)[0], 10.0f, 1e-5f);
}

constexpr double kRate = 48000.0;

struct BiasRun
{
    std::vector<double> offset; // what addBias adds, per sample
    std::vector<double> gain;   // what applyGain multiplies by
};

// Runs the stage for total samples in blocks of kBlock with the amount ramp settled at amount.
BiasRun runBias (KYR6102BiasStage& stage, double amount, unsigned total)
{
    // The ramp is new on each call, while the stage belongs to the caller and carries its fade and
    // bias from one run to the next.
    KYREasingFloat<double> amountRamp (kBlock, kRate);
    amountRamp.reset();
    amountRamp.setTarget (amount);
    BiasRun run;
    std::vector<double> x (kBlock);
    // Whole blocks only: a total that is no multiple of kBlock is rounded up, so 100 would yield
    // 128 samples.
    for (unsigned done = 0; done < total; done += kBlock)
    {
        // The ramp has to advance before update reads it, and update has to run before addBias and
        // applyGain, so that both work from this block's values.
        amountRamp.advance (kBlock);
        stage.update (amountRamp, kBlock);
        // Zeros in make the output the offset itself; the ones further down do the same for the
        // gain.
        std::fill (x.begin(), x.end(), 0.0);
        stage.addBias (x.data(), kBlock);
        run.offset.insert (run.offset.end(), x.begin(), x.end());
        std::fill (x.begin(), x.end(), 1.0);
        stage.applyGain (x.data(), kBlock);
        run.gain.insert (run.gain.end(), x.begin(), x.end());
    }
    return run;
}

TEST (BiasStageTest, SettledGainFollowsBiasSquaredAndAmount)
{
    struct Case
    {
        double bias, amount, gain;
    };
    // The exponent is bias squared times the amount, capped at 1: bias 0.5 and amount 0.5 give
    // 0.25 * 0.5 = 0.125. A bias of 0 gives exponent 0 and so unity gain.
    const Case cases[] = {
        { 1.0, 1.0, 1.412537544622754 },
        { 1.0, 2.0, 1.412537544622754 }, // the amount counts up to 1
        { 0.5, 1.0, std::pow (1.412537544622754, 0.25) },
        { 0.5, 0.5, std::pow (1.412537544622754, 0.125) },
        { 0.0, 1.0, 1.0 },
    };
    for (const Case& c : cases)
    {
        KYR6102BiasStage stage (kBlock, kRate);
        stage.setBias (c.bias);
        // One second at kRate, long enough for the 250 ms fade and the bias ramp to finish before
        // the gain is read.
        const BiasRun run = runBias (stage, c.amount, 48000);
        EXPECT_FALSE (stage.isRamping());
        EXPECT_NEAR (stage.getGain(), c.gain, 1e-15) << c.bias << " " << c.amount;
        EXPECT_NEAR (run.gain.back(), c.gain, 1e-15);
    }
}

TEST (BiasStageTest, ClearFadesTheOffsetInOver250ms)
{
    KYR6102BiasStage stage (kBlock, kRate);
    stage.setAsymmetry (-0.2, 0.6);
    stage.setBias (1.0);
    runBias (stage, 1.0, 24000); // settle
    stage.setBias (0.5);
    // Settling a second time makes the fade started by clear the only movement in the recorded
    // run.
    runBias (stage, 1.0, 24000);
    ASSERT_FALSE (stage.isRamping());
    // Works out as -0.2 + 0.5 * 0.8 = 0.2.
    const double target = -0.2 + 0.5 * (0.6 - -0.2); // lerp(negative, positive, bias)
    EXPECT_NEAR (stage.getOffset(), target, 1e-15);

    stage.clear();
    const BiasRun run = runBias (stage, 1.0, 24000);
    const unsigned fadeLength = 12000; // 250 ms
    EXPECT_LT (std::fabs (run.offset[0]), target * 1e-3);
    for (unsigned i = 1; i < run.offset.size(); ++i)
        ASSERT_GE (run.offset[i], run.offset[i - 1]) << i;
    // Together with the last loop on the offset this pins the length: sample 11998 is still below
    // the target and 11999 has reached it. As 12000 / 64 = 187.5, the fade also ends in the middle
    // of a block.
    EXPECT_LT (run.offset[fadeLength - 2], target);
    EXPECT_NEAR (run.offset[fadeLength / 2], target * 0.5, target * 0.01); // the ease is symmetric
    for (unsigned i = fadeLength - 1; i < run.offset.size(); ++i)
        ASSERT_NEAR (run.offset[i], target, 1e-15) << i;

    // the gain fades with the same curve: 1.4125^((bias x fade)^2), fade = offset / lerp
    for (unsigned i = 0; i < fadeLength; i += 97)
    {
        // The factor 0.25 in the exponent is the bias 0.5 squared, so halfway through the fade the
        // exponent is 0.25 * 0.25 = 0.0625. The step of 97 shares no factor with 64, so the probes
        // fall on varying positions within a block.
        const double fade = run.offset[i] / target;
        EXPECT_NEAR (run.gain[i], std::pow (1.412537544622754, 0.25 * fade * fade), 1e-12) << i;
    }
}

TEST (BiasStageTest, ClearMidFadeRestartsFromZero)
{
    KYR6102BiasStage stage (kBlock, kRate);
    stage.setBias (1.0);
    // 6400 samples are about 133 ms, so the 12000-sample fade is still under way when clear is
    // called.
    runBias (stage, 1.0, 6400);
    stage.clear();
    const BiasRun run = runBias (stage, 1.0, kBlock);
    EXPECT_LT (run.offset[0], 1e-3);
}

TEST (THDTest, FeedOfDcDecaysToZero)
{
    KYR6125DSP::THD thd (kBlock, kRate, 2, -12.0f);
    const auto dc = constantSignal (0.5);
    const auto silence = constantSignal (0.0);
    const float level = std::pow (10.0f, -12.0f / 20.0f);
    // About 0.613 * 0.251 = 0.154 for a step of 0.5 at -12 dB.
    const float stepOut = std::pow (0.5f, 0.70710677f) * level;

    std::vector<float> first, last;
    // 750 blocks make one second, so this feeds two seconds of DC.
    for (unsigned block = 0; block < 48000 / kBlock * 2; ++block)
    {
        thd.feed (dc.data(), 0, kBlock);
        thd.feed (silence.data(), 1, kBlock);
        const float* t = thd.mWork.getReadPointer (0);
        if (block == 0)
            first.assign (t, t + kBlock);
        last.assign (t, t + kBlock);
        // Channel 1 gets silence while channel 0 gets DC, so an exact zero shows that the channels
        // keep separate filter state.
        ASSERT_EQ (thd.mWork.getReadPointer (1)[kBlock - 1], 0.0f);
    }
    // the step passes the high-pass at first, compressed by the 0.707 power and scaled by the level
    EXPECT_NEAR (first[0], stepOut, 1e-3f);
    // to the single-precision filter's DC floor (about -92 dB before the power law)
    EXPECT_LT (last[kBlock - 1], 1e-3f * level);

    thd.reset();
    EXPECT_EQ (thd.mWork.getReadPointer (0)[0], 0.0f);
    // the filter restarts from rest: the step passes again
    thd.feed (dc.data(), 0, kBlock);
    EXPECT_NEAR (thd.mWork.getReadPointer (0)[0], stepOut, 1e-3f);
}

TEST (THDTest, DisabledFeedLeavesThePictureAndEnablingStartsFromRest)
{
    KYR6125DSP::THD thd (kBlock, kRate, 1, -12.0f);
    const auto dc = constantSignal (0.5);
    const float stepOut = std::pow (0.5f, 0.70710677f) * std::pow (10.0f, -12.0f / 20.0f);
    for (int block = 0; block < 20; ++block)
        thd.feed (dc.data(), 0, kBlock);
    const std::vector<float> settled (thd.mWork.getReadPointer (0), thd.mWork.getReadPointer (0) + kBlock);
    // Guards the last check: the output must have dropped well below the step response, or a
    // filter that kept its state could not be told from one that restarted.
    ASSERT_LT (settled[kBlock - 1], 0.5f * stepOut);

    thd.setEnabled (false);
    const auto loud = constantSignal (0.9);
    thd.feed (loud.data(), 0, kBlock);
    EXPECT_EQ (std::vector<float> (thd.mWork.getReadPointer (0), thd.mWork.getReadPointer (0) + kBlock), settled);

    // the filter forgot the DC it had settled on: the step passes again
    thd.setEnabled (true);
    // Enabling also wipes the held picture, before any new feed.
    EXPECT_EQ (thd.mWork.getReadPointer (0)[kBlock - 1], 0.0f);
    thd.feed (dc.data(), 0, kBlock);
    EXPECT_NEAR (thd.mWork.getReadPointer (0)[0], stepOut, 1e-3f);
}
} // namespace
