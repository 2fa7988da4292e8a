// The HQ swap between the plain and the oversampled graph: fades, where the graphs are built, what
// carries over, the reported latency, quick toggles, and that nothing on the audio side waits for
// the work thread.

#include "tests/dsphost/EffectHostRig.h"
#include "tests/signals/AllocationCounter.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 256;
constexpr unsigned kFade = 2400; // 50 ms at 48 kHz

struct SwapRig : DSPHostRig
{
    explicit SwapRig (bool hq = false, std::shared_ptr<GraphFactoryControl> c = std::make_shared<GraphFactoryControl>())
        : DSPHostRig (std::make_unique<KYRPublicDSP> (hostConfig (kRate, kBlock), hq, delayGraphFactory (c))), control (c)
    {
        listener.attach (*host);
    }
    // A failed check must not leave a build held: the host's destructor joins the work thread.
    ~SwapRig() { control->release(); }

    // Runs blocks of a constant 1 until `done` holds (checked before each block) or the wall-clock
    // limit passes; returns whether it held. Sleeps a little between blocks so the work thread runs.
    template <typename Done>
    bool runUntil (Done done, std::chrono::milliseconds limit = std::chrono::milliseconds (5000))
    {
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled (limit);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            runConstant (1.0f, kBlock, kBlock);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    // The build request can be refused while the work thread still frees the previous graph; the host
    // then hands it over at a later block, so blocks keep running while waiting for the build.
    bool runUntilBuildWaits()
    {
        return runUntil ([&] { return control->isWaiting(); });
    }

    bool settled() const { return ! host->isSwapPending() && host->isHQActive() == lastHQ; }
    void setHQ (bool hq)
    {
        lastHQ = hq;
        host->setParameter (KYRPublicDSP::kHQMode, hq ? 1.0f : 0.0f);
    }

    DelayTestGraph& active() const { return static_cast<DelayTestGraph&> (*host->mActiveDSP); }

    std::shared_ptr<GraphFactoryControl> control;
    SwapListener listener;
    bool lastHQ = false;
};

} // namespace

TEST (HQSwap, ReadyHQGraphFadesOutSwitchesAtSilenceAndFadesBackWithoutBuilding)
{
    SwapRig rig;
    rig.runConstant (1.0f, 4800, kBlock);
    ASSERT_FALSE (rig.host->isHQActive());
    ASSERT_TRUE (rig.host->isGraphReady());
    const int builds = rig.control->builds;

    rig.clearRecording();
    rig.setHQ (true);
    size_t switchedAt = 0;
    for (int b = 0; b < 60 && rig.listener.events.empty(); ++b)
    {
        switchedAt = rig.recorded[0].size();
        rig.runConstant (1.0f, kBlock, kBlock);
    }
    ASSERT_EQ (rig.listener.events.size(), 2u);
    EXPECT_TRUE (rig.host->isHQActive());

    const auto& out = rig.recorded[0];
    // silent by 50 ms, and the switch at the first block start after that
    EXPECT_LE (switchedAt, kFade + kBlock);
    EXPECT_GT (switchedAt, kFade / 4);
    EXPECT_EQ (out[switchedAt - 1], 0.0f);
    for (size_t i = 1; i < switchedAt; ++i)
        EXPECT_LE (out[i], out[i - 1] + 1e-6f) << i;

    // back within 50 ms (plus the new path's latency and its converters' settling)
    rig.runConstant (1.0f, 2 * kFade, kBlock);
    const size_t back = switchedAt + kFade + rig.host->getReportedLatency() + 64;
    ASSERT_LT (back, out.size());
    EXPECT_NEAR (out[back], 1.0f, 2e-3f);
    EXPECT_NEAR (rig.recorded[1][back], 1.0f, 2e-3f);

    EXPECT_EQ (rig.control->builds, builds);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
    EXPECT_EQ (rig.control->alive, 1); // the plain graph was freed
}

TEST (HQSwap, BackToPlainBuildsOnTheWorkThreadAndSwitchesOnlyWhenSilentAndReady)
{
    SwapRig rig;
    rig.setHQ (true);
    // at least one block: before the first one the host builds and switches inline, on this thread
    rig.runConstant (1.0f, kBlock, kBlock);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
    rig.control->builtOffThread = false;
    rig.listener.events.clear();

    rig.control->hold();
    rig.setHQ (false);
    ASSERT_TRUE (rig.runUntilBuildWaits());
    rig.clearRecording();
    rig.runConstant (1.0f, 3 * kFade, kBlock);
    // silent long ago, but the graph is not ready: no switch
    EXPECT_TRUE (rig.listener.events.empty());
    EXPECT_TRUE (rig.host->isHQActive());
    EXPECT_EQ (rig.recorded[0].back(), 0.0f);
    EXPECT_EQ (rig.recorded[1].back(), 0.0f);

    rig.control->release();
    ASSERT_TRUE (rig.runUntil ([&] { return ! rig.listener.events.empty(); }));
    EXPECT_TRUE (rig.control->builtOffThread);
    EXPECT_FALSE (rig.host->isHQActive());
    EXPECT_EQ (rig.host->getReportedLatency(), rig.control->plainLatency);

    rig.clearRecording();
    rig.runConstant (1.0f, kFade + kBlock, kBlock);
    EXPECT_EQ (rig.recorded[0].back(), 1.0f);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
    EXPECT_EQ (rig.control->alive, 1);
}

