/*
 * Checks the gain computer in single and double precision against closed formulas worked out here.
 * The run helper writes levels into mLevels, calls process and reads the gains back from the same
 * buffer, so each call overwrites its own input. Gain state lives in the computer and carries over
 * from one run to the next. Several tests use this to reach a known gain first and then measure
 * the move that follows. The remaining tests compare two computers fed related signals, or look at
 * the state after construction, a reset and allocation-counted calls.
 */
#include "dsp/KYRGainComputer.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
// Serves both as the buffer length given to the constructors of the computers that run drives and
// as the largest block run passes to process, so a larger block here can't outgrow mLevels.
constexpr unsigned blockSize = 64;

// Feeds `levels` (one vector per channel, all of the same length) through the computer in blocks of
// blockSize and returns the gains per channel.
template <typename T>
std::vector<std::vector<double>> run (KYRGainComputer<T>& gc, const std::vector<std::vector<double>>& levels)
{
    // The first channel sets the length, so levels needs at least one channel and no later one may
    // be shorter.
    const size_t total = levels[0].size();
    std::vector<std::vector<double>> out (levels.size());
    for (size_t start = 0; start < total; start += blockSize)
    {
        // The last block takes what is left: 300 samples run as four blocks of 64 and one of 44,
        // which also exercises a partly filled buffer.
        const unsigned n = unsigned (std::min<size_t> (blockSize, total - start));
        for (size_t c = 0; c < levels.size(); ++c)
            for (unsigned k = 0; k < n; ++k)
                gc.mLevels.getWritePointer (unsigned (c))[k] = T (levels[c][start + k]);
        // process works in place: mLevels holds levels before this call and gains after it, so the
        // levels have to be written again for each block.
        gc.process (n);
        for (size_t c = 0; c < levels.size(); ++c)
            for (unsigned k = 0; k < n; ++k)
                out[c].push_back (double (gc.mLevels.getReadPointer (unsigned (c))[k]));
    }
    return out;
}

template <typename T>
std::vector<double> runMono (KYRGainComputer<T>& gc, double level, size_t count)
{
    return run (gc, { std::vector<double> (count, level) })[0];
}

// Time in seconds in which the gain covers 98 % of its way, written from the reduction in dB.
double attackSeconds (double targetGain, double a1, double a2)
{
    // The reduction is a positive number of dB: a gain of 0.5 gives about 6.02. A gain of 1 gives
    // 0, where the divisor in the next line becomes 1 and the time is simply a1 + a2.
    const double r = -20.0 * std::log10 (targetGain);
    return a1 / ((r / 2) * (r / 2) + 1) + a2;
}

double releaseSeconds (double targetGain, double r1, double r2)
{
    // Same shape as the attack but with the reduction divided by 3 instead of 2, so the release
    // time shortens more slowly as the reduction deepens.
    const double r = -20.0 * std::log10 (targetGain);
    return r1 / ((r / 3) * (r / 3) + 1) + r2;
}

// Empty fixture that lets the typed tests run once with float and once with double through
// TypeParam.
template <typename T>
class GainComputerTyped : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (GainComputerTyped, Precisions);
} // namespace

TEST (GainComputer, DefaultsAreUnityGainAndTheStandardTimes)
{
    KYRGainComputer<double> gc (256, fs, 3);
    EXPECT_EQ (gc.mNumChannels, 3u);
    EXPECT_EQ (gc.mSampleRate, fs);
    EXPECT_FALSE (gc.mLinkChannels);
    EXPECT_EQ (gc.mSoftClipAmount, 0.0);
    EXPECT_EQ (gc.mThreshold, 1.0);
    // One gain per channel, each starting at 1, so a new computer passes its first samples
    // unattenuated.
    EXPECT_EQ (gc.mGain, std::vector<double> (3, 1.0));
    EXPECT_EQ (gc.mAttackTime, 0.013);
    EXPECT_EQ (gc.mAttackFloor, 0.00025);
    EXPECT_EQ (gc.mReleaseTime, 0.295);
    EXPECT_EQ (gc.mReleaseFloor, 0.0025);
    EXPECT_EQ (gc.mLevels.getNumChannels(), 3u);
    EXPECT_EQ (gc.mLevels.getNumSamples(), 256u);
}

