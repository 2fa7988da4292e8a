/*
 * Compares a mirrored ring buffer with a plain deque per channel that takes the same writes and
 * discards. The ring keeps each sample twice, one capacity apart, so the stored span can be read
 * in one piece from the read index without wrapping. Both modes are covered: a sliding window that
 * is always full and drops its oldest samples, and a plain queue that refuses what doesn't fit.
 * The other tests pin down the index wrap, rejected writes and clearing.
 */
#include "dsp/KYRCircBufferM.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace
{
// Checks the mirror and that the stored span equals the reference model, oldest first.
template <typename T>
void expectMatchesModel (const KYRCircBufferM<T>& ring, const std::vector<std::deque<T>>& model)
{
    const unsigned capacity = ring.getCapacity();
    // All channels share one fill count and one read index, so the first deque stands for the
    // others.
    ASSERT_EQ (ring.getFill(), model[0].size());
    for (unsigned c = 0; c < ring.getNumChannels(); ++c)
    {
        const T* data = ring.getChannel (c);
        for (unsigned i = 0; i < capacity; ++i)
            ASSERT_EQ (data[i], data[i + capacity]) << "mirror broken, channel " << c << " index " << i;
        // The index may run past the capacity: with 53 samples and a read index of 50, the fourth
        // sample is read at 53, the mirror of index 0.
        for (unsigned i = 0; i < ring.getFill(); ++i)
            ASSERT_EQ (data[ring.getReadIndex() + i], model[c][i]) << "channel " << c << " sample " << i;
    }
}
} // namespace

template <typename T>
class KYRCircBufferMTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (KYRCircBufferMTyped, SampleTypes);

