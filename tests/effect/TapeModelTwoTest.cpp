/*
 * Drives the second tape model through a rig that holds the model, its parameter keys and an audio
 * buffer. A test sets keys, fills the buffer and processes it in place, then checks the buffer or
 * the smoothed values kept inside the model. Those values and the filters carry state from block
 * to block, so tests of settled behaviour run and skip many blocks first, and a new rig is built
 * where a case must start fresh.
 */
#include "TapeModelRig.h"
#include "effect/tape/KYR6102AnalogTapeII.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace KYR6102AnalogTape;
using Rig = TapeTest::ModelRig<AnalogTapeII>;

namespace
{
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;
} // namespace

TEST (TapeModelTwoTest, CurveGainAtZeroIsTheLowLevelLimitForEitherSign)
{
    EXPECT_EQ (AnalogTapeII::curveGain (0.0), 1.0);
    EXPECT_EQ (AnalogTapeII::curveGain (-0.0), 1.0);
    // 1e-300 squared underflows to 0 in a double, so these levels also reach any step of the curve
    // that works on a product of tiny numbers.
    for (double u : { 1e-300, -1e-300, 1e-13, -1e-13, 1e-6, -1e-6 })
    {
        EXPECT_EQ (AnalogTapeII::curveGain (u), 1.0) << u;
    }
    // loud levels are turned down, and the gain never leaves [1e-12, 1]
    for (double u : { 0.3, -0.3, 0.9, -0.9, 5.0, -5.0 })
    {
        const double g = AnalogTapeII::curveGain (u);
        EXPECT_LT (g, 1.0) << u;
        EXPECT_GE (g, AnalogTapeII::kGainFloor) << u;
    }
}

TEST (TapeModelTwoTest, SilenceGivesExactSilenceInEveryMode)
{
    struct Case
    {
        float mode, bias, amount, mix;
    };
    // The cases cover both ends and the middle of the bias range, amounts above and below 1, and
    // partial mixes, because a bias offset or a dry/wet sum could leave a small constant on
    // silence.
    for (const Case k : { Case { 7, 0.0f, 1.0f, 1.0f }, Case { 7, 1.0f, 2.0f, 1.0f }, Case { 8, 0.5f, 1.0f, 0.5f },
                          Case { 8, 1.0f, 0.5f, 1.0f }, Case { 9, 0.25f, 2.0f, 0.3f }, Case { 9, 0.0f, 1.5f, 1.0f } })
    {
        Rig rig (kRate, kBlock, 2);
        rig.set (kTapeMode, k.mode);
        rig.set (kTapeBias, k.bias);
        rig.set (kTapeAmount, k.amount);
        rig.set (kTapeMix, k.mix);
        for (int b = 0; b < 30; ++b)
        {
            // Processing overwrites the buffer, so the zeros are written again for each block;
            // otherwise the last output would become the next input.
            TapeTest::fill (rig.x, kBlock, 0.0);
            rig.process (kBlock);
            ASSERT_TRUE (TapeTest::allFinite (rig.x, kBlock)) << k.mode << " block " << b;
            ASSERT_EQ (TapeTest::peak (rig.x, kBlock), 0.0) << k.mode << " " << k.bias << " block " << b;
        }
    }
}

TEST (TapeModelTwoTest, ZerosOfEitherSignGiveTheSameOutput)
{
    Rig plus (kRate, kBlock, 2), minus (kRate, kBlock, 2);
    for (Rig* r : { &plus, &minus })
    {
        r->set (kTapeMode, 8.0f);
        r->set (kTapeBias, 0.0f);
    }
    for (int b = 0; b < 8; ++b)
    {
        // a quiet sine broken by runs of exact zeros long enough to empty the filters' tails
        TapeTest::fillSine (plus.x, kBlock, 1e-3, 440.0, kRate, uint64_t (b) * kBlock);
        if (b % 2 == 1)
            TapeTest::fill (plus.x, kBlock, 0.0);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < kBlock; ++i)
            {
                // The comparison is true for zeros of either sign, so each zero turns into -0.0
                // and other samples are copied unchanged. The two inputs then differ in nothing
                // but the sign of their zeros.
                const double v = plus.x.getReadPointer (c)[i];
                minus.x.getWritePointer (c)[i] = v == 0.0 ? -0.0 : v;
            }
        plus.process (kBlock);
        minus.process (kBlock);
        ASSERT_TRUE (TapeTest::allFinite (plus.x, kBlock));
        // Exact equality is meant, but 0.0 and -0.0 compare equal, so this catches a different
        // value or a different filter state, not the sign of a zero in the output.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < kBlock; ++i)
                ASSERT_EQ (plus.x.getReadPointer (c)[i], minus.x.getReadPointer (c)[i]) << b << " " << i;
    }
}

