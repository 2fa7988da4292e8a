/*
 * Plays the host for a QMXAudioProcessor: sets layouts, prepares, sends audio and MIDI blocks and
 * checks what reaches the DSP, the parameters and the editor queues. The graphs come from
 * recordingFactory, which notes builds and the size, transport and parameter values of each
 * sub-block in a shared log. Comparing output with input sample by sample shows whether a split
 * block was put together again correctly. One thread plays all roles, so work meant for the
 * message thread or the editor happens when a test runs the queue by hand.
 */
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "processor/QMXChannelConfiguration.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace
{
using proctest::GraphLog;
using proctest::makeProcessor;
using proctest::recordingFactory;
using proctest::TestPlayHead;
using Type = QMXMidiMessageType;

constexpr double rate = 48000.0;

// Gives each test a new processor that uses the recording graphs. The factory is set before the
// first prepare because preparing is what builds the graphs.
struct ProcessorDSPTest : ::testing::Test
{
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        p = makeProcessor();
        p->setDSPGraphFactory (recordingFactory (log));
    }
    void TearDown() override
    {
        // The processor has to go while the message manager still exists. Left to the member's
        // destructor, it would outlive the manager deleted on the next line.
        p.reset();
        juce::MessageManager::deleteInstance();
    }

    // The index is not checked, and the reference ends with the processor, so it must not be kept
    // across a reassignment of p.
    juce::QMXAudioParameter& param (int i) { return *p->getParameterArray()[static_cast<size_t> (i)]; }

    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { in };
        layout.outputBuses = { out };
        // On failure ASSERT_TRUE leaves this helper but not the calling test, which goes on with
        // the old layout.
        ASSERT_TRUE (p->setBusesLayout (layout));
    }

    // Stores a map with one entry, as a restore does; the next prepare or block takes it to the audio thread.
    void mapOne (Type type, int number, int parameter)
    {
        QMXMidiMap map;
        map.set (type, number, parameter);
        p->getPluginState().setMidiMap (map);
        p->midiMapUpdated();
    }

    // Hands the learned map and the announcements to the plug-in state, as the message thread would.
    void runMessageThreadCalls() { p->getAsyncUpdateQueue().handleAsyncUpdate(); }

    std::shared_ptr<GraphLog> log = std::make_shared<GraphLog>();
    std::unique_ptr<juce::QMXAudioProcessor> p;
};

// Sample i of channel c is start + i / 1000 + c, so sample 63 of channel 1 is 1.063. Neighbouring
// samples and the two channels differ, which lets a comparison catch shifted samples and swapped
// channels.
juce::AudioBuffer<float> ramp (int channels, int n, float start = 0.0f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, start + static_cast<float> (i) * 0.001f + static_cast<float> (c));
    return b;
}

//==============================================================================
TEST_F (ProcessorDSPTest, AnIdenticalSecondPrepareKeepsTheHostAndSkipsTheQueues)
{
    p->prepareToPlay (rate, 64);
    const auto host = p->getDSPHost();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (log->builds, 2) << "the plain graph and the one prepared for HQ";
    EXPECT_EQ (param (7).dspHost.lock(), std::static_pointer_cast<QMXDSPHostLink> (host));

    int runs = 0;
    // The counter shows when the queue runs: it has to stay at 0 through the equal prepare and
    // reach 1 with the next block.
    p->postToProcessorQueue ([&runs] (juce::QMXAudioProcessor*) { ++runs; });
    p->setNonRealtime (true);
    // Rate and block size are as before and just the non-realtime flag has changed, which is no
    // reason to build again.
    p->prepareToPlay (rate, 64);
    EXPECT_EQ (p->getDSPHost(), host);
    EXPECT_EQ (log->builds, 2);
    EXPECT_EQ (runs, 0);

    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (runs, 1) << "the next block runs the queue";
    EXPECT_TRUE (log->nonRealtime) << "the non-realtime flag reaches the graph also on an equal prepare";
}

