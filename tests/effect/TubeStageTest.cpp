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

namespace
{
double testSignal (unsigned channel, size_t i, double rate)
{
    return 0.3 * std::sin (2.0 * M_PI * 440.0 * double (i) / rate + channel) + 0.1 * std::sin (2.0 * M_PI * 3100.0 * double (i) / rate);
}

// Index of the largest magnitude.
size_t peakIndex (const std::vector<double>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs (x[i]) > std::fabs (x[best]))
            best = i;
    return best;
}
} // namespace

// Amount 0 or mix 0, with hiss and ripple set: once the 250 ms fade is over the input passes untouched
// (delayed by the oversampler's latency in an HQ graph).
TEST (TubeStage, AmountOrMixZeroPassesTheInputUntouched)
{
    const struct { double amount, mix; } rows[] = { { 0.0, 1.0 }, { 1.5, 0.0 } };
    for (bool hq : { false, true })
        for (const auto& r : rows)
            for (int mode : { 0, 5, 8 })
            {
                TubeStage s = hq ? TubeStage::hq() : TubeStage::plain();
                s.set (Tube::kNoiseDb, 0.0);
                s.set (Tube::kRipple, 1.0);
                s.set (Tube::kBias, 0.5);
                s.set (Tube::kMode, mode);
                const double rate = s.sampleRate;
                auto input = [rate] (unsigned c, size_t i) { return testSignal (c, i, rate); };
                s.run (s.ms (300), input); // on, with hiss and ripple
                s.set (Tube::kAmount, r.amount);
                s.set (Tube::kMix, r.mix);
                s.run (s.ms (500), input);
                EXPECT_FALSE (s.tube.isOn());
                const size_t start = s.position;
                auto y = s.run (s.ms (200), input);
                const int latency = s.tube.getLatency();
                EXPECT_EQ (latency > 0, hq);
                for (unsigned c = 0; c < 2; ++c)
                    for (size_t i = 0; i < y[c].size(); ++i)
                        ASSERT_EQ (y[c][i], testSignal (c, start + i - size_t (latency), rate))
                            << "hq " << hq << " mode " << mode << " amount " << r.amount << " mix " << r.mix << " at " << i;
            }
}

// The impulse comes out at the same place whether the stage is off or on, in every mode.
TEST (TubeStage, LatencyIsTheSameOnAndOffInEveryMode)
{
    for (bool hq : { false, true })
    {
        std::vector<size_t> positions;
        for (int mode = -1; mode <= 8; ++mode)
        {
            TubeStage s = hq ? TubeStage::hq() : TubeStage::plain();
            s.set (Tube::kMode, std::max (mode, 0));
            s.set (Tube::kAmount, mode < 0 ? 0.0 : 0.05); // off, or on at a low level
            s.silence (s.ms (400));
            const size_t start = s.position;
            auto y = s.run (2048, [start] (unsigned, size_t i) { return i == start + 100 ? 0.5 : 0.0; });
            positions.push_back (peakIndex (y[0]));
            EXPECT_NEAR (y[0][positions.back()], 0.5, 0.1) << "hq " << hq << " mode " << mode;
        }
        for (size_t p : positions)
            EXPECT_EQ (p, positions.front()) << "hq " << hq;
        EXPECT_EQ (positions.front(), 100u + (hq ? size_t (TubeStage::hq().tube.getLatency()) : 0u));
    }
}

// A mode change fades the output out within 50 ms, switches at silence and fades back in over 50 ms.
TEST (TubeStage, ModeChangeFadesOutSwitchesAtSilenceAndFadesIn)
{
    TubeStage s (48000.0, false, 64);
    s.set (Tube::kMode, 1);
    s.set (Tube::kAmount, 0.5);
    auto input = [] (unsigned, size_t i) { return 0.5 * std::sin (2.0 * M_PI * 200.0 * double (i) / 48000.0); };
    s.run (s.ms (600), input);
    const auto before = s.run (s.ms (20), input);
    const double level = peakOf (before[0]);

    s.set (Tube::kMode, 4);
    std::vector<double> y;
    size_t switchedAt = 0;
    for (unsigned b = 0; b < s.ms (150) / 64; ++b)
    {
        auto block = s.run (64, input);
        if (switchedAt == 0 && s.tube.getMode() == Tube::TubeMode::k6L6Med)
        {
            switchedAt = y.size();
            // the switch happens at silence: the block before it ended at gain 0
            EXPECT_EQ (peakOf (y, y.size() - 16), 0.0);
        }
        y.insert (y.end(), block[0].begin(), block[0].end());
    }
    ASSERT_GT (switchedAt, 0u);
    EXPECT_LE (switchedAt, s.ms (50) + 64);
    EXPECT_GT (switchedAt, s.ms (40));
    // back at its (new mode's) full level 50 ms after the switch
    const double after = peakOf (s.run (s.ms (20), input)[0]);
    EXPECT_GT (after, 0.5 * level);
    const double settled = peakOf (y, switchedAt + s.ms (50) + 64);
    EXPECT_NEAR (settled, after, 0.02 * after);
    // no jump beyond what the sine itself does from sample to sample (scaled by the louder level)
    const double sineStep = 2.0 * M_PI * 200.0 / 48000.0 * std::max (level, after) * 1.2;
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_LT (std::fabs (y[i] - y[i - 1]), sineStep) << i;
}