TEST (HQSwap, BeforeTheFirstBlockTheSwitchIsInlineAndWithoutFade)
{
    struct Case
    {
        bool startHQ;
        bool setHQ;
    };
    for (const Case c : { Case { false, true }, Case { true, false }, Case { true, true } })
    {
        SCOPED_TRACE (testing::Message() << "start " << c.startHQ << " set " << c.setHQ);
        SwapRig rig (c.startHQ);
        // starting in HQ, the plain graph was freed inline
        EXPECT_EQ (rig.control->alive, c.startHQ ? 1 : 2);
        EXPECT_EQ (rig.host->isHQActive(), c.startHQ);

        rig.setHQ (c.setHQ);
        if (c.setHQ != c.startHQ)
        {
            // switched inside setParameter, on this thread
            ASSERT_EQ (rig.listener.events.size(), 2u);
            EXPECT_EQ (rig.listener.events[0].first, 'L');
            EXPECT_EQ (rig.listener.events[1].first, 'S');
            EXPECT_EQ (rig.listener.events[0].second, std::this_thread::get_id());
        }
        EXPECT_EQ (rig.host->isHQActive(), c.setHQ);

        // an impulse comes out at full height at the reported latency: no fade
        std::vector<float> impulse (4 * kBlock, 0.0f);
        impulse[0] = 1.0f;
        rig.run (impulse, kBlock);
        const auto& out = rig.recorded[0];
        const size_t peak = size_t (std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out.begin());
        EXPECT_EQ (peak, rig.host->getReportedLatency());
        EXPECT_GT (out[peak], 0.5f);
    }
}

TEST (HQSwap, ParametersAndTransportCarryOverAndTheNewGraphSeesEveryParameterChanged)
{
    SwapRig rig;
    std::mt19937 rng (7);
    for (unsigned i = 1; i < KYRPublicDSP::kNumParameters; ++i)
    {
        if (i != KYRPublicDSP::kHQMode && i != KYRPublicDSP::kInputGain && i != KYRPublicDSP::kOutputGain)
            rig.host->setParameter (i, std::uniform_real_distribution<float> (parameterRanges[i].minimum, parameterRanges[i].maximum) (rng));
    }
    rig.host->mActiveDSP->setPpqAndBpm (12.5, 133.0);
    rig.host->mActiveDSP->setIsPlaying (true);
    rig.host->mActiveDSP->setTimeInSeconds (7.25);
    rig.host->mActiveDSP->setFrameRate (5);
    rig.host->mActiveDSP->setNonRealtime (true);
    rig.runConstant (1.0f, kBlock, kBlock);

    const DelayTestGraph& before = rig.active();
    const auto values = before.parameters();
    rig.setHQ (true);
    ASSERT_TRUE (rig.runUntil ([&] { return ! rig.listener.events.empty(); }));

    const DelayTestGraph& after = rig.active();
    ASSERT_NE (&after, &before);
    EXPECT_TRUE (after.isOversampled());
    for (unsigned i = 0; i < KYRPublicDSP::kNumParameters; ++i)
        EXPECT_EQ (after.parameters()[i].value, i == KYRPublicDSP::kHQMode ? 1.0f : values[i].value) << i;
    EXPECT_TRUE (after.mFirstBlockAllChanged);
    EXPECT_EQ (after.ppq(), 12.5);
    EXPECT_EQ (after.bpm(), 133.0);
    EXPECT_TRUE (after.playing());
    EXPECT_EQ (after.seconds(), 7.25);
    EXPECT_EQ (after.frameRate(), 5);
    EXPECT_TRUE (after.nonRealtime());
}

