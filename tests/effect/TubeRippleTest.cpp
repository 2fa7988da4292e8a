/*
 * Checks the supply ripple through the gain it puts on a buffer of ones, which makes the output
 * the gain curve itself. Tests set the mains frequency and depth, run whole blocks until ramps and
 * filters settle, then compare stretches of the curve or look at the filter's crossfade. The phase
 * and filters carry over between calls, so the order of settings and runs matters.
 */
#include "effect/tube/KYR6102TubeRipple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 256;

// The gain curve over `blocks` blocks (a buffer of ones through processRipple).
std::vector<double> gainCurve (KYR6102TubeRipple& ripple, unsigned blocks)
{
    KYRAudioBuffer<double> ones (2, kBlock);
    std::vector<double> curve;
    for (unsigned b = 0; b < blocks; ++b)
    {
        // The gain is applied in place, so the ones must be written afresh for each block or the
        // gains of successive blocks would multiply up.
        for (unsigned c = 0; c < 2; ++c)
            std::fill (ones.getWritePointer (c), ones.getWritePointer (c) + kBlock, 1.0);
        ripple.processRipple (ones, kBlock);
        for (unsigned i = 0; i < kBlock; ++i)
            EXPECT_EQ (ones.getReadPointer (1)[i], ones.getReadPointer (0)[i]);
        curve.insert (curve.end(), ones.getReadPointer (0), ones.getReadPointer (0) + kBlock);
    }
    return curve;
}
} // namespace

TEST (TubeRipple, GainRepeatsAtTwiceTheMainsFrequency)
{
    const struct { double mains; bool twoStage; } rows[] = { { 50.0, false }, { 60.0, false }, { 50.0, true }, { 60.0, true } };
    for (const auto& r : rows)
    {
        KYR6102TubeRipple ripple (kBlock, kRate);
        ripple.setMainsFrequency (r.mains);
        ripple.setRipple (0.5, r.twoStage);
        const auto g = gainCurve (ripple, 400); // about 2 s; the tail is settled
        // A whole number of samples at either mains: 480 at 50 Hz and 400 at 60 Hz, so shifted
        // samples can be compared directly.
        const unsigned period = unsigned (kRate / (2.0 * r.mains));
        double repeat = 0.0, halfPeriod = 0.0, lo = 2.0, hi = 0.0;
        for (size_t i = g.size() - 4 * period; i + period < g.size(); ++i)
        {
            repeat = std::max (repeat, std::fabs (g[i + period] - g[i]));
            halfPeriod = std::max (halfPeriod, std::fabs (g[i + period / 2] - g[i]));
            lo = std::min (lo, g[i]);
            hi = std::max (hi, g[i]);
        }
        EXPECT_LT (repeat, 1e-9) << r.mains << " " << r.twoStage;
        EXPECT_GT (hi - lo, 1e-3) << r.mains << " " << r.twoStage;
        // A curve that repeated twice as fast would also pass the repeat check; a clear difference
        // at half the period rules that out.
        EXPECT_GT (halfPeriod, 0.1 * (hi - lo)) << r.mains << " " << r.twoStage;
    }
}

TEST (TubeRipple, AmountZeroGivesExactlyOneAfterTheRamp)
{
    KYR6102TubeRipple ripple (kBlock, kRate);
    ripple.setRipple (1.0, true);
    gainCurve (ripple, 100);
    ASSERT_TRUE (ripple.isActive());
    ripple.setRipple (0.0, true);
    // 0.150 * 48000 / 256 = 28.125, rounded up to 29 blocks; one more is run to be past the end of
    // the ramp.
    const unsigned rampBlocks = unsigned (std::ceil (0.150 * kRate / kBlock));
    const auto during = gainCurve (ripple, rampBlocks + 1);
    EXPECT_NE (*std::min_element (during.begin(), during.begin() + kBlock), 1.0);
    const auto after = gainCurve (ripple, 20);
    for (double g : after)
        ASSERT_EQ (g, 1.0);
    EXPECT_FALSE (ripple.isActive());
}

TEST (TubeRipple, OnlyACornerOrStageChangeRedesignsTheSmoothing)
{
    KYR6102TubeRipple ripple (kBlock, kRate);
    ripple.setRipple (0.3, false);
    gainCurve (ripple, 100);
    const double corner = ripple.getCorner();

    ripple.setMainsFrequency (50.0);
    ripple.setRipple (0.3, false);
    gainCurve (ripple, 1);
    EXPECT_FALSE (ripple.getFilter().getCrossfadeRamp()->isRamping());
    EXPECT_EQ (ripple.getCorner(), corner);

    ripple.setRipple (0.3, true);
    gainCurve (ripple, 1);
    EXPECT_TRUE (ripple.getFilter().getCrossfadeRamp()->isRamping());
    // 100 blocks are about 0.53 s, enough for this crossfade to end, so the ramp seen below can
    // only come from the new amount.
    gainCurve (ripple, 100);

    ripple.setRipple (0.4, true);
    gainCurve (ripple, 1);
    EXPECT_TRUE (ripple.getFilter().getCrossfadeRamp()->isRamping());
    EXPECT_GT (ripple.getCorner(), corner);
}

TEST (TubeRipple, ResetRestartsThePhase)
{
    KYR6102TubeRipple a (kBlock, kRate), b (kBlock, kRate);
    a.setRipple (0.5, false);
    b.setRipple (0.5, false);
    // 37 blocks are 9472 samples, no whole number of ripple periods at 50 or 60 Hz, so the phase
    // is not back at 0 by chance.
    gainCurve (a, 37);
    a.reset();
    EXPECT_EQ (a.getPhase(), 0.0);
    EXPECT_FALSE (a.isActive());
    // after a reset both run from phase 0 with the ramp at full depth: the same curve once the filters settle
    gainCurve (b, 37);
    b.reset();
    const auto ga = gainCurve (a, 200), gb = gainCurve (b, 200);
    for (size_t i = 0; i < ga.size(); ++i)
        ASSERT_NEAR (ga[i], gb[i], 1e-12) << i;
}
