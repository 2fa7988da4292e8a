// The real DSP host feeds the meter transport on a feeder thread at real-time pace while this thread
// dispatches at 60 Hz, as the editor's render callback does.

#include "dsp/MeterMessaging.h"
#include "dsp/QMSketchAudioParams.h"
#include "tests/dsphost/DSPHostRig.h"
#include "tests/dsphost/SineFeeder.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;
const auto kFrame = std::chrono::microseconds (16667);

// What the displays saw, on the dispatching thread only.
struct Recorder
{
    std::vector<float> inputPeaksDb;
    std::vector<unsigned> inputSamples;
    std::vector<std::vector<float>> calibration;
    unsigned reductionEntries = 0;
    unsigned reductionNotUnity = 0;
    bool released = false;
    unsigned callsAfterRelease = 0;

    unsigned entries() const { return unsigned (inputPeaksDb.size() + calibration.size()) + reductionEntries; }
};

void subscribe (MeterMessaging& meters, const std::shared_ptr<Recorder>& recorder)
{
    QMSketchAudioParams facts;
    facts.dspBlockSize = kBlock;
    facts.hostBlockSize = kBlock;
    facts.dspSampleRate = facts.hostSampleRate = kRate;
    facts.inputChannels = facts.outputChannels = 2;
    // each callback holds the display alive, as a bound member of a sketch does
    meters.subscribeAudioBuffer (0, [recorder] (const MeterData& d) {
        recorder->callsAfterRelease += recorder->released ? 1 : 0;
        const auto& p = dynamic_cast<const MeterMessaging::AudioPayload&> (d);
        float peak = 0.0f;
        for (unsigned c = 0; c < p.copy->getNumChannels(); ++c)
            for (unsigned i = 0; i < p.numSamples; ++i)
                peak = std::max (peak, std::abs (p.copy->getReadPointer (c)[i]));
        recorder->inputPeaksDb.push_back (20.0f * std::log10 (peak));
        recorder->inputSamples.push_back (p.numSamples);
    }, 2u, facts);
    meters.subscribeAudioBuffer (2, [recorder] (const MeterData& d) {
        recorder->callsAfterRelease += recorder->released ? 1 : 0;
        const auto& p = dynamic_cast<const MeterMessaging::AudioPayload&> (d);
        ++recorder->reductionEntries;
        for (unsigned c = 0; c < p.copy->getNumChannels(); ++c)
            for (unsigned i = 0; i < p.numSamples; ++i)
                recorder->reductionNotUnity += p.copy->getReadPointer (c)[i] != 1.0f ? 1 : 0;
    }, 2u, facts);
    meters.subscribeDataArray (8, [recorder] (const MeterData& d) {
        recorder->callsAfterRelease += recorder->released ? 1 : 0;
        const auto& p = dynamic_cast<const MeterMessaging::ArrayPayload&> (d);
        recorder->calibration.emplace_back (p.values.get(), p.values.get() + p.count);
    }, 2u);
}

// Dispatches at 60 Hz for the given time, and then on until enough() holds or a deadline (times the
// time factor) has passed.
void dispatchFor (MeterMessaging& meters, std::chrono::milliseconds duration, const std::function<bool()>& enough = [] { return true; })
{
    const auto end = Clock::now() + duration;
    const auto giveUp = end + testsupport::scaled (std::chrono::milliseconds (10000));
    auto next = Clock::now();
    while (Clock::now() < end || (! enough() && Clock::now() < giveUp))
    {
        meters.dispatch();
        next += kFrame;
        std::this_thread::sleep_until (next);
    }
}
} // namespace

TEST (LiveMeterFeed, RealHostFeedsInputCalibrationAndGainReductionMeters)
{
    DSPHostRig rig (std::make_unique<KYRPublicDSP> (hostConfig (kRate, kBlock, 2, 2), false));
    rig.host->setParameter (13, 0.0f);   // Opto Amount
    rig.host->setParameter (KYRPublicDSP::kInputGain, 0.0f);
    rig.host->setParameter (KYRPublicDSP::kOutputGain, 0.0f);
    const std::shared_ptr<MeterMessaging> meters = rig.host->getMeterMessaging();
    ASSERT_NE (meters, nullptr);

    auto recorder = std::make_shared<Recorder>();
    subscribe (*meters, recorder);

    SineFeeder feeder (rig, kBlock, kRate);
    feeder.waitForBlocks (10);   // the gain ramps settle within 100 ms
    meters->open();
    // the feeder plays at real-time pace: on a loaded machine the 20 blocks can take longer than 500 ms
    dispatchFor (*meters, std::chrono::milliseconds (500), [&] {
        return recorder->inputPeaksDb.size() >= 20 && recorder->calibration.size() >= 20 && recorder->reductionEntries >= 20;
    });

    ASSERT_GE (recorder->inputPeaksDb.size(), 20u);
    for (size_t i = 0; i < recorder->inputPeaksDb.size(); ++i)
    {
        EXPECT_NEAR (recorder->inputPeaksDb[i], -12.0f, 0.05f) << "entry " << i;
        EXPECT_EQ (recorder->inputSamples[i], kBlock) << "entry " << i;
    }
    ASSERT_GE (recorder->calibration.size(), 20u);
    for (const auto& values : recorder->calibration)
    {
        ASSERT_EQ (values.size(), 2u);
        EXPECT_NEAR (values[0], 0.0f, 0.01f);
        EXPECT_EQ (values[1], float (kBlock));
    }
    EXPECT_GE (recorder->reductionEntries, 20u);
    EXPECT_EQ (recorder->reductionNotUnity, 0u);
    EXPECT_FALSE (meters->hasOverflow());

    // A stall of a second or more: every ring overflows, and the next dispatch shows only the newest entry.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    EXPECT_TRUE (testsupport::waitFor ([&] { return meters->hasOverflow(); }, 10000));
    const size_t inputBefore = recorder->inputPeaksDb.size(), calibrationBefore = recorder->calibration.size();
    const unsigned reductionBefore = recorder->reductionEntries;
    meters->dispatch();
    EXPECT_EQ (recorder->inputPeaksDb.size(), inputBefore + 1);
    EXPECT_EQ (recorder->calibration.size(), calibrationBefore + 1);
    EXPECT_EQ (recorder->reductionEntries, reductionBefore + 1);
    EXPECT_FALSE (meters->hasOverflow());

    feeder.stop();
    meters->clearSubscriptions();
}

TEST (LiveMeterFeed, ResubscribingWhileTheFeederRunsNeverReachesAReleasedDisplay)
{
    DSPHostRig rig (std::make_unique<KYRPublicDSP> (hostConfig (kRate, kBlock, 2, 2), false));
    const std::shared_ptr<MeterMessaging> meters = rig.host->getMeterMessaging();
    SineFeeder feeder (rig, kBlock, kRate);

    unsigned delivered = 0;
    for (int round = 0; round < 12; ++round)
    {
        auto recorder = std::make_shared<Recorder>();
        subscribe (*meters, recorder);
        meters->open();
        dispatchFor (*meters, std::chrono::milliseconds (50));

        meters->clearSubscriptions();
        recorder->released = true;
        const std::weak_ptr<Recorder> handle = recorder;
        delivered += recorder->entries();
        EXPECT_EQ (recorder->callsAfterRelease, 0u);
        recorder.reset();
        EXPECT_TRUE (handle.expired()) << "the cleared transport still holds the display";
        meters->dispatch();   // queued entries stay, and reach no one
    }
    EXPECT_GT (delivered, 0u);
    feeder.stop();
}