// The meter capture records the stage's gain change while it runs and stays at 1.0 once it is off.
TEST (TubeStage, CaptureRecordsTheGainChangeOnlyWhileTheStageRuns)
{
    for (int mode : { 0, 5, 8 })
    {
        TubeStage s = TubeStage::plain();
        s.capture.setEnabled (true);
        s.set (Tube::kMode, mode);
        s.set (Tube::kAmount, 2.0);
        auto input = [] (unsigned c, size_t i) { return 0.8 * std::sin (2.0 * M_PI * 150.0 * double (i) / 48000.0 + c); };
        s.run (s.ms (300), input);
        s.capture.prepare (s.blockSize);
        s.run (s.blockSize, input);
        double deviation = 0.0;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < s.blockSize; ++i)
            {
                const float g = s.capture.mBuffer.getReadPointer (c)[i];
                ASSERT_TRUE (std::isfinite (g));
                deviation = std::max (deviation, std::fabs (double (g) - 1.0));
            }
        EXPECT_GT (deviation, 0.01) << mode;

        s.set (Tube::kAmount, 0.0);
        s.run (s.ms (400), input);
        s.capture.prepare (s.blockSize);
        s.run (s.blockSize, input);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < s.blockSize; ++i)
                ASSERT_EQ (s.capture.mBuffer.getReadPointer (c)[i], 1.0f) << mode;
    }
}

// Turning the stage off crossfades to the dry signal over 250 ms: still coloured near the end of the
// fade (early in it for the 12AX7, whose drive is gone after about 85 ms), dry after.
TEST (TubeStage, SwitchingOffCrossfadesOver250Ms)
{
    for (int mode : { 2, 8 })
    {
        TubeStage s = TubeStage::plain();
        s.set (Tube::kMode, mode);
        s.set (Tube::kAmount, 1.5);
        auto input = [] (unsigned c, size_t i) { return testSignal (c, i, 48000.0); };
        s.run (s.ms (400), input);
        s.set (Tube::kAmount, 0.0);
        const size_t start = s.position;
        auto y = s.run (s.ms (400), input);
        double lateDifference = 0.0;
        const size_t from = s.ms (mode == 8 ? 20 : 200);
        for (size_t i = from; i < from + s.ms (40); ++i)
            lateDifference = std::max (lateDifference, std::fabs (y[0][i] - testSignal (0, start + i, 48000.0)));
        EXPECT_GT (lateDifference, 1e-4) << mode;
        for (size_t i = s.ms (260); i < y[0].size(); ++i)
            ASSERT_EQ (y[0][i], testSignal (0, start + i, 48000.0)) << mode << " at " << i;
    }
}

// Channels are processed on their own: what the right channel carries never changes the left output.
TEST (TubeStage, ChannelsDoNotInfluenceEachOther)
{
    for (bool hq : { false, true })
        for (int mode : { 0, 3, 8 })
        {
            TubeStage a = hq ? TubeStage::hq() : TubeStage::plain();
            TubeStage b = hq ? TubeStage::hq() : TubeStage::plain();
            for (TubeStage* s : { &a, &b })
            {
                s->set (Tube::kMode, mode);
                s->set (Tube::kAmount, 1.6);
                s->set (Tube::kBias, 0.4);
            }
            const double rate = a.sampleRate;
            auto ya = a.run (a.ms (300), [rate] (unsigned, size_t i) { return testSignal (0, i, rate); });
            auto yb = b.run (b.ms (300), [rate] (unsigned c, size_t i) { return c == 0 ? testSignal (0, i, rate) : 0.0; });
            EXPECT_EQ (ya[0], yb[0]) << "hq " << hq << " mode " << mode;
            EXPECT_GT (peakOf (ya[1]), 0.1);
        }
}
