/*
 * Checks the layout, copying, viewing and ownership of the multichannel sample buffer. Buffers are
 * filled with values that encode channel and sample, so a misplaced sample shows where it came
 * from. Ownership tests compare channel pointers as well as samples, because views, deep copies
 * and moves may hold equal samples while differing in whose memory they use. Allocation counts
 * back up the claim that a move copies nothing.
 */
#include "dsp/KYRAudioBuffer.h"
#include "tests/signals/AllocationCounter.h"
#include "vector/KYRSIMD.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// Writes base + channel * 1000 + index, so samples stay distinct across channels as long as n is
// at most 1000. Channel 2, sample 5 with base 0.5 holds 2005.5, which float also represents
// exactly.
template <typename T>
void fillPattern (KYRAudioBuffer<T>& buffer, unsigned n, T base)
{
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            buffer.getWritePointer (c)[i] = base + static_cast<T> (c * 1000 + i);
}

bool isAligned (const void* p, unsigned alignment)
{
    return reinterpret_cast<std::uintptr_t> (p) % alignment == 0;
}
} // namespace

TEST (KYRAudioBuffer, StrideRoundsUpToTheAlignmentStep)
{
    struct Case
    {
        unsigned alignment;
        bool isDouble;
        unsigned numSamples;
        unsigned stride;
    };
    // The step is the alignment divided by the sample size: 64 bytes hold 16 floats, so 100
    // samples round up to 112. Exact multiples such as 8 floats at 16 bytes stay as they are, and
    // 0 samples need no stride.
    const Case cases[] = {
        { 16, true, 1, 2 },   { 16, false, 1, 4 },   { 64, false, 100, 112 }, { 32, false, 100, 104 },
        { 32, true, 5, 8 },   { 64, true, 9, 16 },   { 16, false, 8, 8 },     { 64, false, 0, 0 },
        { 16, true, 0, 0 },   { 32, true, 4, 4 },    { 64, false, 17, 32 },
    };
    for (const auto& c : cases)
    {
        const unsigned stride = c.isDouble ? KYRAudioBuffer<double>::strideFor (c.numSamples, c.alignment)
                                           : KYRAudioBuffer<float>::strideFor (c.numSamples, c.alignment);
        EXPECT_EQ (stride, c.stride) << c.alignment << " bytes, " << (c.isDouble ? "double" : "float") << ", n = " << c.numSamples;
    }
}

template <typename T>
class KYRAudioBufferTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (KYRAudioBufferTyped, SampleTypes);

TYPED_TEST (KYRAudioBufferTyped, OwningBufferHasAlignedZeroedChannelsOneStrideApart)
{
    using T = TypeParam;
    // The alignment is asked of the SIMD layer at run time, so the expected stride follows the
    // machine the test runs on.
    const unsigned alignment = vKYR_simd()->alignment();
    // The lengths cover fewer samples than a vector may hold, a round size and 511, where rounding
    // up adds padding.
    for (unsigned n : { 1u, 3u, 16u, 100u, 511u })
    {
        KYRAudioBuffer<T> buffer (3, n);
        ASSERT_EQ (buffer.getNumSamples(), n);
        EXPECT_EQ (buffer.getStride(), KYRAudioBuffer<T>::strideFor (n, alignment));
        EXPECT_GE (buffer.getStride(), n);
        for (unsigned c = 0; c < 3; ++c)
        {
            EXPECT_TRUE (isAligned (buffer.getReadPointer (c), alignment)) << "channel " << c << ", n = " << n;
            // Strides count samples, not bytes, so plain pointer arithmetic reaches the next
            // channel.
            EXPECT_EQ (buffer.getReadPointer (c), buffer.getReadPointer (0) + c * buffer.getStride());
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getReadPointer (c)[i], T (0));
        }
    }
}