TYPED_TEST (GainComputerTyped, LevelsAtOrBelowThresholdGiveExactlyUnity)
{
    KYRGainComputer<TypeParam> gc (blockSize, fs, 1);
    gc.mThreshold = TypeParam (0.5);
    // The computer is kept across the four levels, so a gain moved by an early one would still
    // show later. Level 0 covers the case where threshold / level has no finite value, and 0.5
    // shows that the threshold itself still counts as no reduction.
    for (double level : { 0.0, 0.1, 0.4999, 0.5 })
        for (double g : runMono (gc, level, 300))
            ASSERT_EQ (g, 1.0) << "level " << level;
}

// A constant level twice the threshold drives the gain to 0.5; the attack covers 98 % of the way in
// the program-dependent attack time, the release back to 1 in R1 + R2 (no reduction left).
TYPED_TEST (GainComputerTyped, AttackAndReleaseCover98PercentInTheirTimes)
{
    KYRGainComputer<TypeParam> gc (blockSize, fs, 1);
    gc.mThreshold = TypeParam (0.25);

    // With a target of 0.5 the time is 0.013 / 10.06 + 0.00025, about 1.54 ms, or 74 samples at 48
    // kHz.
    const double attackSamples = attackSeconds (0.5, 0.013, 0.00025) * fs;
    const auto attack = runMono (gc, 0.5, 4800);
    // The move from 1 to 0.5 is 98 % done when 2 % of its 0.5 span is left, at a gain of 0.51.
    const double mark = 0.5 + 0.02 * 0.5;
    // attack[i] is the gain after i + 1 recursion steps. A coefficient rounded to single precision
    // shifts a long move by a few samples.
    auto slack = [] (double samples) { return std::is_same_v<TypeParam, float> ? 2 + samples * 5e-4 : 1.0; };
    // In double precision the slack is one sample: with 74.02 samples expected, index 72 must
    // still lie above the mark and index 75 below it. The - 1 turns a count of steps into an
    // index.
    EXPECT_GT (attack[size_t (std::floor (attackSamples - slack (attackSamples))) - 1], mark);
    EXPECT_LT (attack[size_t (std::ceil (attackSamples + slack (attackSamples))) - 1], mark);
    EXPECT_NEAR (attack.back(), 0.5, 1.5e-6);
    // A constant level must never let the gain rise or swing past its target on the way down.
    for (size_t i = 1; i < attack.size(); ++i)
        ASSERT_LE (attack[i], attack[i - 1]);

    // The release starts from the gain really reached, which may rest slightly off 0.5, so the
    // mark is derived from it.
    const double from = attack.back();
    const double releaseSamples = (0.295 + 0.0025) * fs;
    // Level 0 has target 1. After four release times 0.02^4 of the 0.5 span is left, about 8e-8,
    // well inside the dead band checked below.
    const auto release = runMono (gc, 0.0, size_t (releaseSamples * 4));
    const double releaseMark = 1.0 - 0.02 * (1.0 - from);
    EXPECT_LT (release[size_t (std::floor (releaseSamples - slack (releaseSamples))) - 1], releaseMark);
    EXPECT_GT (release[size_t (std::ceil (releaseSamples + slack (releaseSamples))) - 1], releaseMark);

    // The dead band: once within 1e-6 of unity the gain holds still.
    const double settled = release.back();
    EXPECT_NEAR (settled, 1.0, 1.5e-6);
    for (double g : runMono (gc, 0.0, 500))
        ASSERT_EQ (g, settled);
}