TEST (HQSwap, ReportedLatencyIsThePendingGraphsOnceItIsReadyAndSignalsComeInOrderOnTheProcessingThread)
{
    SwapRig rig;
    rig.runConstant (1.0f, kBlock, kBlock);
    const uint32_t plain = rig.host->getReportedLatency();
    EXPECT_EQ (plain, rig.control->plainLatency);

    // the HQ graph is ready: its latency is reported as soon as the swap is asked for
    rig.setHQ (true);
    const uint32_t hq = rig.host->getReportedLatency();
    EXPECT_NE (hq, plain);
    EXPECT_EQ (rig.host->getActiveLatency(), plain);
    ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
    EXPECT_EQ (rig.host->getReportedLatency(), hq);
    EXPECT_EQ (rig.host->getActiveLatency(), hq);

    // back: while the plain graph is being built, the active (HQ) latency
    rig.listener.events.clear();
    rig.control->hold();
    rig.setHQ (false);
    ASSERT_TRUE (rig.runUntilBuildWaits());
    rig.runConstant (1.0f, kBlock, kBlock);
    EXPECT_EQ (rig.host->getReportedLatency(), hq);
    rig.control->release();
    const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (5));
    while (! rig.host->isGraphReady() && rig.listener.events.empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (rig.host->getReportedLatency(), plain);

    // the swap is driven from another thread, as a host's audio thread: the signals come there
    rig.listener.events.clear();
    std::thread audio ([&] { rig.runUntil ([&] { return rig.settled(); }); });
    const auto audioId = audio.get_id();
    audio.join();
    ASSERT_EQ (rig.listener.events.size(), 2u);
    EXPECT_EQ (rig.listener.events[0].first, 'L');
    EXPECT_EQ (rig.listener.events[1].first, 'S');
    EXPECT_EQ (rig.listener.events[0].second, audioId);
    EXPECT_EQ (rig.listener.events[1].second, audioId);
}

