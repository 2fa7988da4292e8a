// Removing MIDI bindings: the plug-in state always stores the result; the audio thread receives it
// through the call queue, unless the queue is full.
#include "editor/input/QMXMidiLearnMap.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using Type = juce::QMXAudioProcessor::MidiMessageType;
using QMXMidiLearnMap::Key;

namespace
{
// Starts each test with three bindings in the plug-in state and, after one block, in the audio
// thread's map too. editorMap stays empty, so a test that finds bindings in it knows clearKeys
// copied them from the state.
struct MidiClear : ::testing::Test
{
    MidiClear()
    {
        processor->setDSPGraphFactory (proctest::recordingFactory (log));
        processor->prepareToPlay (48000.0, 64);
        QMXMidiMap map;
        map.set (Type::controller, 7, 1);
        map.set (Type::note, 60, 2);
        map.set (Type::pitchBend, -1, 3);
        processor->getPluginState().setMidiMap (map);
        // Storing the map in the state does not hand it to the audio thread; this call and the
        // block after it do.
        processor->midiMapUpdated();
        runBlock();
    }

    // one block runs the processor's queue on the audio side
    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    std::shared_ptr<proctest::GraphLog> log = std::make_shared<proctest::GraphLog>();
    std::unique_ptr<juce::QMXAudioProcessor> processor = proctest::makeProcessor();
    QMXMidiMap editorMap;
};
} // namespace

TEST_F (MidiClear, ErasesStoresAndPosts)
{
    EXPECT_TRUE (QMXMidiLearnMap::clearKeys (*processor, editorMap, { { Type::controller, 7 }, { Type::note, 60 } }));
    QMXMidiMap expected;
    expected.set (Type::pitchBend, -1, 3);
    EXPECT_EQ (editorMap, expected);
    EXPECT_EQ (processor->getPluginState().getMidiMap(), expected);
    // No block has run since clearKeys, so the audio side must still hold all three bindings.
    EXPECT_NE (processor->getAudioThreadMidiMap(), expected) << "not before the audio thread ran its queue";
    runBlock();
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::controller, 7), -1);
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::pitchBend, -1), 3);
}

TEST_F (MidiClear, AnAbsentKeyStillStoresAndPosts)
{
    // the editor's copy is stale: clearing refreshes it from the state first
    editorMap.clear();
    // Set without midiMapUpdated, so the audio thread still maps controller 7 to 1. The last two
    // checks can then pass only if clearKeys posts the whole map although key 100 was not in it.
    processor->getPluginState().setMidiMap ([] { QMXMidiMap m; m.set (Type::controller, 9, 4); return m; }());
    EXPECT_TRUE (QMXMidiLearnMap::clearKeys (*processor, editorMap, { { Type::controller, 100 } }));
    QMXMidiMap expected;
    expected.set (Type::controller, 9, 4);
    EXPECT_EQ (editorMap, expected);
    EXPECT_EQ (processor->getPluginState().getMidiMap(), expected);
    runBlock();
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::controller, 9), 4);
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::controller, 7), -1);
}

TEST_F (MidiClear, AFullQueueDropsThePostButTheStateStores)
{
    int filled = 0;
    // Posts empty jobs until one is refused; the assertion ends the test if 1000 are accepted.
    while (processor->postToProcessorQueue ([] (juce::QMXAudioProcessor*) {}))
        ASSERT_LT (++filled, 1000);
    // False reports the dropped post, not a failed removal: the state has already lost controller
    // 7.
    EXPECT_FALSE (QMXMidiLearnMap::clearKeys (*processor, editorMap, { { Type::controller, 7 } }));
    EXPECT_EQ (processor->getPluginState().getMidiMap().find (Type::controller, 7), -1);
    runBlock();
    // the audio thread keeps its old map until the next update
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::controller, 7), 1);
    // The block above emptied the queue, so there is room again. With no keys to remove, the call
    // still posts the state's map, which brings the audio thread up to date.
    EXPECT_TRUE (QMXMidiLearnMap::clearKeys (*processor, editorMap, {}));
    runBlock();
    EXPECT_EQ (processor->getAudioThreadMidiMap().find (Type::controller, 7), -1);
}
