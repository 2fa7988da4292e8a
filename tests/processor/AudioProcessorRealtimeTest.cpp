// The processor over the product's own effect graph: long host blocks against prepared-size blocks.

#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator keeps the heap: its runtime counts what is held (no header ships here)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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

// Heap bytes the program holds now.
std::size_t bytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Heap bytes a fresh processor takes to prepare for blockSize.
double preparedBytes (int blockSize)
{
    auto p = makeProcessor();
    const auto before = bytesInUse();
    p->prepareToPlay (rate, blockSize);
    return double (bytesInUse()) - double (before);
}

TEST_F (RealtimeTest, TheMemoryAPrepareTakesDoesNotGrowWithTheHostsMaximumBlock)
{
    const double atLimit = preparedBytes (juce::QMXAudioProcessor::maxInternalBlockSize);
    ASSERT_GT (atLimit, 1.0e6) << "the measure sees the DSP's buffers";
    EXPECT_GT (atLimit, preparedBytes (512)) << "and that they follow the block size up to the limit";
    for (const int hostMaximum : { 8192, 16384 })
        EXPECT_LE (preparedBytes (hostMaximum), atLimit * 1.05 + 1.0e6) << hostMaximum;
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