TEST_F (ProcessorDSPTest, ANewBlockSizeGivesANewHostAndNewBuffers)
{
    p->prepareToPlay (rate, 64);
    // Held weakly so that the test does not keep the old host alive itself; with a shared_ptr the
    // expired() check below could not succeed.
    const std::weak_ptr<KYRPublicDSP> first = p->getDSPHost();
    int runs = 0;
    p->postToProcessorQueue ([&runs] (juce::QMXAudioProcessor*) { ++runs; });
    p->prepareToPlay (rate, 256);
    EXPECT_EQ (runs, 1) << "a prepare that builds a host runs the queues";
    EXPECT_TRUE (first.expired()) << "the processor held the only owning reference";
    EXPECT_EQ (p->getDSPHost()->mHostConfig.maxBlockSize, 256u);

    auto buffer = ramp (2, 256);
    const auto input = buffer;
    juce::MidiBuffer midi;
    log->records.clear();
    p->processBlock (buffer, midi);
    ASSERT_EQ (log->records.size(), 1u);
    EXPECT_EQ (log->records[0].numSamples, 256u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;

    const auto params = p->getUIParamsForTimer().read();
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->hostBlockSize, 256);
    EXPECT_EQ (params->hostSampleRate, rate);
    EXPECT_EQ (params->inputLayoutCode, 1);
    EXPECT_EQ (params->latency, p->getLatencySamples());
}

TEST_F (ProcessorDSPTest, AFailingDSPConstructorThrowsNothingAndKeepsThePreviousHostOrMutes)
{
    p->prepareToPlay (rate, 64);
    const auto host = p->getDSPHost();
    auto recording = recordingFactory (log);
    // Throws for a block size of 512 and otherwise hands on to the recording factory, so the host
    // built for 64 above remains in working order when the next prepare fails.
    p->setDSPGraphFactory ([recording] (const KYRAbstractDSP::HostConfig& config, unsigned factor) -> std::shared_ptr<KYRAbstractDSP> {
        if (config.maxBlockSize == 512)
            throw std::runtime_error ("no graph");
        return recording (config, factor);
    });
    EXPECT_NO_THROW (p->prepareToPlay (rate, 512));
    EXPECT_EQ (p->getDSPHost(), host);
    // The parameters hold their own weak link to the host, and it too must still lead to the old
    // one after the failed prepare.
    EXPECT_EQ (param (3).dspHost.lock(), std::static_pointer_cast<QMXDSPHostLink> (host));
    EXPECT_TRUE (p->getPrepareProblem().contains ("no graph")) << p->getPrepareProblem();

    auto buffer = ramp (2, 64);
    const auto input = buffer;
    juce::MidiBuffer midi;
    log->records.clear();
    p->processBlock (buffer, midi);
    ASSERT_EQ (log->records.size(), 1u);
    EXPECT_EQ (log->records[0].numSamples, 64u) << "the old buffers still hold one prepared block";
    EXPECT_EQ (buffer.getSample (1, 63), input.getSample (1, 63));

    // a processor without a previous host has nothing to run: silence, not the input passed through
    auto fresh = makeProcessor();
    fresh->setDSPGraphFactory ([] (const KYRAbstractDSP::HostConfig&, unsigned) -> std::shared_ptr<KYRAbstractDSP> {
        throw std::runtime_error ("no graph");
    });
    EXPECT_NO_THROW (fresh->prepareToPlay (rate, 64));
    EXPECT_EQ (fresh->getDSPHost(), nullptr);
    // Filled again with a signal that is not silent, so a magnitude of 0 afterwards has to come
    // from the processor.
    buffer = ramp (2, 64);
    fresh->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_FALSE (fresh->getPrepareProblem().isEmpty());
}

TEST_F (ProcessorDSPTest, RatesOutsideEightTo768kHzMuteTheOutputAndSayWhyWithoutThrowing)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    // 7999 and 768001 lie one hertz outside the range; the others cover zero, a negative rate, NaN
    // and infinity. The text is what the problem report has to contain.
    const Case cases[] = { { 0.0, "0 Hz" },           { std::nan (""), "nan Hz" }, { 1000.0, "1000 Hz" }, { 7999.0, "7999 Hz" },
                           { -48000.0, "-48000 Hz" }, { 768001.0, "768001 Hz" }, { HUGE_VAL, "inf Hz" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // This is the file's 48000, not c.rate. Each case starts from a working host, so the null
        // pointer below means that the host was dropped and not that it never existed.
        p->prepareToPlay (rate, 64);
        ASSERT_NE (p->getDSPHost(), nullptr);
        EXPECT_NO_THROW (p->prepareToPlay (c.rate, 64));
        // This differs from a graph that fails to build: there the previous host stays, here it
        // goes, because it was made for another rate.
        EXPECT_EQ (p->getDSPHost(), nullptr) << "no DSP built for the rate, and the old one gone";
        EXPECT_EQ (p->getLatencySamples(), 0);
        EXPECT_TRUE (p->getPrepareProblem().contains (c.text)) << p->getPrepareProblem();

        auto buffer = ramp (2, 64, 0.5f);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << "silence, not the input passed through";
        // Runs without a host, which reset has to accept.
        p->reset();
    }

    // a supported rate afterwards processes again and clears the report
    p->prepareToPlay (8000.0, 64);
    // 8000 Hz is the lower bound itself, so the range includes it.
    ASSERT_NE (p->getDSPHost(), nullptr);
    EXPECT_TRUE (p->getPrepareProblem().isEmpty());
    auto buffer = ramp (2, 64, 0.5f);
    const auto input = buffer;
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 10), input.getSample (0, 10));
}

