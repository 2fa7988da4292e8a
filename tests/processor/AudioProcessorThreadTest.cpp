// The processor with an audio thread of its own: state calls from another thread while blocks run (a
// host may save and restore off the message thread), latency changes made on the audio thread, and an
// audio thread that never allocates through MIDI, learning, bypass and HQ swaps.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using proctest::makeProcessor;
using Type = QMXMidiMessageType;

constexpr double rate = 48000.0;
constexpr int prepared = 64;

struct ProcessorThreadTest : ::testing::Test
{
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        p = makeProcessor();
    }
    void TearDown() override
    {
        p.reset();
        juce::MessageManager::deleteInstance();
    }
    std::unique_ptr<juce::QMXAudioProcessor> p;
};

juce::AudioBuffer<float> noise (int n)
{
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
    return b;
}

TEST_F (ProcessorThreadTest, StateCallsFromAnotherThreadWhileProcessing)
{
    p->prepareToPlay (48000.0, 128);

    // Two chunks with different values and MIDI maps.
    const auto chunkWith = [&] (float value, int controller) {
        p->getParameterArray()[2]->setValue (value);
        QMXMidiMap map;
        map.set (Type::controller, controller, 11);
        p->getPluginState().setMidiMap (map);
        return proctest::stateOf (*p);
    };
    const auto first = chunkWith (0.25f, 1);
    const auto second = chunkWith (0.75f, 2);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, 20), 60);
        while (! stop.load())
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            p->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    std::thread state ([&] {
        for (int i = 0; i < 300; ++i)
        {
            // Queue A holds 99 maps: let the audio thread take them now and then, so none is dropped.
            if (i % 40 == 0)
            {
                const int seen = blocks.load();
                while (blocks.load() == seen)
                    std::this_thread::yield();
            }
            proctest::restore (*p, i % 2 == 0 ? first : second);
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            EXPECT_GT (saved.getSize(), 8u);
        }
    });
    state.join();
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop.store (true);
    audio.join();

    // The last restore's map reaches the audio thread with the next block.
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer none;
    p->processBlock (buffer, none);
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::controller, 2), 11);
    EXPECT_EQ (p->getAudioThreadMidiMap().find (Type::controller, 1), -1);
}
TEST_F (ProcessorThreadTest, ALatencyChangeOnTheAudioThreadReachesTheHostFromTheMessageThread)
{
    p->setDSPGraphFactory (proctest::recordingFactory (std::make_shared<proctest::GraphLog>()));
    p->prepareToPlay (rate, 64);
    const int plainLatency = p->getLatencySamples();
    ASSERT_EQ (plainLatency, 2);
    (*p->getParameterArray()[44]).setValue (1.0f);

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 20000 && ! p->getDSPHost()->isHQActive(); ++i)
        {
            p->processBlock (buffer, midi);
            std::this_thread::yield();
        }
    });
    audio.join();
    ASSERT_TRUE (p->getDSPHost()->isHQActive());
    const int hqLatency = static_cast<int> (p->getDSPHost()->getReportedLatency());
    ASSERT_NE (hqLatency, plainLatency);
    EXPECT_EQ (p->getLatencySamples(), plainLatency) << "the audio thread only stored it";
    EXPECT_EQ (p->getUIParamsForTimer().read()->latency, hqLatency) << "published at the swap";
    EXPECT_EQ (p->getUIParamsForTimer().read()->dspBlockSize, 128);

    p->getAsyncUpdateQueue().handleAsyncUpdate();
    EXPECT_EQ (p->getLatencySamples(), hqLatency);
}

TEST_F (ProcessorThreadTest, TheAudioThreadAllocatesNothingThroughMidiLearningBypassAndHQSwaps)
{
    QMXMidiMap map;
    map.set (Type::controller, 7, 2);
    map.set (Type::controller, 44, 44);
    map.set (Type::note, 60, 16);
    p->getPluginState().setMidiMap (map);
    p->midiMapUpdated();
    p->prepareToPlay (rate, prepared);
    p->midiLearnActive().store (true);
    p->midiLearnTarget().store (13);

    std::int64_t allocations = -1;
    int swaps = 0;
    int learned = 0;
    std::thread audio ([&] {
        auto buffer = noise (prepared);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto& host = *p->getDSPHost();
        bool hq = host.isHQActive();
        const auto before = AllocationCounter::threadNewCalls();
        // Each swap is built on the DSP host's work thread: ask for the other mode once the last swap
        // has completed, until three swaps happened (or a generous number of blocks passed).
        bool requestPending = false;
        for (int block = 0; block < 40000 && swaps < 3; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 3);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 9);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 40);
            // a new controller to learn every block
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + block % 100, 64), 50);
            if (! requestPending && block % 50 == 10)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 44, hq ? 0 : 127), 20);
                requestPending = true;
            }
            if (block % 7 == 0)
                p->processBlockBypassed (buffer, midi);
            else
                p->processBlock (buffer, midi);
            if (host.isHQActive() != hq)
            {
                hq = ! hq;
                ++swaps;
                requestPending = false;
            }
            std::this_thread::yield();
        }
        allocations = AllocationCounter::threadNewCalls() - before;
        learned = static_cast<int> (p->getAudioThreadMidiMap().size());
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (swaps, 3) << "HQ went on, off and on again";
    EXPECT_GT (learned, 3);
}
} // namespace
