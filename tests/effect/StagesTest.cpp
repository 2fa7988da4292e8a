// The stage container: the -4.5/+4.5 dB tape call, the opto's gain delay matching the stages' latency,
// a reset that leaves no trace of earlier audio, and an audio path that allocates nothing.

#include "TapeTestSignals.h"
#include "effect/KYR6102Stages.h"
#include "tests/dsp/TestNoise.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr unsigned kChannels = 2;
constexpr unsigned kSeed = 77;
constexpr float kSilentDb = -std::numeric_limits<float>::infinity();

struct Rate
{
    double rate;
    bool oversampled;
    unsigned block;
};

// The plain graph at 48 kHz and the HQ graph's processing rate for a 48 kHz host.
const Rate kRates[] = { { 48000.0, false, 512 }, { 96000.0, true, 1024 } };

// A container as the graph builds it, with the graph's wow engine stored into the tape stage, and
// the default chain (tube, then tape, then the opto) run block by block.
struct StagesRig
{
    StagesRig (const Rate& r, bool withWow = true)
        : resetter (std::make_shared<KYRResetter>()),
          compensation (std::make_shared<KYREasingFloat<double>> (r.block, r.rate)),
          stages (r.block, r.rate, kChannels, resetter, kSeed, r.oversampled, compensation),
          x (kChannels, r.block),
          block (r.block)
    {
        compensation->jumpTo (1.0);
        if (withWow)
        {
            KYRAbstractDSP::HostConfig config;
            config.maxBlockSize = r.oversampled ? r.block / 2 : r.block;
            config.sampleRate = r.oversampled ? r.rate / 2.0 : r.rate;
            config.numInputChannels = config.numOutputChannels = kChannels;
            wow = std::make_shared<KYR6117DSP> (config, r.oversampled ? 2u : 0u);
            wow->setParameter (10, 0.0f, true);
            wow->setParameter (8, 28.0f, true);
            stages.mTape.setWow (wow);
        }
        // hiss off: a run then depends on the signal alone
        stages.mTape.setParameter (KYR6102AnalogTape::kTapeNoiseDb, kSilentDb);
        stages.mTube.mParameters.set (KYR6102AnalogTube::kNoiseDb, kSilentDb);
        stages.mCaptureA.setEnabled (true);
        stages.mOpto.setCompressorMode (true);
        stages.mOpto.setAmount (1.5);
    }

    void processBlock (unsigned n)
    {
        if (wow)
            wow->prepareBlock();
        compensation->advance (n);
        stages.mCaptureA.prepare (n);
        stages.mCaptureB.prepare (n);
        stages.mTube.process (x, stages.mCaptureA, n);
        stages.processTape (x, n);
        stages.mOpto.process (x, &stages.mCaptureA, &stages.mCaptureB, n, false);
        if (wow)
            wow->clearChanges();
    }

    // Feeds `input` (the same on every channel) through the chain; returns both channels in a row.
    std::vector<double> run (const std::vector<double>& input)
    {
        std::vector<double> y;
        for (size_t start = 0; start < input.size(); start += block)
        {
            const unsigned n = unsigned (std::min<size_t> (block, input.size() - start));
            for (unsigned c = 0; c < kChannels; ++c)
                std::copy (input.begin() + long (start), input.begin() + long (start + n), x.getWritePointer (c));
            processBlock (n);
            for (unsigned c = 0; c < kChannels; ++c)
                y.insert (y.end(), x.getReadPointer (c), x.getReadPointer (c) + n);
        }
        return y;
    }

    // The graph's reset as far as it concerns the stages: the container, the wow engine (a child of
    // the graph) and the reseed that the graph's base reset performs.
    void resetLikeTheGraph()
    {
        stages.reset();
        if (wow)
            wow->reset();
        stages.mTape.reseed();
        stages.mTube.requestReseed();
    }

    std::shared_ptr<KYRResetter> resetter;
    std::shared_ptr<KYREasingFloat<double>> compensation;
    KYR6102Stages stages;
    std::shared_ptr<KYR6117DSP> wow;
    KYRAudioBuffer<double> x;
    unsigned block;
};

std::vector<double> impulse (size_t n, double a)
{
    std::vector<double> y (n, 0.0);
    y[3] = a;
    return y;
}
} // namespace

