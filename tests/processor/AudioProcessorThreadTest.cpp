// State calls from another thread while the audio thread processes blocks (a host may save and restore
// off the message thread).

#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using proctest::makeProcessor;
using Type = QMXMidiMessageType;

TEST (ProcessorThreads, StateCallsFromAnotherThreadWhileProcessing)
{
    juce::MessageManager::getInstance();
    auto p = makeProcessor();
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

    p.reset();
    juce::MessageManager::deleteInstance();
}
} // namespace