TYPED_TEST (KYRAudioBufferTyped, SetSizeClearsEvenWhenTheSizeIsUnchanged)
{
    using T = TypeParam;
    KYRAudioBuffer<T> buffer (2, 50);
    fillPattern (buffer, 50, T (1));
    // The size is the same as before, so an early return for an unchanged size would leave the
    // pattern in place and fail here.
    buffer.setSize (50);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 50; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], T (0));

    // Fill again so that growing to 70 also starts from dirty samples: neither the old 50 nor the
    // 20 new ones may hold anything but zero.
    fillPattern (buffer, 50, T (1));
    buffer.setSize (70);
    EXPECT_EQ (buffer.getNumSamples(), 70u);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 70; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], T (0));
}

TYPED_TEST (KYRAudioBufferTyped, ZeroSamplesWithChannelsLeavesEmptyChannels)
{
    using T = TypeParam;
    KYRAudioBuffer<T> buffer (2, 32);
    // Zero samples keep the channel count but leave no storage: the stride is 0 and the channel
    // pointers are null, so callers may not read through them.
    ASSERT_NO_THROW (buffer.setSize (0));
    EXPECT_EQ (buffer.getNumChannels(), 2u);
    EXPECT_EQ (buffer.getNumSamples(), 0u);
    EXPECT_EQ (buffer.getStride(), 0u);
    EXPECT_EQ (buffer.getReadPointer (0), nullptr);
    EXPECT_EQ (buffer.getReadPointer (1), nullptr);

    ASSERT_NO_THROW ((KYRAudioBuffer<T> (4, 0)));

    // a zero-length copy touches nothing, and the buffer can grow again
    KYRAudioBuffer<T> source (2, 8);
    // The channel pointers of the destination are null at this point, so a count of 0 has to be
    // harmless even without storage.
    buffer.copyFrom (source, 0);
    // Growing from empty must rebuild the pointers, one stride apart again.
    buffer.setSize (8);
    EXPECT_NE (buffer.getReadPointer (1), nullptr);
    EXPECT_EQ (buffer.getReadPointer (1), buffer.getReadPointer (0) + buffer.getStride());
}

TEST (KYRAudioBuffer, CopyPairsChannelsOrBroadcastsAMonoSource)
{
    struct Case
    {
        // Gives the channel counts of a pair and, for each destination channel, the source channel
        // expected in it.
        unsigned sourceChannels;
        unsigned destChannels;
        std::vector<int> sourceOfDest;   // -1: left as it was
    };
    // One source channel feeds every destination channel. Otherwise channels pair by index:
    // surplus source channels are ignored and surplus destination channels keep their content.
    const Case cases[] = {
        { 1, 2, { 0, 0 } },
        { 3, 2, { 0, 1 } },
        { 2, 3, { 0, 1, -1 } },
        { 2, 2, { 0, 1 } },
        { 1, 1, { 0 } },
        { 4, 1, { 0 } },
    };
    // Shorter than the 40 samples allocated, so the last three must stay untouched, and odd, so
    // the copy can't consist of whole vectors only.
    const unsigned n = 37;
    for (const auto& k : cases)
    {
        KYRAudioBuffer<double> source (k.sourceChannels, 40);
        fillPattern (source, 40, 0.5);

        // every one of the four element-type combinations follows the same rule
        KYRAudioBuffer<double> dd (k.destChannels, 40);
        // In these names the first letter is the destination type and the second the source type:
        // fd is a float buffer filled from doubles, df a double buffer filled from floats.
        KYRAudioBuffer<float> fd (k.destChannels, 40);
        KYRAudioBuffer<float> sourceF (k.sourceChannels, 40);
        fillPattern (sourceF, 40, 0.5f);
        KYRAudioBuffer<float> ff (k.destChannels, 40);
        KYRAudioBuffer<double> df (k.destChannels, 40);
        for (unsigned c = 0; c < k.destChannels; ++c)
            for (unsigned i = 0; i < 40; ++i)
            {
                // -1 never occurs in the pattern, so any sample still holding it was certainly not
                // written.
                dd.getWritePointer (c)[i] = -1.0;
                fd.getWritePointer (c)[i] = -1.0f;
                ff.getWritePointer (c)[i] = -1.0f;
                df.getWritePointer (c)[i] = -1.0;
            }

        dd.copyFrom (source, n);
        fd.copyFrom (source, n);
        ff.copyFrom (sourceF, n);
        df.copyFrom (sourceF, n);

        for (unsigned c = 0; c < k.destChannels; ++c)
            for (unsigned i = 0; i < 40; ++i)
            {
                const int from = k.sourceOfDest[c];
                // Sample 5 taken from source channel 1 is 0.5 + 1000 + 5 = 1005.5. Such values are
                // exact in float, so all four copies can be compared for equality.
                const double expected = (from < 0 || i >= n) ? -1.0 : 0.5 + from * 1000 + i;
                SCOPED_TRACE (testing::Message() << k.sourceChannels << " -> " << k.destChannels << ", channel " << c << ", sample " << i);
                ASSERT_EQ (dd.getReadPointer (c)[i], expected);
                ASSERT_EQ (fd.getReadPointer (c)[i], static_cast<float> (expected));
                ASSERT_EQ (ff.getReadPointer (c)[i], static_cast<float> (expected));
                ASSERT_EQ (df.getReadPointer (c)[i], expected);
            }
    }
}