TEST_F (ProcessorDSPTest, AnyMaximumBlockSizeIsSafeAndTheDSPIsBuiltForBoundedPieces)
{
    constexpr int cap = juce::QMXAudioProcessor::maxInternalBlockSize;
    struct Case
    {
        int prepared;
        unsigned built;
    };
    // Zero and negative sizes give no usable figure, and larger ones are cut down; both end at the
    // cap. Sizes from 1 up to the cap are built as they are.
    for (const Case c : { Case { 0, cap }, Case { -5, cap }, Case { 1, 1 }, Case { cap, cap }, Case { cap + 1, cap }, Case { 1 << 20, cap } })
    {
        SCOPED_TRACE (testing::Message() << "prepared for " << c.prepared);
        p->prepareToPlay (rate, c.prepared);
        ASSERT_NE (p->getDSPHost(), nullptr);
        EXPECT_EQ (p->getDSPHost()->mHostConfig.maxBlockSize, c.built);
        // The figure shown is the host's own and not the capped one: 1 << 20 stays as it is, while
        // -5 is shown as 0.
        EXPECT_EQ (p->getUIParamsForTimer().read()->hostBlockSize, std::max (c.prepared, 0)) << "the diagnostics show the host's figure";

        const int built = static_cast<int> (c.built);
        // The last length needs more than two pieces with a remainder: built for 1 sample it is 9,
        // which takes nine pieces. The first three cover a single sample, a short block and a full
        // one.
        for (const int n : { 1, 5, built, 2 * built + 7 })
        {
            auto buffer = ramp (2, n);
            const auto input = buffer;
            juce::MidiBuffer midi;
            log->records.clear();
            p->processBlock (buffer, midi);
            unsigned total = 0;
            // No piece may exceed the size the DSP was built for, and together they must make up
            // n. That settles the counts; the comparison below settles the content and its order.
            for (const auto& r : log->records)
            {
                EXPECT_LE (r.numSamples, c.built);
                total += r.numSamples;
            }
            EXPECT_EQ (total, static_cast<unsigned> (n));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << n << " " << ch << " " << i;
        }
    }
}

TEST_F (ProcessorDSPTest, TheHostsNonRealtimeFlagReachesTheDSPAtTheNextBlock)
{
    p->prepareToPlay (rate, 64);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_FALSE (log->nonRealtime);

    // JUCE's VST3 wrapper sets the flag before every block, not only before a prepare
    p->setNonRealtime (true);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (log->nonRealtime);
    // The host object and the graph's record are checked separately, since the flag has to arrive
    // at both.
    EXPECT_TRUE (p->getDSPHost()->isNonRealtime());
    p->setNonRealtime (false);
    p->processBlock (buffer, midi);
    EXPECT_FALSE (log->nonRealtime);
}

TEST_F (ProcessorDSPTest, HighQualityStartsOnlyWhenHQModeIsExactlyOne)
{
    // Stored directly in plainValue, not through setValue, so that exactly 1 and later 0.999 are
    // what the prepare finds.
    param (44).plainValue.store (1.0f);
    p->prepareToPlay (rate, 64);
    EXPECT_TRUE (p->getDSPHost()->isHQActive());
    EXPECT_EQ (p->getLatencySamples(), static_cast<int> (p->getDSPHost()->getReportedLatency()));
    // With HQ active the DSP block is twice the host's 64 samples; below, without HQ, it equals
    // the host's 32.
    EXPECT_EQ (p->getUIParamsForRender().read()->dspBlockSize, 128);

    param (44).plainValue.store (0.999f);
    // The new block size makes this prepare build a host. An equal prepare would keep the one that
    // was built with HQ on.
    p->prepareToPlay (rate, 32);
    EXPECT_FALSE (p->getDSPHost()->isHQActive());
    EXPECT_EQ (p->getUIParamsForRender().read()->dspBlockSize, 32);
}

