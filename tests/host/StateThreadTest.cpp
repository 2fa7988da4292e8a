// State saved and restored by the host's message thread while its audio thread processes blocks.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace hosttest;

class HostStateThreads : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostStateThreads, StateCallsWhileTheAudioThreadProcesses)
{
    const auto format = GetParam();
    auto plugin = load (format, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (13);
    setRandomValues (*plugin, random);
    const auto first = ownChunk (format, *plugin);
    setRandomValues (*plugin, random);
    const auto second = ownChunk (format, *plugin);
    ASSERT_NE (first, second);
    plugin->prepareToPlay (48000.0, 256);
    // the values set above reach a VST3 plug-in as parameter changes in its next blocks: let them
    // arrive before the restores start, or they would land on top of the first restored state
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            block.clear();
            plugin->processBlock (block, midi);
        }
    }
    ASSERT_EQ (ownChunk (format, *plugin), second);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample (c, i, 0.25f * std::sin (0.05f * static_cast<float> (i + c)));
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, blocks.load() % 128), 0);
            plugin->processBlock (block, midi);
            if (! allFinite (block))
                finite = false;
            ++blocks;
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        restoreChunk (format, *plugin, round % 2 == 0 ? first : second);
        const auto now = ownChunk (format, *plugin);
        EXPECT_EQ (now, round % 2 == 0 ? first : second) << round;
        pump (1);
    }
    // let the audio thread run at least a few blocks after the last restore
    const int seen = blocks.load();
    while (blocks.load() < seen + 8)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 8);
    EXPECT_EQ (ownChunk (format, *plugin), second);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStateThreads, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
