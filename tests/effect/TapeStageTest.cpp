#include "TapeStageFixture.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KYR6102AnalogTape;
using namespace TapeStageTest;

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 240; // 5 ms: a 50 ms fade is exactly ten blocks
constexpr float kNoNoise = -std::numeric_limits<float>::infinity();

double windowRatio (const std::vector<double>& y, const std::vector<double>& reference, size_t centre)
{
    return rms (y, centre - 48, centre + 48) / rms (reference, centre - 48, centre + 48);
}
} // namespace

TEST (TapeStageTest, ModeChangeBeforeTheFirstBlockSwitchesAtOnce)
{
    StageRig rig (kRate, kBlock, 2, false);
    rig.set (kTapeMode, 8.0f);
    const auto x = sine (kBlock, 0.3, 1000.0, kRate);
    const auto y = rig.run (x);

    EXPECT_EQ (rig.stage.getSwitcher().mCurrentModel, 8u);
    EXPECT_FALSE (rig.stage.getSwitcher().mSwitching);
    EXPECT_EQ (rig.stage.getModelTwo().getParameters().at (kTapeMode).value, 8.0f);
    // no fade: the block is at full level already (a fade-in would still be near silence here)
    EXPECT_GT (rms (y, 120, 240), 0.5 * rms (x, 120, 240));
}

// Fade-out on the old model, the switch at silence, fade-in on the new one, 50 ms each; the gain acts
// before and after the model, so on a model that passes the signal the level follows the gain squared.
TEST (TapeStageTest, LaterModeChangeFadesOutSwitchesAndFadesIn)
{
    for (const float target : { 3.0f, 8.0f })
    {
        SCOPED_TRACE (target);
        const auto x = sine (24000, 0.3, 1000.0, kRate);
        StageRig reference (kRate, kBlock, 1, false);
        StageRig rig (kRate, kBlock, 1, false);
        for (auto* r : { &reference, &rig })
            r->set (kTapeAmount, 0.0f); // model one passes the signal unchanged
        const auto yRef = reference.run (x);

        constexpr unsigned kChangeBlock = 20;
        std::vector<unsigned> current;
        const auto y = rig.run (x,
                                [&] (unsigned index)
                                {
                                    current.push_back (rig.stage.getSwitcher().mCurrentModel);
                                    if (index == kChangeBlock)
                                        rig.set (kTapeMode, target);
                                });

        const size_t change = kChangeBlock * kBlock;
        const size_t fade = 2400; // 50 ms
        for (size_t i = 0; i < change; ++i)
            ASSERT_EQ (y[i], yRef[i]) << i;

        // the old model still runs while the level falls; half-way the gain is sin(pi/4), squared 0.5
        EXPECT_NEAR (windowRatio (y, yRef, change + fade / 2), 0.5, 0.03);
        EXPECT_LT (windowRatio (y, yRef, change + fade), 0.01);
        EXPECT_GT (windowRatio (y, yRef, change + fade - 480), 0.01);
        for (unsigned b = 0; b < current.size(); ++b)
            EXPECT_EQ (current[b], b < kChangeBlock + 10 ? 0u : unsigned (target)) << b;

        if (target == 3.0f)
        {
            EXPECT_NEAR (windowRatio (y, yRef, change + fade + fade / 2), 0.5, 0.03);
            for (size_t centre = change + 2 * fade + 100; centre < 23000; centre += 500)
                EXPECT_NEAR (windowRatio (y, yRef, centre), 1.0, 0.01) << centre;
        }
        else
        {
            EXPECT_GT (rms (y, change + 2 * fade + 100, y.size()), 0.2 * rms (x, 0, x.size()));
        }
        EXPECT_FALSE (rig.stage.getSwitcher().mSwitching);
    }
}

