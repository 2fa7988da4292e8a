#include "tests/effect/WowEngineFixture.h"

#include <gtest/gtest.h>

using namespace wowtest;
using P = KYR6117DSP;

namespace
{
constexpr double kRate = 48000.0;
// "rsp" 10: a new value every 4800 samples; host blocks of one period draw once each
constexpr unsigned kPeriod = 4800;

std::unique_ptr<KYR6117DSP> randomisedPhaseOffset (float seed, double timeSeconds)
{
    auto engine = makeEngine (kRate, 2);
    engine->setParameter (P::kRandomMode, 5.0f, true);
    engine->setParameter (P::kRandomAmount, 200.0f, true);
    engine->setParameter (P::kRandomRate, 10.0f, true);
    engine->setParameter (P::kRandomSeed, seed, true);
    engine->setTimeInSeconds (timeSeconds);
    return engine;
}

// The phase-offset target after each period's draw ("po" = 360 x (1 - target)).
std::vector<double> drawnTargets (KYR6117DSP& engine, unsigned periods)
{
    std::vector<double> targets;
    run (engine, Signal (2, std::vector<double> (size_t (periods) * kPeriod, 0.0)), kPeriod,
         [&] (KYR6117DSP& e, size_t, unsigned) { targets.push_back (e.getRamp (P::kPhaseOffset)->mTarget); });
    return targets;
}
} // namespace

TEST (WowRandomisationTest, FullAmountFromZeroLeavesHalfTheDrawsAtZero)
{
    const auto engine = randomisedPhaseOffset (17.0f, 3.0);
    const std::vector<double> targets = drawnTargets (*engine, 200);
    unsigned atZero = 0;
    double lowest = 1.0, highest = 0.0;
    for (const double t : targets)
    {
        ASSERT_GE (t, 0.0);
        ASSERT_LE (t, 1.0);
        if (t == 1.0) // "po" 0
            ++atZero;
        else
        {
            lowest = std::min (lowest, t);
            highest = std::max (highest, t);
        }
    }
    EXPECT_GT (atZero, 80u);
    EXPECT_LT (atZero, 120u);
    // the others spread over the whole circle: the draw moves by up to a full turn
    EXPECT_LT (lowest, 0.1);
    EXPECT_GT (highest, 0.9);
}

TEST (WowRandomisationTest, SeedAndHostTimeRepeatTheSequence)
{
    const auto a = randomisedPhaseOffset (42.0f, 12.0);
    const auto b = randomisedPhaseOffset (42.0f, 12.0);
    const auto otherTime = randomisedPhaseOffset (42.0f, 13.0);
    const auto otherSeed = randomisedPhaseOffset (43.0f, 12.0);
    const auto sequence = drawnTargets (*a, 40);
    EXPECT_EQ (drawnTargets (*b, 40), sequence);
    EXPECT_NE (drawnTargets (*otherTime, 40), sequence);
    EXPECT_NE (drawnTargets (*otherSeed, 40), sequence);

    // a reseed (transport start) restarts the same sequence
    a->setIsPlaying (true);
    EXPECT_EQ (drawnTargets (*a, 40), sequence);
}

TEST (WowRandomisationTest, FirstPeriodJumpsLaterPeriodsGlide)
{
    const auto engine = randomisedPhaseOffset (5.0f, 0.0);
    // from the middle at amount 100 %, no draw is clamped: every draw lands somewhere else
    engine->setParameter (P::kPhaseOffset, 180.0f, true);
    engine->setParameter (P::kRandomAmount, 100.0f, true);
    engine->setParameter (P::kRandomSmoothing, 100.0f, true);
    const Signal silence (2, std::vector<double> (kPeriod, 0.0));

    run (*engine, silence, kPeriod);
    const auto* ramp = engine->getRamp (P::kPhaseOffset);
    EXPECT_EQ (ramp->mCurrent, ramp->mTarget);
    EXPECT_NE (ramp->mTarget, 0.5);

    // the next draw glides over the whole period (smoothing 100 %)
    std::vector<double> values;
    run (*engine, silence, 256, [&] (KYR6117DSP& e, size_t, unsigned) { values.push_back (e.getRamp (P::kPhaseOffset)->mCurrent); });
    EXPECT_NE (values.front(), values.back());
    EXPECT_TRUE (ramp->isRamping() || ramp->mCurrent == ramp->mTarget);
    unsigned moving = 0;
    for (size_t k = 1; k < values.size(); ++k)
        moving += values[k] != values[k - 1] ? 1u : 0u;
    EXPECT_GE (moving, values.size() - 2);
}

TEST (WowRandomisationTest, ModeSelectsTheRandomisedControl)
{
    // mode 1 moves the rate, and turning randomisation off brings the set value back
    auto engine = makeEngine (kRate, 2);
    engine->setParameter (P::kRandomMode, 1.0f, true);
    engine->setParameter (P::kRandomRate, 10.0f, true);
    engine->setParameter (P::kRandomSeed, 9.0f, true);
    const Signal silence (2, std::vector<double> (kPeriod, 0.0));
    run (*engine, silence, kPeriod);
    const double setRate = std::log (double (P::convertParameter (P::kRate, 0.55f)));
    EXPECT_NE (engine->getRamp (P::kRate)->mTarget, setRate);
    EXPECT_EQ (engine->getRamp (P::kPhaseOffset)->mTarget, 1.0);

    engine->setParameter (P::kRandomMode, 0.0f, true);
    run (*engine, silence, kPeriod);
    EXPECT_EQ (engine->getRamp (P::kRate)->mTarget, setRate);
}