TEST (KYRAudioBuffer, ConversionRoundsDoubleToNearestFloat)
{
    KYRAudioBuffer<double> source (1, 4);
    // 0.1 and -1/3 have no exact float. 1e-40 is subnormal in float and would be lost if small
    // results were flushed to zero. 16777217 is 2^24 + 1, halfway between two floats, and rounds
    // to the even one, 16777216.
    const double values[] = { 0.1, -1.0 / 3.0, 1e-40, 16777217.0 };
    for (unsigned i = 0; i < 4; ++i)
        source.getWritePointer (0)[i] = values[i];
    KYRAudioBuffer<float> narrow (1, 4);
    narrow.copyFrom (source, 4);
    KYRAudioBuffer<double> wide (1, 4);
    wide.copyFrom (narrow, 4);
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ (narrow.getReadPointer (0)[i], static_cast<float> (values[i]));
        // Widening a float is exact, so only the loss from the first conversion remains.
        EXPECT_EQ (wide.getReadPointer (0)[i], static_cast<double> (static_cast<float> (values[i])));
    }
}

TEST (KYRAudioBuffer, CopyWithDestinationOffsetKeepsEarlierSamples)
{
    KYRAudioBuffer<double> history (2, 20);
    fillPattern (history, 20, 0.0);
    KYRAudioBuffer<double> input (1, 8);
    for (unsigned i = 0; i < 8; ++i)
        input.getWritePointer (0)[i] = 500.0 + i;

    // Copies 6 samples to positions 10 to 15. The source is mono, so both channels receive them:
    // sample 12 becomes 502 in each.
    history.copyFrom (input, 6, 10);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 20; ++i)
        {
            // Positions before 10 and from 16 on keep the original pattern, which shows that the
            // copy neither starts early nor runs over.
            const double expected = (i >= 10 && i < 16) ? 500.0 + (i - 10) : c * 1000.0 + i;
            ASSERT_EQ (history.getReadPointer (c)[i], expected) << "channel " << c << ", sample " << i;
        }
}

TEST (KYRAudioBuffer, MoveToFrontHandlesOverlap)
{
    KYRAudioBuffer<double> buffer (2, 12);
    fillPattern (buffer, 12, 0.0);
    // Samples 3 to 11 move to 0 to 8, sharing positions 3 to 8. A copy that began at the far end
    // would overwrite samples before they were read.
    buffer.moveToFront (3, 9);   // source and destination overlap
    for (unsigned c = 0; c < 2; ++c)
    {
        for (unsigned i = 0; i < 9; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], c * 1000.0 + i + 3);
        // The tail isn't cleared, so the last three samples keep their old values and appear twice
        // in the buffer.
        for (unsigned i = 9; i < 12; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], c * 1000.0 + i);
    }
}