TEST_F (ProcessorDSPTest, StereoPhaseIsPinnedForMonoAndComesBackAtItsDefaultForStereo)
{
    // Sets a plain value of 90, which must be gone once the mono layout is prepared.
    param (51).setValue (normaliseParameterValue (51, 90.0f));
    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    p->prepareToPlay (rate, 64);
    EXPECT_EQ (param (51).plainValue.load(), 0.0f);
    EXPECT_FALSE (param (51).available.load());
    // The mono layout makes the parameter unavailable without hiding it: the two flags are
    // independent.
    EXPECT_FALSE (param (51).layoutOverrideFlag.load());
    param (51).setValue (0.5f);
    EXPECT_EQ (param (51).plainValue.load(), 0.0f) << "pinned";

    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    param (51).plainValue.store (0.0f);
    p->prepareToPlay (rate, 64);
    EXPECT_TRUE (param (51).available.load());
    // Going back to stereo gives the default from the parameter table, not the 90 that was set
    // before the mono layout.
    EXPECT_EQ (param (51).plainValue.load(), parameterInfos[51].defaultValue);

    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    p->prepareToPlay (rate, 64);
    EXPECT_TRUE (param (51).available.load()) << "mono in, stereo out has no entry";
    EXPECT_EQ (p->getDSPHost()->mHostConfig.inputLayout, 0);
    EXPECT_EQ (p->getDSPHost()->mHostConfig.outputLayout, 1);
    // JUCE describes mono as a single centre channel, and its channel type for centre is 3.
    EXPECT_EQ (p->getDSPHost()->mHostConfig.inputChannelTypes, std::vector<std::uint32_t> { 3 });
}

TEST (ChannelConfiguration, KindsAndAvailabilityFromTestRecords)
{
    SilentAudioProcessor owner;
    // addParameter hands the object to the owner, which deletes it, so the raw pointer is valid as
    // long as owner lives and must not be deleted here.
    auto* parameter = new juce::QMXAudioParameter ("13", 1, "x", 40.0f);
    owner.addParameter (parameter);

    QMXParameterInfo pinned;
    // The key pairs an input code with an output code, and -1 matches any code. An entry holds a
    // kind, a value and a flag. Where the flag is true, as for (0, 0) and (any, 0), the parameter
    // ends up with the entry's value, 100 and 150.
    pinned.configurationOverrides[{ 0, 0 }] = { 2, 100.0f, true };
    pinned.configurationOverrides[{ 1, -1 }] = { 1, 0.0f, false };
    pinned.configurationOverrides[{ -1, 0 }] = { 0, 150.0f, true };

    // The calls below build on each other: each starts from the value, availability and hidden
    // flag left by the one before, so their order matters.
    parameter->setValue (normaliseParameterValue (13, 60.0f));
    applyConfigurationOverride (*parameter, pinned, 0, 0);
    EXPECT_EQ (parameter->plainValue.load(), 100.0f);
    EXPECT_FALSE (parameter->available.load());
    EXPECT_TRUE (parameter->layoutOverrideFlag.load()) << "kind 2 hides";

    applyConfigurationOverride (*parameter, pinned, 5, 7);
    EXPECT_TRUE (parameter->available.load()) << "no entry applies";
    EXPECT_EQ (parameter->plainValue.load(), 40.0f) << "back at its default";
    EXPECT_TRUE (parameter->layoutOverrideFlag.load()) << "without an entry the hidden flag stays";

    applyConfigurationOverride (*parameter, pinned, 1, 4);
    EXPECT_FALSE (parameter->layoutOverrideFlag.load()) << "a kind-1 entry (input code, any) clears it";
    EXPECT_TRUE (parameter->available.load());

    applyConfigurationOverride (*parameter, pinned, 3, 0);
    EXPECT_EQ (parameter->plainValue.load(), 150.0f) << "(any, output code)";
    EXPECT_FALSE (parameter->layoutOverrideFlag.load());

    QMXParameterInfo broken;
    // An entry for any input and any output would apply to all layouts; it is rejected with an
    // exception instead of being used.
    broken.configurationOverrides[{ -1, -1 }] = { 0, 0.0f, false };
    EXPECT_THROW (applyConfigurationOverride (*parameter, broken, 1, 1), std::runtime_error);

    QMXParameterInfo availability;
    // Maps a value to the layouts in which it may be chosen: 3 in (2, 2) alone, 4 in none, 5 in
    // (1, 1) and (2, 2).
    availability.valueConfigurations[3.0f] = { { 2, 2 } };
    availability.valueConfigurations[4.0f] = {};
    availability.valueConfigurations[5.0f] = { { 1, 1 }, { 2, 2 } };
    applyValueAvailability (*parameter, availability, 1, 1);
    EXPECT_FALSE (parameter->isValueAvailable (3.0f));
    EXPECT_FALSE (parameter->isValueAvailable (4.0f)) << "an empty list always excludes";
    EXPECT_TRUE (parameter->isValueAvailable (5.0f));
    // Applied again for another layout, the check has to lift the earlier exclusion of 3, not just
    // add new ones.
    applyValueAvailability (*parameter, availability, 2, 2);
    EXPECT_TRUE (parameter->isValueAvailable (3.0f));
    EXPECT_FALSE (parameter->isValueAvailable (4.0f));
}

