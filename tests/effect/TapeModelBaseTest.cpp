/*
 * Tests two building blocks of the tape models: the parameter map held by the base class, and the
 * dynamic pre-stage. The parameter tests clear the change flags first and then look at which flags
 * and values one operation leaves behind. The pre-stage tests feed whole blocks through process,
 * which works in place, and check its identity at depth zero, its static knee curve, its settled
 * gain on loud input and its repeatability for a given seed. Depth is ramped, so tests that depend
 * on its final value run enough blocks for the ramp to end.
 */
#include "TapeTestSignals.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"
#include "effect/tape/KYR6102DynamicPreStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace KYR6102AnalogTape;

namespace
{
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;

KYRAudioSetupM setup (unsigned channels = 2, double rate = kRate) { return KYRAudioSetupM (channels, kBlock, rate); }

// Amplitude ratio, not power: -20 dB gives 0.1 and -15 dB about 0.178.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

TEST (TapeModelBaseTest, StartsWithAllKeysAtTheirInitialValuesAndChanged)
{
    AnalogTapeBase base (setup());
    // Indexed by parameter key, 0 to 7.
    const float initial[] { 1, 0, 0, 0, 1, 1, 1, 1 };
    ASSERT_EQ (base.getParameters().size(), 8u);
    for (int k = 0; k < 8; ++k)
    {
        const auto& e = base.getParameters().at (k);
        EXPECT_EQ (e.value, initial[k]) << k;
        EXPECT_EQ (e.previous, initial[k]) << k;
        // The flags start raised, so code that acts on changed keys sees each of the eight as new
        // the first time it looks.
        EXPECT_EQ (e.changed, 1) << k;
    }
}

TEST (TapeModelBaseTest, SetParameterTracksRiseFallAndIgnoresEqualValues)
{
    AnalogTapeBase base (setup());
    // The accessor is const, and the flags raised by construction must be cleared before the
    // effect of a single set can be seen.
    TapeParameterMap& map = const_cast<TapeParameterMap&> (base.getParameters());
    map.clearChanges();

    base.setParameter (kTapeBias, 0.0f); // current value: nothing happens
    EXPECT_EQ (map.at (kTapeBias).changed, 0);

    // From 0 up to 0.5 and down to 0.25 without a clear in between: both direction flags stay
    // raised, and previous is 0.5, the value before the latest set, not the 0 from the last clear.
    base.setParameter (kTapeBias, 0.5f);
    base.setParameter (kTapeBias, 0.25f);
    const auto& e = map.at (kTapeBias);
    EXPECT_EQ (e.changed, 1);
    EXPECT_EQ (e.value, 0.25f);
    EXPECT_EQ (e.previous, 0.5f);
    EXPECT_EQ (e.increased, 1);
    EXPECT_EQ (e.decreased, 1);

    base.setParameter (42, 3.0f); // a missing key is inserted as a first set
    EXPECT_EQ (map.at (42).value, 3.0f);
    // With previous equal to the value, a first set doesn't look like a rise from 0 to 3.
    EXPECT_EQ (map.at (42).previous, 3.0f);
    EXPECT_EQ (map.at (42).changed, 1);
    EXPECT_EQ (map.at (42).increased, 0);
}

TEST (TapeModelBaseTest, CopyParametersLeavesTheModeKeyAlone)
{
    AnalogTapeBase base (setup());
    TapeParameterMap& own = const_cast<TapeParameterMap&> (base.getParameters());
    base.setParameter (kTapeMode, 3.0f);
    // Cleared after setting the mode, so that any flag found below was raised by the copy.
    own.clearChanges();

    TapeParameterMap stage;
    initTapeParameters (stage);
    // Differs from the model's own 3 on purpose; if the copy included the mode key, this value
    // would show up in the checks.
    stage.set (kTapeMode, 8.0f);
    stage.set (kTapeAmount, 1.5f);
    stage.set (kTapeSpeed, 0.5f);
    base.copyParameters (stage);

    EXPECT_EQ (own.at (kTapeMode).value, 3.0f);
    EXPECT_EQ (own.at (kTapeMode).changed, 0);
    EXPECT_EQ (own.at (kTapeAmount).value, 1.5f);
    EXPECT_EQ (own.at (kTapeSpeed).value, 0.5f);
    EXPECT_EQ (own.at (kTapeSpeed).changed, 1);
    // keys whose value did not change keep their flags down
    EXPECT_EQ (own.at (kTapeMix).changed, 0);
}

TEST (TapePreStageTest, DepthZeroPassesTheBlockUnchanged)
{
    DynamicPreStage stage (kBlock, kRate, 2, nullptr);
    stage.seed (1);
    KYRAudioBuffer<double> x (2, kBlock);
    std::mt19937 rng (5);
    for (int block = 0; block < 4; ++block)
    {
        TapeTest::fillNoise (x, kBlock, 0.5, rng);
        // Taken before the call because process overwrites x.
        KYRAudioBuffer<double> before (x);
        stage.process (x, kBlock);
        // Compared for exact equality: at depth zero the samples must not even pass through a
        // multiplication that rounds.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < kBlock; ++i)
                ASSERT_EQ (x.getReadPointer (c)[i], before.getReadPointer (c)[i]);
    }
    EXPECT_FALSE (stage.isActive());
}

TEST (TapePreStageTest, KneeCurveIsContinuousWithSlopeGBelowTheKnee)
{
    const double T = -12.0;
    struct Case
    {
        double e; // knee walk position; f = 15e - 40, g = e^3 + 1.2
    };
    // The positions run from f = -40, g = 1.2 at e = 0 to f = -16, g = 5.296 at e = 1.6, so the
    // knee start f stays below T = -12 in each case.
    for (const Case c : { Case { 0.0 }, Case { 0.3 }, Case { 0.75 }, Case { 1.0 }, Case { 1.6 } })
    {
        const double f = 15.0 * c.e - 40.0;
        const double g = c.e * c.e * c.e + 1.2;
        const double h = 1e-7;
        // Just under f the line has slope g, so a step of 1e-7 moves y by at most about 5.3e-7,
        // well inside the 1e-5 allowed.
        const auto below = DynamicPreStage::kneeCurve (f - h, T, f, g);
        const auto at = DynamicPreStage::kneeCurve (f, T, f, g);
        EXPECT_NEAR (below.y, at.y, 1e-5) << c.e;
        EXPECT_NEAR (at.y, f, 1e-12) << c.e;
        // t is the position within the knee: 0 at its start f and 1 at T, where it then stays.
        EXPECT_EQ (at.t, 0.0);
        const auto top = DynamicPreStage::kneeCurve (T, T, f, g);
        const auto above = DynamicPreStage::kneeCurve (T + h, T, f, g);
        EXPECT_NEAR (top.y, T, 1e-9) << c.e;
        EXPECT_NEAR (top.t, 1.0, 1e-12);
        EXPECT_EQ (above.y, T);
        EXPECT_EQ (above.t, 1.0);
        // slope below the knee
        const double y1 = DynamicPreStage::kneeCurve (f - 20.0, T, f, g).y;
        // Both points lie below f and 10 dB apart, so the difference quotient is the slope of the
        // straight part.
        const double y2 = DynamicPreStage::kneeCurve (f - 10.0, T, f, g).y;
        EXPECT_NEAR ((y2 - y1) / 10.0, g, 1e-12) << c.e;
        // and the knee starts with the same slope
        const double y3 = DynamicPreStage::kneeCurve (f + 1e-4, T, f, g).y;
        EXPECT_NEAR ((y3 - f) / 1e-4, g, 1e-2) << c.e;
    }
}

namespace
{
// A full-scale Nyquist square wave: the detector's high-pass passes it whole and |x| is constant.
void fillNyquist (KYRAudioBuffer<double>& b, unsigned n, double a)
{
    // The sign pattern restarts with each call, so the wave runs on unbroken across blocks only
    // while n is even, as kBlock is.
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (c)[i] = (i % 2 == 0) ? a : -a;
}
} // namespace

TEST (TapePreStageTest, LoudInputIsNeverTurnedDownMoreThanFifteenDbBelowTheMakeup)
{
    struct Case
    {
        double offset;
        double amplitude;
    };
    for (const Case k : { Case { 0.0, 10.0 }, Case { 0.5, 10.0 }, Case { 1.0, 100.0 } })
    {
        DynamicPreStage stage (kBlock, kRate, 1, nullptr);
        stage.seed (7);
        stage.setKneeOffset (k.offset);
        // Without wander the knee stays at the offset, which is what lets the expected gain be
        // computed below.
        stage.setWanderRange (0.0);
        stage.setDepth (1.0);
        KYRAudioBuffer<double> x (1, kBlock);
        // 40 blocks are 20480 samples, far longer than the 3600-sample depth ramp, so the last
        // sample shows the settled gain.
        for (int block = 0; block < 40; ++block)
        {
            fillNyquist (x, kBlock, k.amplitude);
            stage.process (x, kBlock);
        }
        const double e = k.offset;
        const double f = 15.0 * e - 40.0;
        const double g = e * e * e + 1.2;
        // Half of the lift that the curve leaves open at -20 dB, limited to 0 to 12 dB first. The
        // makeup is therefore 0 to 6 dB and the expected gain lies between -15 and -9 dB.
        const double m = std::clamp (-20.0 - DynamicPreStage::kneeCurve (-20.0, -12.0, f, g).y, 0.0, 12.0) * 0.5;
        const double expected = dbToGain (m - 15.0);
        EXPECT_NEAR (std::abs (x.getReadPointer (0)[kBlock - 1]) / k.amplitude, expected, expected * 1e-3) << k.offset;
    }
}

TEST (TapePreStageTest, IdenticalChannelsStayIdenticalAndTheSeedDecidesTheWalk)
{
    auto run = [] (unsigned seed, std::vector<double>& left, std::vector<double>& right)
    {
        DynamicPreStage stage (kBlock, kRate, 2, nullptr);
        stage.seed (seed);
        stage.setKneeOffset (0.2);
        stage.setWanderRange (0.8);
        stage.setDepth (1.0);
        KYRAudioBuffer<double> x (2, kBlock);
        // The signal seed is fixed, so runs differ only through the seed handed to the stage.
        std::mt19937 rng (3);
        for (int block = 0; block < 20; ++block)
        {
            KYRAudioBuffer<double> mono (1, kBlock);
            TapeTest::fillNoise (mono, kBlock, 0.1, rng);
            x.copyFrom (mono, kBlock);
            stage.process (x, kBlock);
            left.insert (left.end(), x.getReadPointer (0), x.getReadPointer (0) + kBlock);
            right.insert (right.end(), x.getReadPointer (1), x.getReadPointer (1) + kBlock);
        }
    };
    std::vector<double> l1, r1, l2, r2, l3, r3;
    run (11, l1, r1);
    run (11, l2, r2);
    run (12, l3, r3);
    // Equal channels need one gain shared by both; a separate walk per channel would pull them
    // apart.
    EXPECT_EQ (l1, r1);
    EXPECT_EQ (l1, l2);
    double diff = 0.0;
    for (size_t i = 0; i < l1.size(); ++i)
        diff = std::max (diff, std::abs (l1[i] - l3[i]));
    EXPECT_GT (diff, 1e-4);
}

TEST (TapePreStageTest, ReturnsToIdentityAfterTheDepthRampsBackToZero)
{
    DynamicPreStage stage (kBlock, kRate, 1, nullptr);
    stage.seed (1);
    stage.setDepth (1.0);
    KYRAudioBuffer<double> x (1, kBlock);
    std::mt19937 rng (9);
    // 10 blocks are 5120 samples, enough for the 3600-sample ramp up to full depth.
    for (int block = 0; block < 10; ++block)
    {
        TapeTest::fillNoise (x, kBlock, 0.1, rng);
        stage.process (x, kBlock);
    }
    EXPECT_TRUE (stage.isActive());
    stage.setDepth (0.0);
    for (int block = 0; block < 10; ++block) // 75 ms is 3600 samples
    {
        TapeTest::fillNoise (x, kBlock, 0.1, rng);
        stage.process (x, kBlock);
    }
    EXPECT_FALSE (stage.isActive());
}