TYPED_TEST (KYRCircBufferMTyped, RandomWritesKeepTheMirrorAndTheNewestSamples)
{
    using T = TypeParam;
    for (bool sliding : { true, false })
    {
        SCOPED_TRACE (sliding ? "sliding window" : "plain");
        const unsigned capacity = 53, numChannels = 2;
        KYRCircBufferM<T> ring (numChannels, capacity, sliding);
        // The sliding window starts full of zeros and the plain ring starts empty, so the model
        // has to start the same way.
        std::vector<std::deque<T>> model (numChannels, std::deque<T> (sliding ? capacity : 0, T (0)));
        std::mt19937 rng (sliding ? 7 : 8);
        T next = 1;

        for (int step = 0; step < 400; ++step)
        {
            // Counts run from 0 up to the full capacity, so empty writes and writes that replace
            // the whole window both occur.
            const unsigned count = rng() % (capacity + 1);
            std::vector<std::vector<T>> input (numChannels, std::vector<T> (count + 3));
            // Each sample gets a new number, negative in channel 1, so stale samples and swapped
            // channels can't pass unnoticed. The three extra samples in front test the source
            // offset.
            for (unsigned c = 0; c < numChannels; ++c)
                for (auto& v : input[c])
                    v = next++ * (c == 0 ? 1 : -1);
            const T* channels[] = { input[0].data(), input[1].data() };

            const unsigned freeSpace = capacity - static_cast<unsigned> (model[0].size());
            // In plain mode a write has to fit completely. When it doesn't, the model stays as it
            // is, and the comparison below would expose a partly stored block.
            const bool fits = sliding || count <= freeSpace;
            ASSERT_EQ (ring.write (channels, 3, count), fits);
            if (fits)
                for (unsigned c = 0; c < numChannels; ++c)
                {
                    for (unsigned i = 0; i < count; ++i)
                        model[c].push_back (input[c][3 + i]);
                    while (model[c].size() > capacity)
                        model[c].pop_front();
                }

            if (! sliding && rng() % 2 == 0)
            {
                // May exceed the fill, in which case discard has to stop at empty, as the model
                // loop does.
                const unsigned drop = rng() % (capacity + 5);
                ring.discard (drop);
                for (auto& m : model)
                    for (unsigned i = 0; i < drop && ! m.empty(); ++i)
                        m.pop_front();
            }
            expectMatchesModel (ring, model);
            // A failed ASSERT leaves only the helper, so the loop has to stop itself or it would
            // report the same fault for every later step.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TYPED_TEST (KYRCircBufferMTyped, WriteEndingAtTheEndWrapsTheWriteIndexToZero)
{
    using T = TypeParam;
    KYRCircBufferM<T> ring (1, 8, false);
    const std::vector<T> a { 1, 2, 3, 4, 5 };
    const T* pa = a.data();
    ASSERT_TRUE (ring.write (&pa, 0, 5));
    EXPECT_EQ (ring.getWriteIndex(), 5u);
    // Moves the read position up to the write position; the next write still begins at index 5.
    ring.discard (5);
    const std::vector<T> b { 6, 7, 8 };
    const T* pb = b.data();
    ASSERT_TRUE (ring.write (&pb, 0, 3));
    // 5 + 3 reaches the capacity of 8, which has to be stored as 0, while the last write index
    // keeps the start of the block.
    EXPECT_EQ (ring.getWriteIndex(), 0u);
    EXPECT_EQ (ring.getLastWriteIndex(), 5u);
    // Index 13 is the mirror of 5, and 15 that of 7, so the copy must reach the very end of the
    // doubled storage.
    EXPECT_EQ (ring.getChannel (0)[13], T (6));
    EXPECT_EQ (ring.getChannel (0)[15], T (8));
    EXPECT_EQ (ring.getChannel (0)[7], T (8));
}

TYPED_TEST (KYRCircBufferMTyped, OverCapacityWriteFailsAndStoresNothing)
{
    using T = TypeParam;
    for (bool sliding : { true, false })
    {
        KYRCircBufferM<T> ring (2, 10, sliding);
        const std::vector<T> small (6, T (4));
        const T* ps[] = { small.data(), small.data() };
        ASSERT_TRUE (ring.write (ps, 0, 6));
        // Takes 20 samples, twice the capacity, so the mirror half is checked for changes too.
        const std::vector<T> before (ring.getChannel (1), ring.getChannel (1) + 20);
        const unsigned fill = ring.getFill(), readIndex = ring.getReadIndex(), writeIndex = ring.getWriteIndex();

        const std::vector<T> big (11, T (9));
        const T* pb[] = { big.data(), big.data() };
        // plain: 6 of 10 used, 5 do not fit; sliding: more than the whole window
        EXPECT_FALSE (ring.write (pb, 0, sliding ? 11 : 5));
        EXPECT_FALSE (ring.writeConstant (T (9), sliding ? 11 : 5));
        EXPECT_EQ (ring.getFill(), fill);
        EXPECT_EQ (ring.getReadIndex(), readIndex);
        EXPECT_EQ (ring.getWriteIndex(), writeIndex);
        EXPECT_EQ (std::vector<T> (ring.getChannel (1), ring.getChannel (1) + 20), before);
    }
}

TYPED_TEST (KYRCircBufferMTyped, ClearRestoresSilenceOrEmpties)
{
    using T = TypeParam;
    KYRCircBufferM<T> sliding (1, 6, true);
    ASSERT_TRUE (sliding.writeConstant (T (3), 4));
    sliding.clear();
    // A cleared sliding window counts as full of silence, whereas a cleared plain ring below is
    // empty and can take its whole capacity again.
    EXPECT_EQ (sliding.getFill(), 6u);
    EXPECT_EQ (sliding.getReadIndex(), 0u);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ (sliding.getChannel (0)[i], T (0));

    KYRCircBufferM<T> plain (1, 6, false);
    ASSERT_TRUE (plain.writeConstant (T (3), 4));
    plain.clear();
    EXPECT_EQ (plain.getFill(), 0u);
    EXPECT_EQ (plain.getWriteIndex(), 0u);
    EXPECT_TRUE (plain.writeConstant (T (1), 6));
}