TEST (TapeStageTest, WowSpeedAndAmountFollowTheKeys)
{
    using P = KYR6117DSP;
    // Wow-Ripple off: amount 0 and the row's own speed, as the engine's conversion snaps it
    for (unsigned mode = 0; mode < 10; ++mode)
    {
        SCOPED_TRACE (mode);
        StageRig rig (kRate, kBlock, 2, false);
        rig.set (kTapeMode, float (mode));
        rig.set (kTapeWowAmount, 0.0f);
        rig.set (kTapeWowSpeed, 1.0f);
        rig.set (kTapeSpeed, 1.0f);
        rig.run (std::vector<double> (kBlock));
        EXPECT_EQ (rig.wow->parameter (P::kDepth), 0.0f);
        EXPECT_EQ (rig.wow->parameter (P::kRate), P::convertParameter (P::kRate, tapeModeSpec (mode).wowSpeedFactor));
        if (mode == 6)
        {
            EXPECT_FLOAT_EQ (rig.wow->parameter (P::kRate), 14.2f); // 14.159 to three significant digits
        }
    }

    struct Case
    {
        float amount, mix, wowAmount, wowSpeed;
        float depth, rate;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.98f },  // tape off
        { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.98f },  // mix 0
        { 1.5f, 1.0f, 0.5f, 1.0f, 50.0f, 0.98f }, // the amount above 1 counts as 1
        { 1.0f, 0.5f, 1.0f, 2.0f, 50.0f, 1.95f }, // mode 0: 2 x 0.976
    };
    for (const auto& c : cases)
    {
        StageRig rig (kRate, kBlock, 2, false);
        // the first block applies the initial keys; the changes arrive later, as automation would
        rig.run (std::vector<double> (kBlock));
        rig.set (kTapeAmount, c.amount);
        rig.set (kTapeMix, c.mix);
        rig.set (kTapeWowAmount, c.wowAmount);
        rig.set (kTapeWowSpeed, c.wowSpeed);
        rig.run (std::vector<double> (kBlock));
        EXPECT_FLOAT_EQ (rig.wow->parameter (P::kDepth), c.depth) << c.amount << " " << c.mix;
        EXPECT_FLOAT_EQ (rig.wow->parameter (P::kRate), c.rate) << c.wowSpeed;
    }
}

TEST (TapeStageTest, PreStageDepthFollowsTheRowAmountAndMix)
{
    struct Case
    {
        float mode, amount, mix;
        double depth;
    };
    const Case cases[] = {
        { 6.0f, 1.0f, 1.0f, 1.0 }, { 4.0f, 1.0f, 1.0f, 0.4 }, { 5.0f, 1.0f, 0.5f, 0.3 },
        { 5.0f, 2.0f, 1.0f, 1.0 }, // clamped at 1
        { 6.0f, 0.0f, 1.0f, 0.0 }, { 6.0f, 1.0f, 0.0f, 0.0 }, { 0.0f, 1.0f, 1.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.amount << " " << c.mix);
        StageRig rig (kRate, kBlock, 2, false);
        rig.run (std::vector<double> (kBlock));
        rig.set (kTapeMode, c.mode);
        rig.set (kTapeAmount, c.amount);
        rig.set (kTapeMix, c.mix);
        rig.run (std::vector<double> (kBlock));
        const auto& preStage = rig.stage.getSharedData().preStage;
        EXPECT_NEAR (preStage.getDepth().mTarget, c.depth, 1e-6);
        if (c.depth == 0.0)
        {
            rig.run (std::vector<double> (48000, 0.3));
            EXPECT_FALSE (preStage.isActive());
        }
    }
}

// The hiss joins after the wow engine: on silence the output is the same at wow amount 0 and 100 %,
// while a tone through the same two stages does waver.
TEST (TapeStageTest, HissIsNotModulatedByTheWow)
{
    auto render = [] (float wowAmount, const std::vector<double>& input)
    {
        StageRig rig (kRate, kBlock, 2, false);
        rig.set (kTapeNoiseDb, 0.0f);
        rig.set (kTapeWowAmount, wowAmount);
        return rig.run (input);
    };
    const std::vector<double> silence (24000);
    const auto still = render (0.0f, silence);
    const auto wavering = render (1.0f, silence);
    const double level = rms (still, 4800, still.size());
    EXPECT_GT (level, 1e-6);
    for (size_t i = 0; i < still.size(); ++i)
        ASSERT_NEAR (wavering[i], still[i], 1e-9 * level) << i;

    const auto tone = sine (24000, 0.3, 1000.0, kRate);
    const auto a = render (0.0f, tone);
    const auto b = render (1.0f, tone);
    double difference = 0.0;
    for (size_t i = 4800; i < a.size(); ++i)
        difference = std::max (difference, std::abs (a[i] - b[i]));
    EXPECT_GT (difference, 0.01);
}

