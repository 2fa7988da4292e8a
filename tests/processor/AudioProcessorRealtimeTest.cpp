// The processor over the product's own effect graph: long host blocks against prepared-size blocks.

#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using proctest::makeProcessor;
using Type = QMXMidiMessageType;

constexpr double rate = 48000.0;
constexpr int prepared = 64;

struct RealtimeTest : ::testing::Test
{
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

// A deterministic two-channel test signal.
juce::AudioBuffer<float> signal (int n)
{
    juce::AudioBuffer<float> b (2, n);
    std::uint32_t state = 12345;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
        b.setSample (0, i, 0.4f * std::sin (0.03f * static_cast<float> (i)) + 0.1f * noise);
        b.setSample (1, i, 0.3f * std::sin (0.05f * static_cast<float> (i)) - 0.1f * noise);
    }
    return b;
}

// The whole signal through a fresh processor prepared for 64 samples, fed in host blocks of hostBlock.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int hostBlock)
{
    auto p = makeProcessor();
    p->prepareToPlay (rate, prepared);
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += hostBlock)
    {
        const int n = std::min (hostBlock, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        p->processBlock (view, midi);
    }
    return out;
}

TEST_F (RealtimeTest, BlocksOfTwiceAndTwicePlusOneThePreparedSizeEqualPreparedSizeBlocks)
{
    const auto input = signal (prepared * 129);
    const auto reference = render (input, prepared);
    float loudest = 0.0f;
    for (int i = 0; i < reference.getNumSamples(); ++i)
        loudest = std::max (loudest, std::abs (reference.getSample (0, i)));
    ASSERT_GT (loudest, 0.05f) << "the effect passes signal";

    for (const int hostBlock : { 2 * prepared, 2 * prepared + 1 })
    {
        const auto out = render (input, hostBlock);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), reference.getSample (c, i), 1e-6f) << hostBlock << " " << c << " " << i;
    }
}

} // namespace