// The first step of a move has the coefficient 0.02^(1 / (tau fs)); tau shortens as the reduction in
// dB deepens: A1 / ((r/2)^2 + 1) + A2 for the attack, R1 / ((r/3)^2 + 1) + R2 for the release.
TEST (GainComputer, StepCoefficientFollowsTheReductionDepth)
{
    struct Case
    {
        double holdTarget;  // gain reached before the step (1 = none)
        double stepTarget;  // target of the measured step
        bool attack;
    };
    const Case cases[] = {
        { 1.0, 0.5, true },  { 1.0, 0.1, true },   { 1.0, 0.9, true },   { 0.5, 0.01, true },
        { 0.1, 0.5, false }, { 0.01, 0.3, false }, { 0.5, 0.99, false },
    };
    for (const auto& c : cases)
    {
        // Each case needs a new computer, since the measured step depends on the gain held before
        // it.
        KYRGainComputer<double> gc (blockSize, fs, 1);
        gc.mAttackTime = 0.065;
        gc.mAttackFloor = 0.005;
        gc.mReleaseTime = 0.59;
        gc.mReleaseFloor = 0.005;
        const double threshold = 0.2;
        gc.mThreshold = threshold;
        double g0 = 1.0;
        if (c.holdTarget < 1.0)
        {
            // A level of threshold / target asks for exactly that target gain. One second is ample
            // for the attack to settle, and the value reached is used below instead of the nominal
            // one.
            g0 = runMono (gc, threshold / c.holdTarget, 48000).back();
            ASSERT_NEAR (g0, c.holdTarget, 1.5e-6);
        }
        const double g1 = runMono (gc, threshold / c.stepTarget, 1)[0];
        // A one-pole step gives g1 = target + coefficient * (g0 - target), so a single sample is
        // enough to solve for the coefficient. From 1 to 0.5, tau is about 11.46 ms or 550
        // samples, and the coefficient is about 0.9929.
        const double coefficient = (g1 - c.stepTarget) / (g0 - c.stepTarget);
        const double tau = c.attack ? attackSeconds (c.stepTarget, 0.065, 0.005)
                                    : releaseSeconds (c.stepTarget, 0.59, 0.005);
        EXPECT_NEAR (coefficient, std::pow (0.02, 1.0 / (tau * fs)), 1e-9)
            << c.holdTarget << " -> " << c.stepTarget;
    }
}

TYPED_TEST (GainComputerTyped, LinkedChannelsFollowTheLoudestAndAreIdentical)
{
    const size_t count = 2000;
    std::vector<double> quiet (count), loud (count);
    for (size_t i = 0; i < count; ++i)
    {
        // quiet peaks at 0.15 while loud never drops below 0.2, so the second channel is the
        // louder one at every sample and the linked result must equal loud processed alone.
        quiet[i] = 0.1 + 0.05 * std::sin (0.01 * double (i));
        loud[i] = 1.0 + 0.8 * std::sin (0.003 * double (i));
    }

    KYRGainComputer<TypeParam> linked (blockSize, fs, 2);
    linked.mLinkChannels = true;
    linked.mThreshold = TypeParam (0.5);
    const auto out = run (linked, { quiet, loud });

    KYRGainComputer<TypeParam> mono (blockSize, fs, 1);
    mono.mThreshold = TypeParam (0.5);
    const auto alone = run (mono, { loud });

    ASSERT_EQ (out[0], out[1]);
    EXPECT_EQ (out[0], alone[0]);
    // Guards against a trivial pass in which all the gains stay at 1.
    EXPECT_LT (out[0].back(), 0.6);
    EXPECT_EQ (linked.mGain[0], linked.mGain[1]);
}

TEST (GainComputer, UnlinkedChannelsRunIndependently)
{
    KYRGainComputer<double> gc (blockSize, fs, 2);
    gc.mThreshold = 0.5;
    // Channel 0 stays below the threshold while channel 1 heads for 0.5 / 2.0 = 0.25, so any leak
    // between the channels would pull channel 0 off exact unity.
    const auto out = run (gc, { std::vector<double> (1000, 0.2), std::vector<double> (1000, 2.0) });
    for (double g : out[0])
        ASSERT_EQ (g, 1.0);
    EXPECT_NEAR (out[1].back(), 0.25, 1e-3);
}