TEST (TapeModelTwoTest, AmountOrMixZeroPassesTheInput)
{
    struct Case
    {
        float mode, amount, mix;
    };
    for (const Case k : { Case { 7, 0.0f, 1.0f }, Case { 8, 1.0f, 0.0f }, Case { 9, 2.0f, 0.0f } })
    {
        Rig rig (kRate, kBlock, 2);
        rig.set (kTapeNoiseDb, 0.0f); // the noise follows amount and mix to silence as well
        rig.set (kTapeMode, k.mode);
        rig.set (kTapeBias, 0.7f);
        rig.set (kTapeAmount, k.amount);
        rig.set (kTapeMix, k.mix);
        std::mt19937 rng (2);
        double worst = 0.0;
        for (int b = 0; b < 120; ++b)
        {
            TapeTest::fillNoise (rig.x, kBlock, 0.8, rng);
            // The copy must be taken before the call, which replaces the input with the output.
            KYRAudioBuffer<double> in (rig.x);
            rig.process (kBlock);
            // Sixty blocks of 512 samples are 30720 samples, or 0.64 s at 48 kHz, left out of the
            // comparison.
            if (b < 60) // shelf crossfades and transients
                continue;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < kBlock; ++i)
                    worst = std::max (worst, std::abs (rig.x.getReadPointer (c)[i] - in.getReadPointer (c)[i]));
        }
        EXPECT_LT (worst, 1e-9) << k.mode << " " << k.amount << " " << k.mix;
        // The exponent must be exactly 0 whether amount or mix is the key at 0, so both have to
        // act on it.
        EXPECT_EQ (rig.model->getExponent().mOutput, 0.0);
    }
}

TEST (TapeModelTwoTest, BiasZeroNeedsNoCompensation)
{
    for (float mode : { 7.0f, 8.0f, 9.0f })
    {
        Rig rig (kRate, kBlock, 1);
        rig.set (kTapeMode, mode);
        rig.set (kTapeBias, 0.0f);
        // One block is enough here: with bias 0 set before it, both values must already be at
        // rest, with no glide to wait for.
        rig.process (kBlock);
        EXPECT_EQ (rig.model->getBias().mCompensation.mOutput, 1.0);
        EXPECT_EQ (rig.model->getBias().mOffset.mOutput, 0.0);

        rig.set (kTapeBias, 1.0f);
        // The bias now changes on a running model, so the offset moves there gradually; 20 blocks
        // give it about 213 ms.
        for (int b = 0; b < 20; ++b)
            rig.process (kBlock);
        EXPECT_NEAR (rig.model->getBias().mOffset.mOutput, 2.0 * AnalogTapeII::kLevelScale, 1e-12);
        EXPECT_GT (rig.model->getBias().mCompensation.mOutput, 1.0);
    }
}

TEST (TapeModelTwoTest, QuietSignalsPassWithAConstantGainLoudOnesDoNot)
{
    // at low levels the curve gain clamps at 1, so the model is linear: twice the input gives twice
    // the output (to the single precision of the response equaliser); at high levels the curve compresses
    auto ratio = [] (double a, float bias)
    {
        // Both rigs get the same settings and the second gets twice the amplitude, so for a linear
        // model its output minus twice the first one's is 0.
        Rig one (kRate, kBlock, 1), two (kRate, kBlock, 1);
        KYR6102MeterCapture capture (kBlock, 1);
        capture.setEnabled (true);
        // The capture hangs on the first rig alone, so the meter value belongs to amplitude a, not
        // 2a.
        one.shared.capture = &capture;
        for (Rig* r : { &one, &two })
        {
            r->set (kTapeMode, 9.0f);
            r->set (kTapeBias, bias);
        }
        double worst = 0.0;
        float meter = 1.0f;
        for (int b = 0; b < 40; ++b)
        {
            capture.prepare (kBlock);
            TapeTest::fillSine (one.x, kBlock, a, 300.0, kRate, uint64_t (b) * kBlock);
            TapeTest::fillSine (two.x, kBlock, 2.0 * a, 300.0, kRate, uint64_t (b) * kBlock);
            one.process (kBlock);
            two.process (kBlock);
            // Each pass overwrites this, so the value returned comes from the middle of the last
            // block, long after the start-up.
            meter = capture.mBuffer.getReadPointer (0)[kBlock / 2];
            if (b < 20)
                continue;
            for (unsigned i = 0; i < kBlock; ++i)
                worst = std::max (worst, std::abs (two.x.getReadPointer (0)[i] - 2.0 * one.x.getReadPointer (0)[i]));
        }
        // Dividing by a makes the error relative to the input: at a = 1e-4, the limit of 1e-4
        // allows a difference of 1e-8 in the samples.
        return std::pair { worst / a, meter };
    };
    const auto [quietError, quietMeter] = ratio (1e-4, 0.0f);
    EXPECT_LT (quietError, 1e-4);
    EXPECT_NEAR (quietMeter, 1.0f, 1e-6f);
    const auto [loudError, loudMeter] = ratio (0.7, 0.0f);
    EXPECT_GT (loudError, 1e-2);
    EXPECT_LT (loudMeter, 0.99f);
}

TEST (TapeModelTwoTest, HighPassCornersFollowTheModeAndTheTapeSpeed)
{
    struct Case
    {
        float mode, speed;
        double corner;
    };
    // modes other than 8 and 9 (only while this model is silent) use mode 7's constants
    for (const Case k : { Case { 7, 1.0f, 11.5 }, Case { 8, 1.0f, 15.0 }, Case { 9, 1.0f, 17.0 }, Case { 9, 0.5f, 8.5 },
                          Case { 3, 2.0f, 23.0 } })
    {
        Rig rig (kRate, kBlock, 1);
        rig.set (kTapeMode, k.mode);
        rig.set (kTapeSpeed, k.speed);
        // The corner is read from the filter's design after a block has run, as the keys take
        // effect during processing.
        rig.process (kBlock);
        // The corner is the mode's own frequency times the speed: mode 9 at half speed gives 17 x
        // 0.5 = 8.5 Hz, and mode 3 at double speed gives 11.5 x 2 = 23 Hz.
        EXPECT_DOUBLE_EQ (rig.model->getInputHighPass().mDesigns[0].freq, k.corner) << k.mode << " " << k.speed;
        EXPECT_EQ (rig.model->getInputHighPass().mDesigns[0].order, 2u);
    }
}
