#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Tube = KYR6102AnalogTube;

double rms (const std::vector<double>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / double (x.size() - from));
}

// The stage at a tiny amount is all but transparent, so its output on silence is the hiss itself.
std::vector<std::vector<double>> hiss (double rate, double amount, double mix, double compensation, uint32_t seed,
                                       double seconds = 1.0)
{
    TubeStage s (rate, rate > 48000.0, 512, seed);
    s.set (Tube::kNoiseDb, 0.0);
    s.set (Tube::kAmount, amount);
    s.set (Tube::kMix, mix);
    s.compensation->jumpTo (compensation);
    s.silence (s.ms (600));
    return s.silence (unsigned (seconds * rate));
}
} // namespace

TEST (TubeNoise, LevelFollowsAmountUpToFullMixAndTheCompensation)
{
    const struct { double db, amount, mix, compensation, expected; } rows[] = {
        { 0.0, 1.0, 1.0, 1.0, 1.0 },
        { 0.0, 2.0, 1.0, 1.0, 1.0 },   // amount above 100 % adds no hiss
        { 0.0, 0.5, 1.0, 1.0, 0.5 },
        { 0.0, 1.0, 0.25, 1.0, 0.25 },
        { 0.0, 1.0, 1.0, 2.0, 0.5 },   // the graph's compensation leaves the hiss where it was
        { -6.0, 1.0, 1.0, 1.0, 0.5011872336272722 },
        { -INFINITY, 1.0, 1.0, 1.0, 0.0 },
    };
    for (const auto& r : rows)
    {
        TubeStage s = TubeStage::plain();
        s.set (Tube::kNoiseDb, r.db);
        s.set (Tube::kAmount, r.amount);
        s.set (Tube::kMix, r.mix);
        s.compensation->jumpTo (r.compensation);
        s.silence (s.ms (600));
        EXPECT_NEAR (s.tube.getNoiseLevel().mOutput, r.expected, 1e-6 * (1.0 + r.expected))
            << r.db << " " << r.amount << " " << r.mix << " " << r.compensation;
    }
}

TEST (TubeNoise, HissScalesWithAmountMixCompensationAndRate)
{
    const auto base = hiss (48000.0, 0.01, 1.0, 1.0, 7);
    const double level = rms (base[0], 0);
    // about -59.5 dBFS at amount 100 %, raised below 500 Hz: 40 dB less here
    EXPECT_GT (level, 0.3e-5);
    EXPECT_LT (level, 3e-5);
    EXPECT_NEAR (rms (hiss (48000.0, 0.02, 1.0, 1.0, 7)[0], 0) / level, 2.0, 0.02);
    EXPECT_NEAR (rms (hiss (48000.0, 0.01, 0.5, 1.0, 7)[0], 0) / level, 0.5, 0.01);
    EXPECT_NEAR (rms (hiss (48000.0, 0.01, 1.0, 2.0, 7)[0], 0) / level, 0.5, 0.01);
    // the same density per Hz at 96 kHz: sqrt(2) more in all (the +9 dB shelf below 500 Hz weighs a
    // little more at 48 kHz, hence the tolerance)
    EXPECT_NEAR (level / rms (hiss (96000.0, 0.01, 1.0, 1.0, 7)[0], 0), std::sqrt (0.5), 0.035);
}

TEST (TubeNoise, SameSeedSameNoise)
{
    const auto a = hiss (48000.0, 0.5, 1.0, 1.0, 99, 0.1);
    const auto b = hiss (48000.0, 0.5, 1.0, 1.0, 99, 0.1);
    const auto c = hiss (48000.0, 0.5, 1.0, 1.0, 100, 0.1);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_EQ (a[1], b[1]);
    EXPECT_NE (a[0], c[0]);
    EXPECT_NE (a[0], a[1]);
}
