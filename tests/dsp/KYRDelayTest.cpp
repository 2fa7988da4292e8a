/*
 * Drives a delay line with whole streams cut into random blocks and compares every output sample
 * with the input shifted by the expected amount. A block is written first and then read with a
 * delay, to which a base delay set beforehand is added; a delay of 0 returns the block just
 * written. Further tests cover the array and pointer forms, filling, clearing and a modulated read
 * from the caller's own memory. The latency sanitizer is tested with them, including its state
 * across blocks and its reset.
 */
#include "dsp/KYRDelay.h"
#include "dsp/KYRLatencySanitizer.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Runs a random signal through delay in random block sizes and checks every output sample against the
// input delayed by totalDelay[c] samples (silence before the start).
template <typename T, typename ReadFn>
void checkDelayedStream (KYRDelay<T>& delay, unsigned numChannels, unsigned maxBlock,
                         const std::vector<unsigned>& totalDelay, ReadFn&& read, unsigned seed)
{
    // A fixed seed per call makes a failing sequence of block sizes repeatable.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const unsigned length = 3000;
    std::vector<std::vector<T>> input (numChannels, std::vector<T> (length));
    for (auto& channel : input)
    {
        channel[0] = T (1);   // an impulse first, then noise
        for (unsigned i = 1; i < length; ++i)
            channel[i] = static_cast<T> (noise (rng));
    }

    KYRAudioBuffer<T> block (numChannels, maxBlock);
    KYRAudioBuffer<T> out (numChannels, maxBlock);
    for (unsigned pos = 0; pos < length;)
    {
        // Sizes run from 1 to maxBlock, and the last block is cut to what remains so that pos ends
        // exactly at length.
        const unsigned n = std::min (length - pos, 1 + static_cast<unsigned> (rng() % maxBlock));
        for (unsigned c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + pos, n, block.getWritePointer (c));
        // The write has to come first: with no delay the read returns samples of this very block.
        delay.write (block, n);
        read (out, n);
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                const unsigned t = pos + i;
                // The comparison also protects the unsigned subtraction from wrapping. With a
                // total of 100, sample 99 is still silence and sample 100 is the impulse, so a
                // delay off by one shows at once.
                const T expected = t >= totalDelay[c] ? input[c][t - totalDelay[c]] : T (0);
                ASSERT_EQ (out.getReadPointer (c)[i], expected) << "channel " << c << ", sample " << t;
            }
        pos += n;
    }
}
} // namespace

template <typename T>
class KYRDelayTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (KYRDelayTyped, SampleTypes);

TYPED_TEST (KYRDelayTyped, ImpulseAndSignalComeOutDelayedAcrossRandomBlockSizes)
{
    using T = TypeParam;
    const unsigned maxBlock = 64, maxDelay = 100;
    struct Case
    {
        unsigned baseDelay;
        unsigned delay;
    };
    // Each pair sums to at most maxDelay, since the base delay uses up part of the same range.
    // Three of them reach the limit of 100 exactly, by base alone, by delay alone and by both.
    for (const Case k : { Case { 0, 0 }, Case { 37, 0 }, Case { 37, 63 }, Case { 100, 0 }, Case { 0, 100 }, Case { 5, 64 } })
    {
        SCOPED_TRACE (testing::Message() << "base " << k.baseDelay << ", delay " << k.delay);
        KYRDelay<T> delay;
        ASSERT_TRUE (delay.setup (2, maxBlock, maxDelay));
        delay.setBaseDelay (k.baseDelay);
        const unsigned total = k.baseDelay + k.delay;
        checkDelayedStream<T> (delay, 2, maxBlock, { total, total },
                               [&] (KYRAudioBuffer<T>& out, unsigned n) { delay.read (k.delay, out, n); }, 11 + total);
    }
}

