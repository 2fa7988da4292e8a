/*
 * Runs the complete first tape model block by block through the test rig and checks its output and
 * its internal gains. Each test sets the parameters, processes enough blocks for ramps and filters
 * to settle, and then compares. Silence, bypass and latency are judged on the samples themselves,
 * while drive, divisor, response and high-pass are read from the model's accessors. Some tests
 * repeat at 96 kHz with the oversampled curve, which adds latency and makes silence small rather
 * than exactly zero.
 */
#include "TapeModelRig.h"
#include "data/tape/KYRTapeData.h"
#include "effect/tape/KYR6102AnalogTapeI.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace KYR6102AnalogTape;
using Rig = TapeTest::ModelRig<AnalogTapeI>;

namespace
{
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;
constexpr double kHqRate = 96000.0;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Each value goes through the rig, which writes it both to the stage map and to the model's own
// map, so the two stay in step.
void setAll (Rig& rig, float mode, float bias, float amount, float mix)
{
    rig.set (kTapeMode, mode);
    rig.set (kTapeBias, bias);
    rig.set (kTapeAmount, amount);
    rig.set (kTapeMix, mix);
}
} // namespace

// Exact zero is possible only because the rig sets the noise level to minus infinity dB on
// construction.
TEST (TapeModelOneTest, SilenceGivesExactSilenceAtThePlainRate)
{
    struct Case
    {
        float mode, bias, amount, mix;
    };
    // One case for each of the modes 0 to 6, with differing bias, amount and mix.
    for (const Case k : { Case { 0, 0.0f, 1.0f, 1.0f }, Case { 1, 1.0f, 2.0f, 1.0f }, Case { 2, 0.5f, 0.5f, 0.5f },
                          Case { 3, 0.3f, 1.5f, 1.0f }, Case { 4, 1.0f, 1.0f, 0.2f }, Case { 5, 0.7f, 2.0f, 0.8f },
                          Case { 6, 0.2f, 1.2f, 1.0f } })
    {
        Rig rig (kRate, kBlock, 2, false);
        setAll (rig, k.mode, k.bias, k.amount, k.mix);
        for (int b = 0; b < 40; ++b)
        {
            // Changes the bias halfway through, for example from 0.3 to 0.7, so that a ramp in
            // progress is tested on silence too.
            if (b == 20) // and while the bias ramps
                rig.set (kTapeBias, 1.0f - k.bias);
            TapeTest::fill (rig.x, kBlock, 0.0);
            rig.process (kBlock);
            ASSERT_TRUE (TapeTest::allFinite (rig.x, kBlock)) << k.mode << " block " << b;
            ASSERT_EQ (TapeTest::peak (rig.x, kBlock), 0.0) << k.mode << " block " << b;
        }
    }
}

TEST (TapeModelOneTest, SilenceStaysBelowMinus90DbWithTheOversampledCurve)
{
    for (const float mode : { 0.0f, 3.0f, 6.0f })
    {
        Rig rig (kHqRate, kBlock, 2, true);
        setAll (rig, mode, 1.0f, 2.0f, 1.0f);
        double worst = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            TapeTest::fill (rig.x, kBlock, 0.0);
            rig.process (kBlock);
            ASSERT_TRUE (TapeTest::allFinite (rig.x, kBlock));
            // The first 20 blocks, 10240 samples, are left out of the peak so that the start-up of
            // the model isn't measured. They still have to be finite.
            if (b >= 20)
                worst = std::max (worst, TapeTest::peak (rig.x, kBlock));
        }
        EXPECT_LT (worst, dbToGain (-90.0)) << mode;
    }
}

