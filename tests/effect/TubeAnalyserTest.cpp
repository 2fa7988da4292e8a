#include "data/tube/KYRTubeModelData.h"
#include "effect/tube/KYR6102TubeAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
const double kLow = std::pow (10.0, -48.0 / 20.0);
const double kHigh = std::pow (10.0, 6.0 / 20.0);

// Feeds `count` samples of a constant level and returns the detector state after each.
std::vector<double> follow (KYR6102TubeAnalyser& analyser, double level, unsigned count)
{
    std::vector<double> states;
    for (unsigned i = 0; i < count; ++i)
    {
        analyser.process (&level, 0, 1);
        states.push_back (analyser.getState (0));
    }
    return states;
}
} // namespace

TEST (TubeAnalyser, AttackAndReleaseReach95PercentOfAStepInTheirTimes)
{
    KYR6102TubeAnalyser analyser (64, kRate, 2);
    analyser.setCurves (&KYRTubeModelData::get().analyser[KYRTubeModelData::kSetA], 0.0);
    EXPECT_DOUBLE_EQ (analyser.getState (0), KYR6102TubeAnalyser::kHighestLevel);

    follow (analyser, kLow, 48000); // settle at -48 dB
    ASSERT_NEAR (analyser.getState (0), kLow, 1e-12);

    const double step = kHigh - kLow;
    const unsigned attack = unsigned (std::ceil (0.00066 * kRate)); // 32 samples
    auto up = follow (analyser, kHigh, attack);
    EXPECT_LT (up[attack - 2], kLow + 0.95 * step);
    EXPECT_GE (up[attack - 1], kLow + 0.95 * step);

    follow (analyser, kHigh, 4800);
    const unsigned release = unsigned (std::ceil (0.02 * kRate)); // 960 samples
    auto down = follow (analyser, kLow, release + 1);
    EXPECT_GT (down[release - 2], kHigh - 0.95 * step);
    EXPECT_LE (down[release - 1], kHigh - 0.95 * step);

    // the other channel's detector and the bias detector were never touched
    EXPECT_DOUBLE_EQ (analyser.getState (1), KYR6102TubeAnalyser::kHighestLevel);
    EXPECT_DOUBLE_EQ (analyser.getState (2), KYR6102TubeAnalyser::kHighestLevel);
    analyser.reset();
    EXPECT_DOUBLE_EQ (analyser.getState (0), KYR6102TubeAnalyser::kHighestLevel);
}

TEST (TubeAnalyser, GainsFollowTheCurvesClampedAtTheEndsAndTheThirdCurveOffset)
{
    const auto& set = KYRTubeModelData::get().analyser[KYRTubeModelData::kSetC];
    KYR6102TubeAnalyser plain (256, kRate, 1), raised (256, kRate, 1);
    plain.setCurves (&set, 0.0);
    raised.setCurves (&set, 12.0);

    // far above +6 dB: clipped to +6 dB, beyond the curves' last entry (5.718 dB), so entry 54
    std::vector<double> loud (256, 40.0);
    plain.process (loud.data(), 0, 256);
    raised.process (loud.data(), 0, 256);
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR (plain.gain (c)[255], std::pow (10.0, set[c][54] / 20.0), 1e-12) << c;
    EXPECT_NEAR (raised.gain (2)[255], plain.gain (2)[255] * std::pow (10.0, 12.0 / 20.0), 1e-12);
    EXPECT_EQ (raised.gain (0)[255], plain.gain (0)[255]);

    // silence: the detector stops at -48 dB, 0.282 entries above the first
    std::vector<double> quiet (256, 0.0);
    for (int b = 0; b < 400; ++b)
        plain.process (quiet.data(), 0, 256);
    const double expected = set[0][0] + (set[0][1] - set[0][0]) * (-48.0 - KYRTubeModelData::kAnalyserFirstDb);
    EXPECT_NEAR (plain.gain (0)[255], std::pow (10.0, expected / 20.0), 1e-9);

    // no curve set: inactive
    KYR6102TubeAnalyser none (256, kRate, 1);
    none.setCurves (nullptr, 0.0);
    EXPECT_FALSE (none.isActive());
}