// The soft clip replaces a level L by a K atan (L / K) + (1 - a) L before the recursion.
TYPED_TEST (GainComputerTyped, SoftClipActsOnTheLevelsBeforeTheRecursion)
{
    const double k = 2.0;
    for (double amount : { 0.0, 0.5, 1.0 })
    {
        for (double level : { 0.05, 0.8, 3.0, 40.0 })
        {
            KYRGainComputer<TypeParam> clipped (blockSize, fs, 1);
            clipped.mThreshold = TypeParam (0.04);
            clipped.mSoftClipScale = TypeParam (k);
            clipped.mSoftClipAmount = TypeParam (amount);

            KYRGainComputer<TypeParam> plain (blockSize, fs, 1);
            plain.mThreshold = TypeParam (0.04);
            // The reference computer gets the clipped level worked out here. For amount 0.5 and
            // level 3 that is 0.5 * 2 * atan (1.5) + 1.5, about 2.48.
            const double effective = amount * k * std::atan (level / k) + (1 - amount) * level;

            const auto a = runMono (clipped, level, 600);
            const auto b = runMono (plain, effective, 600);
            const double tol = std::is_same_v<TypeParam, float> ? 2e-5 : 1e-12;
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR (a[i], b[i], tol) << "amount " << amount << " level " << level << " sample " << i;
        }
    }
}

TEST (GainComputer, FullSoftClipBoundsTheReduction)
{
    KYRGainComputer<double> gc (blockSize, fs, 1);
    gc.mThreshold = 1.0;
    gc.mSoftClipScale = 2.0;
    gc.mSoftClipAmount = 1.0;
    // however loud the level, the clipped level stays below K pi / 2
    const double g = runMono (gc, 1e9, 48000).back();
    // With K = 2 the clipped level approaches pi, so the gain settles near 1 / pi, about 0.318,
    // even for a level of 1e9.
    EXPECT_NEAR (g, 1.0 / (2.0 * M_PI / 2), 1e-5);
}

TYPED_TEST (GainComputerTyped, ResetReturnsToUnityWithoutARelease)
{
    KYRGainComputer<TypeParam> gc (blockSize, fs, 2);
    gc.mThreshold = TypeParam (0.1);
    run (gc, { std::vector<double> (4800, 1.0), std::vector<double> (4800, 1.0) });
    ASSERT_LT (gc.mGain[0], 0.2);
    gc.reset();
    EXPECT_EQ (gc.mGain, std::vector<double> (2, 1.0));
    // Ten samples are far too few for a release to finish, so exact unity here means that reset
    // replaced the gain state itself.
    const auto out = run (gc, { std::vector<double> (10, 0.0), std::vector<double> (10, 0.0) });
    for (const auto& channel : out)
        for (double g : channel)
            ASSERT_EQ (g, 1.0);
}

TEST (GainComputer, FloatInstanceTracksTheDoubleInstance)
{
    std::vector<double> levels (20000);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = std::fabs (1.5 * std::sin (0.002 * double (i)) * std::sin (0.00031 * double (i)));
    KYRGainComputer<double> d (blockSize, fs, 1);
    KYRGainComputer<float> f (blockSize, fs, 1);
    d.mThreshold = 0.3;
    f.mThreshold = 0.3f;
    const auto a = run (d, { levels })[0];
    const auto b = run (f, { levels })[0];
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 2e-5) << i;
}

TEST (GainComputer, ProcessingAllocatesNothing)
{
    KYRGainComputer<double> gc (blockSize, fs, 2);
    gc.mLinkChannels = true;
    gc.mSoftClipScale = 2.0;
    gc.mSoftClipAmount = 0.7;
    gc.mThreshold = 0.3;
    // Read after construction, since setting up the buffers may allocate; from here on the count
    // must not change.
    const auto before = AllocationCounter::newCalls();
    // A full block, a single sample and an odd length cover the block shapes a caller may use
    // without any of them allocating.
    for (unsigned n : { blockSize, 1u, 17u })
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned k = 0; k < n; ++k)
                gc.mLevels.getWritePointer (c)[k] = 0.9;
        gc.process (n);
    }
    // Covers the unlinked path as well. The levels are whatever the last call left behind, as only
    // the allocation count matters here.
    gc.mLinkChannels = false;
    gc.process (blockSize);
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