TEST (TapeModelOneTest, AmountZeroPassesTheInputDelayedByTheOversamplerOnly)
{
    for (const bool oversampled : { false, true })
    {
        const double rate = oversampled ? kHqRate : kRate;
        Rig rig (rate, kBlock, 2, oversampled);
        setAll (rig, 2.0f, 0.6f, 0.0f, 1.0f);
        const unsigned latency = rig.model->getLatency();
        // Only the oversampler may add delay: zero without it, more than zero with it.
        EXPECT_EQ (latency > 0, oversampled);
        std::mt19937 rng (4);
        std::vector<double> in, out;
        for (int b = 0; b < 10; ++b)
        {
            TapeTest::fillNoise (rig.x, kBlock, 0.9, rng);
            // Recorded before process overwrites the buffer. Whole streams are collected because a
            // delay carries samples from one block into the next.
            in.insert (in.end(), rig.x.getReadPointer (1), rig.x.getReadPointer (1) + kBlock);
            rig.process (kBlock);
            out.insert (out.end(), rig.x.getReadPointer (1), rig.x.getReadPointer (1) + kBlock);
        }
        // The first latency samples must be zero, and after them each output equals the input from
        // latency samples earlier, bit for bit.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i < latency ? 0.0 : in[i - latency]) << oversampled << " " << i;
    }
}

TEST (TapeModelOneTest, ActivePathHasTheSameLatencyAsTheBypass)
{
    Rig rig (kHqRate, kBlock, 1, true);
    setAll (rig, 0.0f, 0.0f, 1.0f, 1.0f);
    const unsigned latency = rig.model->getLatency();
    ASSERT_GT (latency, 0u);
    // a settled model, then a small click: its output starts at the latency, not before
    for (int b = 0; b < 20; ++b)
    {
        TapeTest::fill (rig.x, kBlock, 0.0);
        rig.process (kBlock);
    }
    TapeTest::fill (rig.x, kBlock, 0.0);
    // The click sits at sample 0, so the index of the first audible output sample is the delay
    // itself.
    rig.x.getWritePointer (0)[0] = 0.01;
    rig.process (kBlock);
    const double* y = rig.x.getReadPointer (0);
    // Stays at kBlock if nothing exceeds the threshold, which then fails the upper limit below.
    unsigned first = kBlock;
    for (unsigned i = 0; i < kBlock; ++i)
        if (std::abs (y[i]) > 1e-5)
        {
            first = i;
            break;
        }
    // Written as a sum because first - latency could wrap around in unsigned arithmetic. The
    // window is two samples either way.
    EXPECT_GE (first + 2, latency);
    EXPECT_LE (first, latency + 2);
}

TEST (TapeModelOneTest, UnityAmountDrivesNothing)
{
    Rig rig (kRate, kBlock, 2, false);
    setAll (rig, 1.0f, 0.0f, 1.0f, 1.0f);
    for (int b = 0; b < 30; ++b)
        rig.process (kBlock);
    const AnalogTapeI& m = *rig.model;
    EXPECT_EQ (m.getDrive().mOutput, 1.0);
    EXPECT_DOUBLE_EQ (m.getPreCurveGain().mOutput, 1.0);
    EXPECT_DOUBLE_EQ (m.getWetGain().mOutput, 1.0);
    EXPECT_EQ (m.getWetAmount().mOutput, 1.0);
    // A drive of 1 gives 1 for any exponent, so this holds although mode 1 has an exponent of
    // 0.7119.
    EXPECT_EQ (m.getDivisor(), 1.0);
}

TEST (TapeModelOneTest, FullAmountDrivesAndDividesTheDriveBackOut)
{
    for (const float mode : { 0.0f, 4.0f })
    {
        Rig rig (kRate, kBlock, 2, false);
        setAll (rig, mode, 0.0f, 2.0f, 1.0f);
        std::mt19937 rng (1);
        for (int b = 0; b < 30; ++b)
        {
            TapeTest::fillNoise (rig.x, kBlock, 0.1, rng);
            rig.process (kBlock);
        }
        const AnalogTapeI& m = *rig.model;
        // About 3.906 as a factor. In mode 0 the exponent 0.7832 turns it into a divisor of about
        // 2.907, or 9.27 dB, so part of the drive remains as level; mode 4 with 0.986 takes nearly
        // all of it out.
        const double drive = dbToGain (11.835466977964996);
        EXPECT_NEAR (m.getDrive().mOutput, drive, 1e-12);
        EXPECT_NEAR (20.0 * std::log10 (m.getWetGain().mOutput), 2.8354, 1e-4);
        // The exact opposite of the wet gain in dB, so the two cancel wherever the curve between
        // them is linear.
        EXPECT_NEAR (20.0 * std::log10 (m.getPreCurveGain().mOutput), -2.8354, 1e-4);
        EXPECT_NEAR (m.getDivisor(), std::pow (drive, tapeModeSpec (std::size_t (mode)).divisorExponent), 1e-12);
        EXPECT_TRUE (TapeTest::allFinite (rig.x, kBlock));
    }
}