TEST (StagesTest, TapeCallFactorsAreMinusAndPlusFourAndAHalfDecibelsAndCancel)
{
    EXPECT_NEAR (KYR6102Stages::kTapeInputGain * KYR6102Stages::kTapeOutputGain, 1.0, 1e-15);
    EXPECT_NEAR (20.0 * std::log10 (KYR6102Stages::kTapeInputGain), -4.5, 1e-12);
    EXPECT_NEAR (20.0 * std::log10 (KYR6102Stages::kTapeOutputGain), 4.5, 1e-12);
}

// The tape call equals a tape stage of its own fed 4.5 dB lower and raised 4.5 dB after, sample for
// sample, and the gain change it records goes to capture A.
TEST (StagesTest, TapeCallRunsTheTapeStageFourAndAHalfDecibelsDown)
{
    for (const Rate& r : kRates)
    {
        SCOPED_TRACE (r.rate);
        StagesRig rig (r, false);
        KYR6102AnalogTape::Tape twin (r.block, r.rate, kChannels, std::make_shared<KYRResetter>(), kSeed,
                                      r.oversampled, rig.compensation);
        twin.setParameter (KYR6102AnalogTape::kTapeNoiseDb, kSilentDb);
        // enough drive that the curve bends: a wrong level shows in the output's shape, not just its size
        for (auto* map : { &rig.stages.mTape.getParameters(), &twin.getParameters() })
            map->set (KYR6102AnalogTape::kTapeAmount, 1.8f);
        KYR6102MeterCapture twinCapture (r.block, kChannels);
        twinCapture.setEnabled (true);
        KYRAudioBuffer<double> y (kChannels, r.block);

        std::mt19937 rng (9);
        double worst = 0.0, level = 0.0;
        float worstCapture = 0.0f, captureSwing = 0.0f;
        for (int b = 0; b < 12; ++b)
        {
            TapeTest::fillNoise (rig.x, r.block, 1.5, rng);
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < r.block; ++i)
                    y.getWritePointer (c)[i] = rig.x.getReadPointer (c)[i] * KYR6102Stages::kTapeInputGain;
            rig.stages.mCaptureA.prepare (r.block);
            twinCapture.prepare (r.block);
            rig.stages.processTape (rig.x, r.block);
            twin.process (y, &twinCapture, r.block);
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < r.block; ++i)
                {
                    const double expected = y.getReadPointer (c)[i] * KYR6102Stages::kTapeOutputGain;
                    worst = std::max (worst, std::abs (rig.x.getReadPointer (c)[i] - expected));
                    level = std::max (level, std::abs (expected));
                    const float a = rig.stages.mCaptureA.mBuffer.getReadPointer (c)[i];
                    worstCapture = std::max (worstCapture, std::abs (a - twinCapture.mBuffer.getReadPointer (c)[i]));
                    captureSwing = std::max (captureSwing, std::abs (a - 1.0f));
                }
        }
        EXPECT_GT (level, 0.1);
        EXPECT_LE (worst, 1e-14 * level);
        EXPECT_EQ (worstCapture, 0.0f);
        // the tape did change the level, so the comparison of the captures means something
        EXPECT_GT (captureSwing, 1e-3f);
    }
}

// Capture B feeds the opto meter and is always on; capture A waits for the graph's VU mode.
TEST (StagesTest, FreshContainerIsReadyWithOnlyCaptureBEnabled)
{
    for (const Rate& r : kRates)
    {
        KYR6102Stages stages (r.block, r.rate, kChannels, std::make_shared<KYRResetter>(), kSeed, r.oversampled,
                              nullptr);
        EXPECT_TRUE (stages.isReady());
        EXPECT_TRUE (stages.mCaptureB.isEnabled());
        EXPECT_FALSE (stages.mCaptureA.isEnabled());
        EXPECT_EQ (stages.mStageMeter.getNumChannels(), kChannels);
        EXPECT_GE (stages.mStageMeter.getNumSamples(), r.block);
    }
}