// After a reset and a reseed the noise and the pre-stage's knee walk start over: the settled output
// repeats; without the reseed they carry on and the output differs. (Much louder noise drives model
// one's saturation hard enough that its slow states, not the noise, leave a residue.)
TEST (TapeStageTest, NoiseAndPreStageRepeatAfterReseed)
{
    struct Case
    {
        const char* name;
        float noiseDb;
        float mode;
    };
    const Case cases[] = { { "noise", -40.0f, 0.0f }, { "pre-stage", kNoNoise, 6.0f }};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = sine (28800, 0.4, 220.0, kRate);
        auto secondRun = [&] (bool reseed)
        {
            StageRig rig (kRate, kBlock, 2, false, false);
            rig.set (kTapeNoiseDb, c.noiseDb);
            rig.set (kTapeMode, c.mode);
            const auto first = rig.run (x);
            rig.resetter->resetAll();
            rig.stage.reset();
            if (reseed)
                rig.stage.reseed();
            const auto second = rig.run (x);
            double difference = 0.0;
            for (size_t i = 14400; i < x.size(); ++i)
                difference = std::max (difference, std::abs (first[i] - second[i]));
            return difference;
        };
        EXPECT_LT (secondRun (true), 1e-7);
        EXPECT_GT (secondRun (false), 1e-4);
    }
}

// Model two has no oversampler; in the HQ graph it is delayed to model one's latency, so an impulse
// leaves every mode at the sample the stage and the wow engine report. In the plain graph there is
// nothing to match.
TEST (TapeStageTest, EveryModeHasTheSameLatency)
{
    for (const bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled);
        const double rate = oversampled ? 96000.0 : 48000.0;
        std::vector<double> impulse (9600);
        impulse[2000] = 0.25;
        std::vector<size_t> positions;
        unsigned latency = 0;
        for (unsigned mode = 0; mode < 10; ++mode)
        {
            StageRig rig (rate, 256, 2, oversampled);
            rig.set (kTapeMode, float (mode));
            rig.set (kTapeWowAmount, 0.0f);
            rig.set (kTapeAmount, 0.0f); // both models pass the signal: the impulse shows the bare delay
            positions.push_back (peakIndex (rig.run (impulse)));
            latency = rig.stage.getLatency() + rig.wow->getLatencySamples();
            if (! oversampled)
                EXPECT_EQ (rig.stage.getLatency(), 0u);
            else
                EXPECT_GT (rig.stage.getLatency(), 0u);
        }
        for (unsigned mode = 0; mode < 10; ++mode)
            EXPECT_EQ (positions[mode], positions[0]) << mode;
        EXPECT_EQ (positions[0], 2000 + latency);
    }
}

// Without a wow engine the stage runs the models and the hiss alone; an engine stored later gets the
// current speed and amount at its first block.
TEST (TapeStageTest, WowEngineStoredLaterGetsTheCurrentSettings)
{
    StageRig rig (kRate, kBlock, 2, false, false);
    rig.set (kTapeWowAmount, 0.5f);
    rig.set (kTapeMode, 6.0f);
    const auto y = rig.run (sine (2400, 0.3, 1000.0, kRate));
    EXPECT_GT (rms (y, 1200, 2400), 0.05);

    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = kBlock;
    config.sampleRate = kRate;
    config.numInputChannels = config.numOutputChannels = 2;
    auto wow = std::make_shared<ProbeWow> (config, 0u);
    rig.stage.setWow (wow);
    rig.wow = wow;
    rig.run (std::vector<double> (kBlock));
    EXPECT_FLOAT_EQ (wow->parameter (KYR6117DSP::kDepth), 50.0f);
    EXPECT_FLOAT_EQ (wow->parameter (KYR6117DSP::kRate), 14.2f);
}

// A second request during the fade-out only changes where the stage lands: one silence, one switch.
TEST (TapeStageTest, RequestDuringFadeOutSwitchesAtTheSameSilence)
{
    StageRig rig (kRate, kBlock, 1, false);
    rig.set (kTapeAmount, 0.0f);
    std::vector<unsigned> current;
    const auto y = rig.run (sine (24000, 0.3, 1000.0, kRate),
                            [&] (unsigned index)
                            {
                                current.push_back (rig.stage.getSwitcher().mCurrentModel);
                                if (index == 20)
                                    rig.set (kTapeMode, 3.0f);
                                if (index == 25)
                                    rig.set (kTapeMode, 8.0f);
                            });
    for (unsigned b = 0; b < current.size(); ++b)
        EXPECT_EQ (current[b], b < 30 ? 0u : 8u) << b;
    EXPECT_LT (rms (y, 30 * kBlock - 48, 30 * kBlock + 48), 0.003);
    EXPECT_GT (rms (y, 45 * kBlock, y.size()), 0.05);
}