//==============================================================================
TEST_F (ProcessorDSPTest, MappedEventsSplitTheBlockAndCarryTheTransport)
{
    TestPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setIsPlaying (true);
    head.position->setTimeInSeconds (2.0);
    head.position->setBpm (120.0);
    head.position->setPpqPosition (4.0);
    head.position->setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (25));
    p->setPlayHead (&head);

    // Stored before the prepare, because the prepare that builds the host also runs the queue that
    // carries the map to the audio thread.
    mapOne (Type::controller, 7, 2);
    p->prepareToPlay (rate, 64);
    ASSERT_EQ (p->getAudioThreadMidiMap().find (Type::controller, 7), 2) << "the prepare that built the host ran queue A";

    auto buffer = ramp (2, 64);
    const auto input = buffer;
    juce::MidiBuffer midi;
    // The events at samples 10 and 20 cut the 64 samples into pieces of 10, 10 and 44. Controller
    // values 127 and 0 set the ends of the parameter's range, 200 and 0, while the first piece
    // still has the initial 100.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 20);
    log->records.clear();
    p->processBlock (buffer, midi);

    ASSERT_EQ (log->records.size(), 3u);
    const auto& r = log->records;
    EXPECT_EQ (r[0].numSamples, 10u);
    EXPECT_EQ (r[1].numSamples, 10u);
    EXPECT_EQ (r[2].numSamples, 44u);
    EXPECT_EQ (r[0].tubeAmount, 100.0f);
    EXPECT_EQ (r[1].tubeAmount, 200.0f) << "the first event applies from sample 10";
    EXPECT_EQ (r[2].tubeAmount, 0.0f);
    EXPECT_DOUBLE_EQ (r[0].seconds, 2.0);
    EXPECT_DOUBLE_EQ (r[1].seconds, 2.0 + 10.0 / rate);
    EXPECT_DOUBLE_EQ (r[2].seconds, 2.0 + 20.0 / rate);
    // At 120 bpm two quarter notes pass each second, so a piece that starts 20 samples in lies 20
    // / 48000 * 2 quarter notes after the block's position.
    EXPECT_DOUBLE_EQ (r[2].ppq, 4.0 + 20.0 / rate * 2.0);
    EXPECT_EQ (r[0].bpm, 120.0);
    EXPECT_EQ (r[0].frameRate, 3);
    EXPECT_TRUE (r[0].playing);
    EXPECT_TRUE (p->getDSPHost()->mPlaying.value);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;

    // Announced on the message thread as a source-2 gesture with the current value.
    EXPECT_TRUE (param (2).midiChanged.load());
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { events.push_back ({ index, v }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Begin and end of a gesture are noted as -1 and -2, which lie outside the range of 0 to 1
        // for parameter values and so cannot be taken for one.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ index, -1.0f }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ index, -2.0f }); }
        std::vector<std::pair<int, float>> events;
    } listener;
    p->addListener (&listener);
    runMessageThreadCalls();
    p->removeListener (&listener);
    // Both events moved the same parameter, yet there is one announcement with the latest value,
    // 0. The 200 in between is not reported.
    EXPECT_EQ (listener.events, (std::vector<std::pair<int, float>> { { 2, -1.0f }, { 2, -2.0f }, { 2, 0.0f } }));
    EXPECT_FALSE (param (2).midiChanged.load());
    // The play head is a local that dies before TearDown destroys the processor, so the processor
    // must not keep the pointer.
    p->setPlayHead (nullptr);
}