TYPED_TEST (KYRDelayTyped, PerChannelDelaysAndTheChannelZeroForms)
{
    using T = TypeParam;
    KYRDelay<T> delay;
    ASSERT_TRUE (delay.setup (3, 32, 50));
    delay.setBaseDelay (4);
    // The base delay of 4 is added to each channel: 0, 46 and 13 become 4, 50 and 17, with 50
    // being the maximum set up.
    const std::vector<unsigned> delays { 0, 46, 13 };
    checkDelayedStream<T> (delay, 3, 32, { 4, 50, 17 },
                           [&] (KYRAudioBuffer<T>& out, unsigned n) { delay.read (delays, out, n); }, 3);

    // the pointer and array reads return channel 0
    KYRDelay<T> mono;
    ASSERT_TRUE (mono.setup (1, 16, 20));
    KYRArray<T> arrayOut (16);
    checkDelayedStream<T> (mono, 1, 16, { 9 },
                           [&] (KYRAudioBuffer<T>& out, unsigned n) {
                               // Both forms read the same block, which also shows that reading
                               // consumes nothing: the ring only advances on a write.
                               mono.read (9, arrayOut, n);
                               std::vector<T> pointerOut (n);
                               mono.read (9, pointerOut.data(), n);
                               for (unsigned i = 0; i < n; ++i)
                                   ASSERT_EQ (pointerOut[i], arrayOut.data[i]);
                               // Passes the result back through out so that the stream check
                               // covers these forms as well.
                               std::copy_n (arrayOut.data, n, out.getWritePointer (0));
                           },
                           4);
}

TYPED_TEST (KYRDelayTyped, OneChannelArrayWriteFeedsTheRing)
{
    using T = TypeParam;
    KYRDelay<T> delay;
    ASSERT_TRUE (delay.setup (1, 8, 8));
    KYRArray<T> in (8);
    for (unsigned i = 0; i < 8; ++i)
        in.data[i] = T (i + 1);
    KYRArray<T> out (8);
    // The array form feeds the single channel, and a read without delay gives the same 8 samples
    // back.
    ASSERT_TRUE (delay.write (in, 8));
    delay.read (0, out, 8);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (out.data[i], T (i + 1));
    ASSERT_TRUE (delay.write (in, 8));
    delay.read (8, out, 8);   // the previous block
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (out.data[i], T (i + 1));
}

TYPED_TEST (KYRDelayTyped, FillThenReadBeyondTheBlockGivesTheFillValue)
{
    using T = TypeParam;
    KYRDelay<T> delay;
    ASSERT_TRUE (delay.setup (2, 16, 40));
    ASSERT_TRUE (delay.fill (T (0.25)));
    KYRAudioBuffer<T> in (2, 16), out (2, 16);
    delay.write (in, 16);
    // A delay equal to the block length puts the window entirely before the 16 zeros just written,
    // so only filled samples may appear.
    delay.read (16, out, 16);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ (out.getReadPointer (c)[i], T (0.25));

    delay.clear();
    delay.write (in, 16);
    // Reads at the maximum delay, 41 to 56 samples back from the end. Without the clear, that
    // range would still hold 0.25 from the fill.
    delay.read (40, out, 16);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ (out.getReadPointer (c)[i], T (0));
}

TYPED_TEST (KYRDelayTyped, ModulatedReadGathersAtShiftedPositions)
{
    using T = TypeParam;
    KYRDelay<T> delay;
    ASSERT_TRUE (delay.setup (1, 8, 16));
    delay.setBaseDelay (2);
    std::vector<T> source (40);
    for (unsigned i = 0; i < source.size(); ++i)
        source[i] = T (100 + i);
    // All of these are multiples of 0.25 and therefore exact in float, so rounding can't push a
    // position across a whole number.
    const std::vector<T> delays { 0, 0.5, 1.75, 3, 2.25, 0, 7.5, 1 };
    std::vector<T> out (8);
    const T offset = T (20.5);
    // Reads from the source passed in; nothing has been written to the delay itself, which only
    // contributes its base delay.
    delay.readModulated (source.data(), offset, delays.data(), out.data(), 8);
    for (unsigned i = 0; i < 8; ++i)
    {
        // position i - delay + offset - base delay, truncated
        const T position = T (i) - delays[i] + offset - T (2);
        EXPECT_EQ (out[i], source[static_cast<unsigned> (position)]) << i;
    }
}

