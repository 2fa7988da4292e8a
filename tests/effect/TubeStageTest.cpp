#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using Tube = KYR6102AnalogTube;
} // namespace

TEST (TubeStage, ParameterMapStartsWithItsDefaultsAllChanged)
{
    TubeStage s (48000.0, false);
    Tube fresh (64, 48000.0, 2, std::make_shared<KYRResetter>(), 1, false, nullptr);
    ASSERT_EQ (fresh.mParameters.size(), 8u);
    const float expected[8] = { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 60.0f };
    for (int key = 0; key < 8; ++key)
    {
        EXPECT_EQ (fresh.mParameters.at (key).value, expected[key]) << key;
        EXPECT_EQ (fresh.mParameters.at (key).changed, 1) << key;
    }
    EXPECT_THROW (fresh.mParameters.set (8, 1.0f), std::out_of_range);
}

// While the bias moves (and until its offsets settle) the bias-only chain cancels the bias exactly at
// the plain rate and below -90 dBFS when oversampled; after that its last values stand in, and what
// the slow filters still move leaves a residue below -80 dBFS.
TEST (TubeStage, SilenceStaysSilentForEveryModeBiasAndAmount)
{
    const double kMinus90Db = 3.1622776601683795e-5;
    const double kMinus80Db = 1e-4;
    for (bool hq : { false, true })
        for (int mode = 0; mode <= 8; ++mode)
            for (double amount : { 0.5, 1.0, 2.0 })
            {
                TubeStage s = hq ? TubeStage::hq() : TubeStage::plain();
                s.set (Tube::kMode, mode);
                s.set (Tube::kAmount, amount);
                s.set (Tube::kBias, 1.0);
                auto ramping = s.silence (s.ms (250)); // the bias ramps in over 250 ms
                auto rest = s.silence (s.ms (300));
                s.set (Tube::kBias, 0.3);
                auto again = s.silence (s.ms (200));
                auto after = s.silence (s.ms (500));
                for (unsigned c = 0; c < 2; ++c)
                {
                    if (! hq)
                    {
                        EXPECT_EQ (peakOf (ramping[c]), 0.0) << "mode " << mode << " amount " << amount;
                    }
                    else
                    {
                        EXPECT_LT (peakOf (ramping[c]), kMinus90Db) << "HQ mode " << mode << " amount " << amount;
                    }
                    EXPECT_LT (peakOf (again[c]), kMinus80Db) << hq << " mode " << mode << " amount " << amount;
                    EXPECT_LT (peakOf (rest[c]), kMinus80Db) << hq << " mode " << mode << " amount " << amount;
                    EXPECT_LT (peakOf (after[c]), kMinus80Db) << hq << " mode " << mode << " amount " << amount;
                }
            }
}