TEST_F (ProcessorDSPTest, TheTransportReachesTheEditorQueuesOnlyWhileTheyHaveAConsumer)
{
    struct Editor : QMXProcessorEditorInterface
    {
        void hostTempoChanged (double bpm) override { calls.push_back ("tempo " + std::to_string (int (bpm))); }
        void hostBeatAndTempoChanged (double beat, double bpm) override
        {
            calls.push_back ("beat " + std::to_string (int (beat)) + " " + std::to_string (int (bpm)));
        }
        void restartSketchClock() override { calls.push_back ("clock"); }
        void resetSketch() override { calls.push_back ("reset"); }
        std::vector<std::string> calls;
    } editor;
    // The timer queue runs before the render queue, and the order of the calls expected below
    // rests on that.
    const auto runEditor = [&] {
        p->getEditorTimerQueue().run (&editor);
        p->getEditorRenderQueue().run (&editor);
    };

    TestPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setBpm (90.0);
    head.position->setPpqPosition (8.0);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, 64);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;

    // Processed before a consumer is active. Its transport is not saved up either: the calls
    // collected after activation come from the two later blocks.
    p->processBlock (buffer, midi);
    runEditor();
    EXPECT_TRUE (editor.calls.empty()) << "no editor open";

    p->getEditorTimerQueue().setConsumerActive (true);
    p->getEditorRenderQueue().setConsumerActive (true);
    head.position->setIsPlaying (true);
    p->processBlock (buffer, midi);
    p->processBlock (buffer, midi);
    runEditor();
    EXPECT_EQ (editor.calls, (std::vector<std::string> { "tempo 90", "clock", "beat 8 90" }))
        << "the clock restarts once, when playback starts; one transport call waits per queue";

    editor.calls.clear();
    // Empties the tempo while the beat position of 8 stays set in the play head.
    head.position->setBpm ({});
    p->processBlock (buffer, midi);
    runEditor();
    EXPECT_TRUE (editor.calls.empty()) << "a beat position without a tempo is not handed on";
    EXPECT_FALSE (p->getTransportCache().beatPosition.isValid());
    p->setPlayHead (nullptr);
}

TEST_F (ProcessorDSPTest, LearningMapsTheLastUnmappedEventOfABlock)
{
    p->prepareToPlay (rate, 64);
    auto buffer = ramp (2, 64);
    // Places the events at samples 5, 10 and so on, runs one block and then the message thread's
    // part, so a learned map has reached the plug-in state before the checks that follow.
    const auto block = [&] (std::initializer_list<juce::MidiMessage> events) {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& e : events)
            midi.addEvent (e, position += 5);
        p->processBlock (buffer, midi);
        runMessageThreadCalls();
    };
    p->midiLearnActive().store (true);
    p->midiLearnTarget().store (13);

    block ({ juce::MidiMessage::controllerEvent (1, 7, 64), juce::MidiMessage::programChange (1, 3) });
    EXPECT_TRUE (p->getAudioThreadMidiMap().empty()) << "a trailing event of type none cancels the block's learning";

    // Both events are unmapped; the note comes last and is learned, and controller 7 is not.
    block ({ juce::MidiMessage::controllerEvent (1, 7, 64), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) });
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::note, 60), 13);
    EXPECT_EQ (p->getAudioThreadMidiMap().size(), 1u);
    EXPECT_EQ (p->getPluginState().getMidiMap(), p->getAudioThreadMidiMap()) << "stored on the message thread";
    EXPECT_EQ (param (13).plainValue.load(), 200.0f) << "the learning event already moves its parameter";
    EXPECT_TRUE (p->midiLearnActive().load()) << "the processor leaves the flag to the editor";

    p->midiLearnTarget().store (44);
    block ({ juce::MidiMessage::controllerEvent (1, 9, 127) });
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::controller, 9), -1) << "HQ Mode is never learned";

    // Learning a note for a two-step parameter: note on sets it, note off clears it.
    p->midiLearnTarget().store (16);
    // The velocity of 3 shows that the kind of event decides: note on gives 1 in spite of the low
    // velocity, and note off with the same velocity gives 0.
    block ({ juce::MidiMessage::noteOn (1, 62, (juce::uint8) 3) });
    EXPECT_EQ (param (16).plainValue.load(), 1.0f);
    p->midiLearnActive().store (false);
    block ({ juce::MidiMessage::noteOff (1, 62, (juce::uint8) 3) });
    EXPECT_EQ (param (16).plainValue.load(), 0.0f);
    block ({ juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) });
    EXPECT_EQ (param (16).plainValue.load(), 1.0f);
    block ({ juce::MidiMessage::aftertouchChange (1, 62, 0) });
    EXPECT_EQ (param (16).plainValue.load(), 1.0f) << "pressure changes nothing on a two-step parameter";

    // A mapped event learns nothing; one whose mapping gives no change (pressure on the two-step
    // parameter) is learned, and its key's entry is replaced.
    p->midiLearnActive().store (true);
    p->midiLearnTarget().store (2);
    block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) });
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::note, 60), 13);
    // Key pressure is looked up under the note's own key, so this moves note 62 from parameter 16
    // to 2. The map keeps two entries, notes 60 and 62.
    block ({ juce::MidiMessage::aftertouchChange (1, 62, 127) });
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::note, 62), 2);
    EXPECT_EQ (p->getAudioThreadMidiMap().size(), 2u);
}