// The opto's detect-only gain reaches the graph's division exactly as late as the signal leaves the
// tube and tape stages: none in the plain graph, both oversamplers' latencies in the HQ graph.
TEST (StagesTest, OptoGainDelayIsTheTapeAndTubeLatency)
{
    for (const Rate& r : kRates)
    {
        SCOPED_TRACE (r.rate);
        StagesRig rig (r, false);
        const unsigned tape = rig.stages.mTape.getLatency();
        const unsigned tube = unsigned (rig.stages.mTube.getLatency());
        if (r.oversampled)
        {
            EXPECT_GT (tape, 0u);
            EXPECT_GT (tube, 0u);
        }
        else
        {
            EXPECT_EQ (tape + tube, 0u);
        }
        EXPECT_EQ (rig.stages.getOptoGainDelay(), tape + tube);

        // measured: the container's opto against one without a gain delay, a loud burst after silence
        KYR6102Opto reference (r.block, r.rate, kChannels, std::make_shared<KYRResetter>(), r.oversampled, 0u);
        for (auto* opto : { &rig.stages.mOpto, &reference })
        {
            opto->setCompressorMode (true);
            opto->setAmount (1.5);
        }
        KYRAudioBuffer<double> a (kChannels, r.block), b (kChannels, r.block);
        std::vector<double> delayed, direct;
        for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
        {
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < r.block; ++i)
                    a.getWritePointer (c)[i] = b.getWritePointer (c)[i] =
                        (blockIndex == 0 && i < r.block / 2) ? 0.0 : 2.0 * std::sin (0.05 * i);
            rig.stages.mOpto.process (a, nullptr, nullptr, r.block, true);
            reference.process (b, nullptr, nullptr, r.block, true);
            delayed.insert (delayed.end(), rig.stages.mOpto.mGain.getReadPointer (0),
                            rig.stages.mOpto.mGain.getReadPointer (0) + r.block);
            direct.insert (direct.end(), reference.mGain.getReadPointer (0), reference.mGain.getReadPointer (0) + r.block);
        }
        auto firstBelowUnity = [] (const std::vector<double>& g)
        {
            for (size_t i = 0; i < g.size(); ++i)
                if (g[i] < 0.999)
                    return long (i);
            return -1L;
        };
        ASSERT_GE (firstBelowUnity (direct), 0);
        EXPECT_EQ (firstBelowUnity (delayed) - firstBelowUnity (direct), long (tape + tube));
    }
}

// After a reset the container has forgotten every earlier block: an impulse comes out exactly as from
// a container that never ran, also through the HQ graph's latency delays.
TEST (StagesTest, ResetMakesTheContainerAnswerLikeAFreshOne)
{
    for (const Rate& r : kRates)
    {
        SCOPED_TRACE (r.rate);
        const auto click = impulse (3 * r.block, 0.8);

        // without the wow engine: it belongs to the graph, not to the container
        StagesRig fresh (r, false);
        const auto expected = fresh.run (click);

        StagesRig used (r, false);
        // loud enough that the opto compresses and the tape and tube saturate; the last block ends
        // mid-signal so that every delay line holds audio at the reset
        used.run (uniformNoise<double> (6 * r.block + r.block / 3, 4, 1.5));
        used.resetLikeTheGraph();
        const auto actual = used.run (click);

        ASSERT_EQ (actual.size(), expected.size());
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            worst = std::max (worst, std::abs (actual[i] - expected[i]));
            peak = std::max (peak, std::abs (expected[i]));
        }
        EXPECT_GT (peak, 0.1);
        EXPECT_LE (worst, 1e-12);
    }
}

// The tape call and the reset that a routing switch triggers on the audio thread allocate nothing.
TEST (StagesTest, TapeCallAndResetAllocateNothing)
{
    for (const Rate& r : kRates)
    {
        SCOPED_TRACE (r.rate);
        StagesRig rig (r);
        rig.stages.mTape.setParameter (KYR6102AnalogTape::kTapeNoiseDb, 0.0f);
        std::mt19937 rng (2);
        auto run = [&] (int blocks, unsigned n)
        {
            for (int b = 0; b < blocks; ++b)
            {
                TapeTest::fillNoise (rig.x, n, 0.9, rng);
                rig.wow->prepareBlock();
                rig.compensation->advance (n);
                rig.stages.processTape (rig.x, n);
                rig.wow->clearChanges();
            }
        };
        run (3, r.block);

        const auto before = AllocationCounter::newCalls();
        run (5, r.block);
        rig.stages.mTape.setParameter (KYR6102AnalogTape::kTapeMode, 8.0f);
        run (20, r.block / 3);
        rig.stages.reset();
        run (5, 17);
        EXPECT_EQ (AllocationCounter::newCalls(), before);
        EXPECT_TRUE (TapeTest::allFinite (rig.x, 17));
    }
}