TEST (TapeModelOneTest, HalfSpeedMovesTheResponseDownAnOctave)
{
    for (const float mode : { 0.0f, 2.0f, 5.0f })
    {
        Rig full (kRate, kBlock, 1, false), half (kRate, kBlock, 1, false);
        full.set (kTapeMode, mode);
        half.set (kTapeMode, mode);
        half.set (kTapeSpeed, 0.5f);
        // One block is enough, since the response is read as it stands after the first process
        // call.
        full.process (kBlock);
        half.process (kBlock);
        const double* f = full.model->getResponse().data;
        const double* h = half.model->getResponse().data;
        const unsigned bins = unsigned (full.model->getResponse().count);
        // bin 2k at full speed sits at twice the frequency of bin k
        double worst = 0.0;
        // Stops at bins / 2 so that index 2k stays inside the table.
        for (unsigned k = 20; k < bins / 2; ++k)
            worst = std::max (worst, std::abs (h[k] - f[2 * k]));
        EXPECT_LT (worst, 0.5) << mode;

        const TapeModeSpec& row = tapeModeSpec (std::size_t (mode));
        EXPECT_DOUBLE_EQ (half.model->getDryHighPass().mDesigns[0].freq, 0.5 * row.highPassHz);
        Rig quarter (kRate, kBlock, 1, false);
        quarter.set (kTapeMode, mode);
        quarter.set (kTapeSpeed, 0.25f);
        quarter.process (kBlock);
        // The same factor as at half speed: the high-pass stops following the speed at 0.5. Mode 0
        // goes from 18 Hz to 9 Hz and stays there at quarter speed.
        EXPECT_DOUBLE_EQ (quarter.model->getDryHighPass().mDesigns[0].freq, 0.5 * row.highPassHz);
    }
}

TEST (TapeModelOneTest, LoudInputIsLimitedAndMetered)
{
    Rig rig (kRate, kBlock, 2, false);
    setAll (rig, 0.0f, 0.5f, 2.0f, 1.0f);
    KYR6102MeterCapture capture (kBlock, 2);
    capture.setEnabled (true);
    rig.shared.capture = &capture;
    double peak = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        // Called before each block, so the value read at the end belongs to the last block
        // processed.
        capture.prepare (kBlock);
        // The start position b * kBlock keeps the sine's phase continuous; a jump at each block
        // border would add peaks of its own.
        TapeTest::fillSine (rig.x, kBlock, 4.0, 200.0, kRate, uint64_t (b) * kBlock);
        rig.process (kBlock);
        ASSERT_TRUE (TapeTest::allFinite (rig.x, kBlock));
        // Earlier blocks are skipped because drive and limiter are still settling.
        if (b > 20)
            peak = std::max (peak, TapeTest::peak (rig.x, kBlock));
    }
    // before the drive divisor the output peaks at the limiter's +4.4 dB (the high-passes shift it a
    // little); unlimited it would pass 4.8
    const double beforeDivisor = peak * rig.model->getDivisor();
    EXPECT_LT (beforeDivisor, AnalogTapeI::kLimiterThreshold * 1.05);
    // The lower limit matters too: without it an output that is far too quiet would count as
    // limited.
    EXPECT_GT (beforeDivisor, AnalogTapeI::kLimiterThreshold * 0.9);
    EXPECT_NE (capture.mBuffer.getReadPointer (0)[kBlock / 3], 1.0f);
}