TEST_F (ProcessorDSPTest, PitchBendDrivesItsParameter)
{
    // Pitch bend has no controller or note number, so its entry is stored under -1.
    mapOne (Type::pitchBend, -1, 11);
    p->prepareToPlay (rate, 64);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    // 16383 is the top of the 14-bit wheel range and has to land on the parameter's plain value of
    // 24.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    p->processBlock (buffer, midi);
    EXPECT_EQ (param (11).plainValue.load(), 24.0f);
}

TEST_F (ProcessorDSPTest, BypassHandsMasterOffInEverySubBlockAndZeroesTheAaxMeter)
{
    // JUCE gives this type to the next processor constructed, so p is replaced between the two
    // calls. The second call keeps later processors from being made as AAX ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    p = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // The new processor does not know the factory set in SetUp and needs it again before its
    // prepare.
    p->setDSPGraphFactory (recordingFactory (log));
    mapOne (Type::controller, 1, 2);
    p->prepareToPlay (rate, 64);
    auto* meter = p->getParameters()[62];

    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    log->hostMeterValue = 0.25f;
    p->processBlock (buffer, midi); // the graph writes its meter during this block
    p->processBlock (buffer, midi);
    EXPECT_EQ (meter->getValue(), 0.25f);

    // The mapped event at sample 33 splits the bypassed block in two, so the test can see that
    // master is off in the second piece as well as the first.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 30), 33);
    log->records.clear();
    p->processBlockBypassed (buffer, midi);
    ASSERT_EQ (log->records.size(), 2u);
    EXPECT_EQ (log->records[0].master, 0.0f);
    EXPECT_EQ (log->records[1].master, 0.0f);
    EXPECT_EQ (meter->getValue(), 0.0f);

    log->records.clear();
    p->processBlock (buffer, midi);
    EXPECT_EQ (log->records[0].master, 1.0f);

    // The meter value is limited to 0 to 1 before it is shown: 1.7 gives 1, -0.5 gives 0, and NaN
    // also gives 0. Two blocks run per value, the first to write it and the second to let it show.
    for (const auto& [written, shown] : std::vector<std::pair<float, float>> { { 1.7f, 1.0f }, { -0.5f, 0.0f }, { std::nanf (""), 0.0f } })
    {
        log->hostMeterValue = written;
        p->processBlock (buffer, midi);
        p->processBlock (buffer, midi);
        EXPECT_EQ (meter->getValue(), shown) << written;
    }
}

TEST_F (ProcessorDSPTest, AZeroSampleBlockRunsEverythingButTheDSP)
{
    mapOne (Type::controller, 7, 2);
    p->prepareToPlay (rate, 64);
    TestPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setTimeInSeconds (1.5);
    p->setPlayHead (&head);

    int runs = 0;
    p->postToProcessorQueue ([&runs] (juce::QMXAudioProcessor*) { ++runs; });
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // Hosts can send empty blocks just to deliver events. The event still has to be mapped and set
    // the value to 200, although there is no sample for it to apply to.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    log->records.clear();
    p->processBlock (empty, midi);

    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (log->records.empty());
    EXPECT_EQ (p->getTransportCache().timeInSeconds.valueOr (0.0), 1.5);
    EXPECT_TRUE (param (2).midiChanged.load()) << "announced";
    EXPECT_EQ (param (2).plainValue.load(), 200.0f);
    p->setPlayHead (nullptr);
}