TEST (HQSwap, QuickTogglesEndInTheModeOfTheLastValue)
{
    {
        SCOPED_TRACE ("on, then off during the fade-out");
        SwapRig rig;
        rig.runConstant (1.0f, kBlock, kBlock);
        rig.setHQ (true);
        rig.runConstant (1.0f, kBlock, kBlock);
        rig.setHQ (false);
        ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
        EXPECT_FALSE (rig.host->isHQActive());
    }
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        SwapRig rig;
        std::mt19937 rng (seed);
        for (int b = 0; b < 80; ++b)
        {
            if (std::uniform_int_distribution<int> (0, 3) (rng) == 0)
                rig.setHQ (! rig.lastHQ);
            rig.runConstant (1.0f, std::uniform_int_distribution<unsigned> (1, kBlock) (rng), kBlock);
            if (std::uniform_int_distribution<int> (0, 4) (rng) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
        EXPECT_EQ (rig.host->isHQActive(), rig.lastHQ);
        // the mode stays: no swap is left pending
        rig.runConstant (1.0f, 4 * kFade, kBlock);
        EXPECT_TRUE (rig.settled());
        for (float x : rig.recorded[0])
            ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (HQSwap, ProcessingSetParameterAndResetReturnWhileABuildIsHeld)
{
    SwapRig rig;
    rig.setHQ (true); // inline, before the first block
    rig.runConstant (1.0f, kBlock, kBlock);
    rig.control->hold();

    std::promise<void> finished;
    auto done = finished.get_future();
    bool buildHeld = false;
    std::thread audio ([&] {
        rig.setHQ (false); // posts the build (at a later block if the work thread is still busy)
        buildHeld = rig.runUntilBuildWaits();
        rig.runConstant (1.0f, 4 * kBlock, kBlock);
        rig.host->setParameter (KYRPublicDSP::kHQMode, 1.0f);
        rig.host->setParameter (KYRPublicDSP::kHQMode, 0.0f);
        rig.host->reset();
        rig.runConstant (1.0f, 4 * kBlock, kBlock);
        finished.set_value();
    });
    const bool returned = done.wait_for (testsupport::scaled (std::chrono::seconds (20))) == std::future_status::ready;
    const bool stillHeld = rig.control->isWaiting();
    rig.control->release();
    audio.join();
    EXPECT_TRUE (returned) << "the audio side waited for the held build";
    EXPECT_TRUE (buildHeld);
    EXPECT_TRUE (stillHeld);

    rig.lastHQ = false;
    ASSERT_TRUE (rig.runUntil ([&] { return rig.settled(); }));
}

TEST (HQSwap, NoAllocationOnTheProcessingThreadAcrossChangesAndASwapToAReadyGraph)
{
    SwapRig rig;
    rig.runConstant (1.0f, 2 * kBlock, kBlock);

    const std::vector<float> half (kBlock, 0.5f);
    rig.listener.events.reserve (16); // the listener's own bookkeeping is not the host's
    const auto before = AllocationCounter::threadNewCalls();
    for (int round = 0; round < 2; ++round)
    {
        rig.host->setParameter (KYRPublicDSP::kMasterOnOff, 0.0f);
        rig.host->setParameter (KYRPublicDSP::kInputGain, 6.0f);
        rig.host->setParameter (KYRPublicDSP::kOutputGain, -3.0f);
        rig.block (half.data(), kBlock, false);
        rig.host->setParameter (KYRPublicDSP::kMasterOnOff, 1.0f);
        for (int b = 0; b < 20; ++b)
            rig.block (half.data(), kBlock, false);
    }
    // to the prepared HQ graph and on until the switch (the clean-up frees on the work thread)
    rig.host->setParameter (KYRPublicDSP::kHQMode, 1.0f);
    for (int b = 0; b < 40 && ! rig.host->isHQActive(); ++b)
        rig.block (half.data(), kBlock, false);
    EXPECT_TRUE (rig.host->isHQActive());
    for (int b = 0; b < 20; ++b)
        rig.block (half.data(), kBlock, false);
    EXPECT_EQ (AllocationCounter::threadNewCalls() - before, 0);
}

TEST (HQSwap, EffectGraphsBuiltAndFreedOnTheWorkThreadWhileAnotherThreadProcesses)
{
    DSPHostRig rig = effectRig (48000.0, false);
    const auto input = noise (kBlock, 0.3f, 8);
    bool last = false;
    std::thread audio ([&] {
        std::mt19937 rng (3);
        for (int b = 0; b < 400; ++b)
        {
            if (b % 25 == 0)
            {
                last = std::uniform_int_distribution<int> (0, 1) (rng) != 0;
                rig.host->setParameter (KYRPublicDSP::kHQMode, last ? 1.0f : 0.0f);
                rig.host->setParameter (2, std::uniform_real_distribution<float> (0.0f, 200.0f) (rng));
            }
            rig.block (input.data(), std::uniform_int_distribution<unsigned> (1, kBlock) (rng), false);
            for (unsigned c = 0; c < 2; ++c)
                ASSERT_TRUE (std::isfinite (rig.outputs[c][0]));
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (20));
        while ((rig.host->isSwapPending() || rig.host->isHQActive() != last) && std::chrono::steady_clock::now() < end)
        {
            rig.block (input.data(), kBlock, false);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    audio.join();
    EXPECT_FALSE (rig.host->isSwapPending());
    EXPECT_EQ (rig.host->isHQActive(), last);
}

TEST (HQSwap, DestroyingTheHostDuringABuildLetsTheBuildFinishAndFreesEveryGraph)
{
    SwapRig rig (true);
    rig.runConstant (1.0f, kBlock, kBlock);
    rig.control->hold();
    rig.setHQ (false);
    ASSERT_TRUE (rig.runUntilBuildWaits());
    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        rig.control->release();
    });
    rig.host.reset();
    releaser.join();
    EXPECT_EQ (rig.control->builds, 3); // both at construction, and the held one
    EXPECT_EQ (rig.control->alive, 0);
}

TEST (HQSwap, OfflineARenderWaitsForTheBuildSoASwapIsSilentNoLongerThanItsFades)
{
    // A bounce, faster than real time: HQ on (to the graph prepared at construction), off and on again
    // (each a build on the work thread, which takes far longer than rendering a block).
    DSPHostRig rig = effectRig (kRate, false);
    rig.host->setNonRealtime (true);
    const size_t length = size_t (kRate * 1.6);
    std::vector<float> sine (length);
    for (size_t i = 0; i < length; ++i)
        sine[i] = float (0.25 * std::sin (2.0 * M_PI * 1000.0 * double (i) / kRate));
    const size_t toggles[] = { size_t (kRate * 0.3), size_t (kRate * 0.7), size_t (kRate * 1.1) };
    for (size_t start = 0; start < length; start += kBlock)
    {
        for (size_t t = 0; t < 3; ++t)
            if (start == toggles[t] / kBlock * kBlock)
                rig.host->setParameter (KYRPublicDSP::kHQMode, t % 2 == 0 ? 1.0f : 0.0f);
        rig.block (sine.data() + start, kBlock);
    }
    EXPECT_TRUE (rig.host->isHQActive());

    // the longest stretch of 1 ms windows more than 60 dB below the tone (0.25 / sqrt 2)
    const auto& out = rig.recorded[0];
    const size_t window = size_t (kRate / 1000.0);
    const double quiet = 0.25 / std::sqrt (2.0) * 1e-3;
    size_t run = 0, longest = 0;
    for (size_t w = size_t (kRate * 0.1); w + window <= out.size(); w += window)
    {
        run = rms (out.data() + w, window) < quiet ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    // in real time a swap is silent for about 48 ms between its fades
    EXPECT_LE (longest, 60u) << "ms";
    EXPECT_GE (longest, 5u) << "ms: the swaps did go through silence";
}