TEST (KYRLatencySanitizer, PadsByTheExtraLatencyAndForgetsOnReset)
{
    auto resetter = std::make_shared<KYRResetter>();
    // The setup carries the resetter, through which the sanitizer registers itself; resetAll
    // further down reaches it without a direct call.
    const KYRAudioSetupM setup (2, 32, 96000.0, resetter);
    KYRLatencySanitizer<float> sanitizer (setup, 2);
    sanitizer.setExtraLatency (1);
    EXPECT_EQ (sanitizer.getFactor(), 2u);
    ASSERT_EQ (resetter->getRegistered().size(), 1u);

    KYRAudioBuffer<float> buffer (2, 32);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 32; ++i)
            buffer.getWritePointer (c)[i] = float (c * 100 + i + 1);
    sanitizer.process (buffer, 32);
    for (unsigned c = 0; c < 2; ++c)
    {
        // With factor 2 and an extra latency of 1 the output is one sample late: it opens with
        // silence, and each later sample holds the input value before it.
        EXPECT_EQ (buffer.getReadPointer (c)[0], 0.0f);
        for (unsigned i = 1; i < 32; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], float (c * 100 + i));
    }

    // the last sample of the block is carried into the next one, unless the graph resets
    KYRAudioBuffer<float> next (2, 32);
    sanitizer.process (next, 4);
    // Sample 31 of channel 1 was 100 + 31 + 1 = 132. It was pushed out of the first block and has
    // to open this one.
    EXPECT_EQ (next.getReadPointer (1)[0], 132.0f);
    resetter->resetAll();
    KYRAudioBuffer<float> after (2, 32);
    after.getWritePointer (0)[0] = 5.0f;
    sanitizer.process (after, 4);
    EXPECT_EQ (after.getReadPointer (0)[0], 0.0f);
    EXPECT_EQ (after.getReadPointer (0)[1], 5.0f);
}

TEST (KYRDelay, BlockProcessingAllocatesNothing)
{
    const unsigned maxBlock = 512;
    KYRDelay<double> delay;
    ASSERT_TRUE (delay.setup (2, maxBlock, 300));
    KYRLatencySanitizer<float> sanitizer (KYRAudioSetupM (2, maxBlock, 48000.0), 2);
    sanitizer.setExtraLatency (1);
    KYRAudioBuffer<double> in (2, maxBlock), out (2, maxBlock);
    KYRAudioBuffer<float> floats (2, maxBlock);
    // Delay lists, positions and output are built before the count is taken, so that only the
    // processing calls are measured.
    const std::vector<unsigned> delays { 3, 250 };
    std::vector<double> positions (maxBlock, 1.5), modulated (maxBlock);
    std::vector<double> source (4 * maxBlock, 0.5);   // positions reach 598.5 + maxBlock

    const auto before = AllocationCounter::newCalls();
    // Full blocks surround a single sample and an odd length, so changing the block size on the
    // way mustn't allocate either.
    for (unsigned n : { 512u, 1u, 77u, 512u })
    {
        delay.write (in, n);
        delay.read (20, out, n);
        delay.read (delays, out, n);
        delay.readModulated (source.data(), 600.0, positions.data(), modulated.data(), n);
        // Includes the conversions between double and float in both directions, as a chain that
        // mixes precisions would run them per block.
        floats.copyFrom (out, n);
        sanitizer.process (floats, n);
        in.copyFrom (floats, n);
    }
    // Clearing, filling and resetting are held to the same rule, so they can be called between
    // blocks without touching the heap.
    delay.clear();
    delay.fill (0.25);
    sanitizer.reset();
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