TEST_F (ProcessorDSPTest, BlocksLongerThanPreparedRunInPiecesWithTheirOwnEventsAndTimes)
{
    TestPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setTimeInSeconds (1.0);
    p->setPlayHead (&head);
    mapOne (Type::controller, 7, 2);
    p->prepareToPlay (rate, 32);

    auto buffer = ramp (2, 65);
    const auto input = buffer;
    juce::MidiBuffer midi;
    // Prepared for 32, the 65 samples run as 32, 32 and 1. The event at 40 cuts the second piece
    // into 8 and 24. The one at 500 is moved to sample 64, where the last piece starts, so it
    // needs no further cut.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 40);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 500); // beyond the block: the last sample
    log->records.clear();
    p->processBlock (buffer, midi);

    std::vector<std::pair<unsigned, double>> blocks;
    for (const auto& r : log->records)
        blocks.emplace_back (r.numSamples, r.seconds);
    EXPECT_EQ (blocks, (std::vector<std::pair<unsigned, double>> { { 32u, 1.0 }, { 8u, 1.0 + 32 / rate }, { 24u, 1.0 + 40 / rate }, { 1u, 1.0 + 64 / rate } }));
    // Index 2 is the piece from sample 40 and index 3 the single sample at 64, each with the value
    // of the event at its start.
    EXPECT_EQ (log->records[2].tubeAmount, 200.0f);
    EXPECT_EQ (log->records[3].tubeAmount, 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 65; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;
    p->setPlayHead (nullptr);
}

// At 192 kHz with 16-sample blocks the editor's render pass runs once per 200 blocks. The transport of
// those blocks must not fill its queues: the clock restart at the start of playback and a reset posted
// among them reach the display, and each pass hands over the newest beat position.
TEST_F (ProcessorDSPTest, ClockRestartAndResetAmongSixteenSampleBlocksAt192kHzReachTheDisplay)
{
    struct Editor : QMXProcessorEditorInterface
    {
        void hostTempoChanged (double bpm) override
        {
            ++tempoCalls;
            tempo = bpm;
        }
        void hostBeatAndTempoChanged (double beatPosition, double) override
        {
            ++beatCalls;
            beat = beatPosition;
        }
        void restartSketchClock() override { ++clocks; }
        void resetSketch() override { ++resets; }
        int tempoCalls = 0, beatCalls = 0, clocks = 0, resets = 0;
        double tempo = 0.0, beat = -1.0;
    } editor;

    constexpr double highRate = 192000.0;
    constexpr int blockSize = 16;
    // 192000 / 16 = 12000 blocks a second, and a display pass 60 times a second gives 200 blocks
    // between passes.
    constexpr int blocksPerFrame = static_cast<int> (highRate) / blockSize / 60;
    TestPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setBpm (120.0);
    head.position->setPpqPosition (0.0);
    head.position->setIsPlaying (false);
    p->setPlayHead (&head);
    p->prepareToPlay (highRate, blockSize);
    p->getEditorTimerQueue().setConsumerActive (true);
    p->getEditorRenderQueue().setConsumerActive (true);
    auto buffer = ramp (2, blockSize);
    juce::MidiBuffer midi;

    double ppq = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE (frame);
        for (int block = 0; block < blocksPerFrame; ++block)
        {
            // Playback starts in the middle of a frame, at block 100, and the reset below comes at
            // block 150. Many transport updates follow each of them before the queues are emptied.
            if (frame == 1 && block == blocksPerFrame / 2)
                head.position->setIsPlaying (true);
            if (frame == 2 && block == blocksPerFrame * 3 / 4)
                p->reset();
            head.position->setBpm (frame == 3 ? 96.0 : 120.0);
            head.position->setPpqPosition (ppq);
            p->processBlock (buffer, midi);
            ppq += blockSize / highRate * 2.0;
        }
        // Tempo and beat calls are counted per frame, while clocks and resets add up over the
        // test. One restart in frame 1 therefore still reads as 1 in frame 3, and a repeated one
        // would show.
        editor.tempoCalls = editor.beatCalls = 0;
        p->getEditorTimerQueue().run (&editor);
        p->getEditorRenderQueue().run (&editor);
        EXPECT_EQ (editor.beatCalls, 1);
        EXPECT_EQ (editor.tempoCalls, 1);
        // ppq has already moved on after the frame's last block, so one step is taken off to get
        // the position that block carried.
        EXPECT_DOUBLE_EQ (editor.beat, ppq - blockSize / highRate * 2.0) << "the newest beat position";
        EXPECT_EQ (editor.tempo, frame == 3 ? 96.0 : 120.0);
        EXPECT_EQ (editor.clocks, frame >= 1 ? 1 : 0);
        EXPECT_EQ (editor.resets, frame >= 2 ? 1 : 0);
    }
    p->setPlayHead (nullptr);
}

TEST_F (ProcessorDSPTest, ResetPushesTheValuesWithoutMasterAndPostsTheSketchReset)
{
    struct Editor : QMXProcessorEditorInterface
    {
        void hostTempoChanged (double) override {}
        void hostBeatAndTempoChanged (double, double) override {}
        void restartSketchClock() override {}
        void resetSketch() override { ++resets; }
        int resets = 0;
    } editor;

    // Called before any prepare, so there is neither a host nor an active consumer yet.
    p->reset();
    p->getEditorRenderQueue().run (&editor);
    EXPECT_EQ (editor.resets, 0) << "no consumer, nothing posted";

    p->getEditorRenderQueue().setConsumerActive (true);
    p->prepareToPlay (rate, 64);
    param (2).setValue (0.0f);
    p->reset();
    p->getEditorRenderQueue().run (&editor);
    EXPECT_EQ (editor.resets, 1);
    // No block runs between setValue and this check, so the host holds the new 0 without any audio
    // having been processed.
    EXPECT_EQ (p->getDSPHost()->getParameterValue (2), 0.0f);
}
} // namespace