TYPED_TEST (KYRAudioBufferTyped, ViewSharesChannelsAndWritesThrough)
{
    using T = TypeParam;
    KYRAudioBuffer<T> stereo (2, 10);
    // The channel range is half open: { 1, 2 } picks channel 1 alone. The view holds pointers into
    // stereo and is only usable while that storage exists.
    const KYRAudioBuffer<T> view (stereo, { 1, 2 });
    EXPECT_EQ (view.getNumChannels(), 1u);
    EXPECT_EQ (view.getStride(), stereo.getStride());
    // A view takes over the stride but reports 0 samples, so code using one has to bring its own
    // length.
    EXPECT_EQ (view.getNumSamples(), 0u);
    EXPECT_FALSE (view.ownsStorage());

    // A const view still hands out write pointers: the constness covers the view, not the samples
    // it refers to.
    view.getWritePointer (0)[3] = T (7);
    EXPECT_EQ (stereo.getReadPointer (1)[3], T (7));
    EXPECT_EQ (stereo.getReadPointer (0)[3], T (0));

    // a copy into the view lands in the source's channel 1
    KYRAudioBuffer<T> ones (1, 10);
    for (unsigned i = 0; i < 10; ++i)
        ones.getWritePointer (0)[i] = T (1);
    KYRAudioBuffer<T> writable (stereo, { 1, 2 });
    // The copy goes by the count passed in, which is why it works although the view reports 0
    // samples.
    writable.copyFrom (ones, 10);
    for (unsigned i = 0; i < 10; ++i)
    {
        EXPECT_EQ (stereo.getReadPointer (1)[i], T (1));
        EXPECT_EQ (stereo.getReadPointer (0)[i], T (0));
    }
}

TYPED_TEST (KYRAudioBufferTyped, AssignmentKeepsViewsAndDeepCopiesOwners)
{
    using T = TypeParam;
    KYRAudioBuffer<T> source (3, 21);
    fillPattern (source, 21, T (2));

    // a view assigned over an owning buffer makes it a view on the same memory
    KYRAudioBuffer<T> target (2, 5);
    // The temporary view ends with this statement, but target stays usable because the memory
    // belongs to source. Channel 0 of target is now channel 1 of source.
    target = KYRAudioBuffer<T> (source, { 1, 3 });
    EXPECT_FALSE (target.ownsStorage());
    ASSERT_EQ (target.getNumChannels(), 2u);
    EXPECT_EQ (target.getReadPointer (0), source.getReadPointer (1));
    EXPECT_EQ (target.getReadPointer (1), source.getReadPointer (2));

    // an owning buffer assigned gives an independent copy that points into its own storage
    KYRAudioBuffer<T> copy (1, 4);
    copy = source;
    ASSERT_TRUE (copy.ownsStorage());
    ASSERT_EQ (copy.getNumChannels(), 3u);
    EXPECT_EQ (copy.getNumSamples(), 21u);
    EXPECT_EQ (copy.getStride(), source.getStride());
    for (unsigned c = 0; c < 3; ++c)
    {
        EXPECT_NE (copy.getReadPointer (c), source.getReadPointer (c));
        // Copying the pointer list as it stands would leave the copy aimed at source, so the
        // pointers have to be rebuilt on the new storage.
        EXPECT_EQ (copy.getReadPointer (c), copy.getReadPointer (0) + c * copy.getStride());
        for (unsigned i = 0; i < 21; ++i)
            ASSERT_EQ (copy.getReadPointer (c)[i], source.getReadPointer (c)[i]);
    }
    // Writing to the source after the copy proves the independence that equal samples alone can't
    // show.
    source.getWritePointer (2)[0] = T (-5);
    EXPECT_NE (copy.getReadPointer (2)[0], T (-5));

    // and a copy-constructed buffer is just as independent
    const KYRAudioBuffer<T> constructed (copy);
    EXPECT_NE (constructed.getReadPointer (0), copy.getReadPointer (0));
    EXPECT_EQ (constructed.getReadPointer (2)[20], copy.getReadPointer (2)[20]);
}

// Moving hands the storage over: same channel pointers and samples, nothing allocated, the source
// left empty, the target's old storage released; a moved view still writes into its source.
TYPED_TEST (KYRAudioBufferTyped, MovesTakeTheStorageWithoutCopying)
{
    using T = TypeParam;
    // std::vector moves its elements when it grows only if the move can't throw; for a copyable
    // type it would otherwise copy them, and the pointer check at the end of this test would fail.
    static_assert (std::is_nothrow_move_constructible_v<KYRAudioBuffer<T>>);
    static_assert (std::is_nothrow_move_assignable_v<KYRAudioBuffer<T>>);

    KYRAudioBuffer<T> source (3, 37);
    fillPattern (source, 37, T (4));
    // Taken before the move, because the source has no channels left afterwards.
    const T* const channel2 = source.getReadPointer (2);
    const unsigned stride = source.getStride();

    const std::int64_t allocationsBefore = AllocationCounter::newCalls();
    KYRAudioBuffer<T> moved (std::move (source));
    EXPECT_EQ (AllocationCounter::newCalls(), allocationsBefore);
    ASSERT_EQ (moved.getNumChannels(), 3u);
    EXPECT_EQ (moved.getNumSamples(), 37u);
    EXPECT_EQ (moved.getStride(), stride);
    EXPECT_TRUE (moved.ownsStorage());
    EXPECT_EQ (moved.getReadPointer (2), channel2);
    // Channel 1, sample 36 was filled as 4 + 1036 = 1040.
    EXPECT_EQ (moved.getReadPointer (1)[36], T (4) + T (1036));
    EXPECT_EQ (source.getNumChannels(), 0u);
    EXPECT_EQ (source.getNumSamples(), 0u);
    EXPECT_FALSE (source.ownsStorage());

    // move assignment over an owning buffer: nothing new is allocated and its channel pointer list
    // is freed (its aligned sample block is freed too, which the counter does not track: the
    // sanitizer build's leak check covers it)
    KYRAudioBuffer<T> target (2, 500);
    const std::int64_t liveBefore = AllocationCounter::liveAllocations();
    const std::int64_t callsBefore = AllocationCounter::newCalls();
    target = std::move (moved);
    EXPECT_EQ (AllocationCounter::newCalls(), callsBefore);
    // One live allocation fewer is the old pointer list of target; the list of moved changes hands
    // and stays alive.
    EXPECT_EQ (AllocationCounter::liveAllocations(), liveBefore - 1);
    ASSERT_EQ (target.getNumChannels(), 3u);
    EXPECT_EQ (target.getReadPointer (2), channel2);
    EXPECT_EQ (target.getReadPointer (0)[0], T (4));
    EXPECT_EQ (moved.getNumChannels(), 0u);
    EXPECT_FALSE (moved.ownsStorage());

    // a moved view keeps borrowing the same channels
    KYRAudioBuffer<T> view (target, { 1, 3 });
    KYRAudioBuffer<T> movedView (std::move (view));
    EXPECT_FALSE (movedView.ownsStorage());
    ASSERT_EQ (movedView.getNumChannels(), 2u);
    // The view starts at channel 1, so its channel 1 is channel 2 of target.
    movedView.getWritePointer (1)[5] = T (-3);
    EXPECT_EQ (target.getReadPointer (2)[5], T (-3));

    // a container of buffers grows by moving them: the channel pointers survive
    std::vector<KYRAudioBuffer<T>> buffers;
    buffers.emplace_back (1, 8);
    const T* const first = buffers.front().getReadPointer (0);
    // Nothing is reserved, so adding eight more buffers makes the vector relocate its elements. An
    // unchanged pointer shows that the first buffer was moved, not copied.
    for (int k = 0; k < 8; ++k)
        buffers.emplace_back (1, 8);
    EXPECT_EQ (buffers.front().getReadPointer (0), first);
}
