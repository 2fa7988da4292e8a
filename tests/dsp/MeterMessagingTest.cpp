/*
 * Exercises the meter transport from publish to callback on a single thread, and its ring buffer
 * and key hash on their own. In the transport tests a subscription sets the payload shape, open()
 * lets publishing start, publish calls queue entries in a ring, and dispatch() hands the queued
 * entries to the callbacks. Nothing reaches a callback before dispatch(), so the tests publish
 * first, dispatch, and then inspect what a Recorder copied. The cases also pin down what happens
 * at the edges: full rings, cleared subscriptions, oversized blocks, unknown ids and throwing
 * callbacks.
 */
#include "dsp/MeterMessaging.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using ArrayPayload = MeterMessaging::ArrayPayload;
using AudioPayload = MeterMessaging::AudioPayload;

// What one callback saw, one entry per delivery.
struct Recorder
{
    // Declared explicitly because the two-argument constructor below would otherwise suppress it,
    // and most tests need no name or order log.
    Recorder() = default;
    Recorder (std::string n, std::vector<std::string>* o) : name (std::move (n)), order (o) {}

    std::string name;
    // Not owned and may be null, in which case deliveries are recorded without an order entry.
    // Recorders sharing one vector reveal how their calls interleave.
    std::vector<std::string>* order = nullptr;
    std::vector<std::vector<float>> arrays;

    MeterMessaging::Callback callback()
    {
        // The lambda holds this, so the Recorder must stay alive at the same address for as long
        // as dispatch() can call it.
        return [this] (const MeterData& data) {
            // A reference cast throws std::bad_cast on a payload of another type, so a mismatch
            // can't be recorded as an empty array.
            const auto& payload = dynamic_cast<const ArrayPayload&> (data);
            // Copies the values out, so the checks don't depend on the payload after the callback
            // returns.
            arrays.emplace_back (payload.values.get(), payload.values.get() + payload.count);
            if (order != nullptr)
                order->push_back (name);
        };
    }

    std::vector<float> firstValues() const
    {
        std::vector<float> v;
        // An empty delivery shows up as -1 instead of being skipped, which keeps one result per
        // delivery and avoids reading a[0] of an empty vector.
        for (const auto& a : arrays)
            v.push_back (a.empty() ? -1.0f : a[0]);
        return v;
    }
};

bool publishValue (MeterMessaging& meters, unsigned meterId, float value)
{
    // The two values differ by 0.5, so a test comparing whole arrays also notices a lost or
    // swapped second element: 4.0 travels as {4.0, 4.5}.
    const float values[2] = { value, value + 0.5f };
    return meters.publishValues (meterId, 0, values, 2);
}
} // namespace

TEST (MeterKey, HashIsXorOfFnv1aOfTheFields)
{
    const std::hash<MeterKey> hash;
    // Equal fields give equal field hashes, and XOR cancels them to 0.
    EXPECT_EQ (hash ({ 0, 0 }), 0u);
    EXPECT_EQ (hash ({ 1, 0 }), 0xe00fbc08da564491u);
    EXPECT_EQ (hash ({ 3, 7 }), 0x801550e16f2f0ec4u);
    // XOR ignores order, so swapped ids collide by design. Equality must therefore tell the two
    // keys apart, as the last check here requires.
    EXPECT_EQ (hash ({ 7, 3 }), hash ({ 3, 7 }));
    EXPECT_TRUE ((MeterKey { 3, 7 } == MeterKey { 3, 7 }));
    EXPECT_FALSE ((MeterKey { 3, 7 } == MeterKey { 7, 3 }));
}

TEST (AtomicFIFODataStore, HoldsOneLessThanItsSlotsAndWrapsItsIndexes)
{
    AtomicFIFODataStore<ArrayPayload> ring (4, 1u);
    EXPECT_EQ (ring.capacity, 4u);
    // A requested size of 0 is raised to 2, the smallest ring that can hold an entry when one slot
    // stays free.
    EXPECT_EQ (AtomicFIFODataStore<ArrayPayload> (0, 1u).capacity, 2u);

    // The ring passes a slot to the writer, which fills it in place; the result is false when
    // there is no free slot.
    const auto push = [&] (float v) { return ring.push ([v] (ArrayPayload& p) { p.assign (&v, 1); }); };
    const auto frontValue = [&] { return static_cast<const ArrayPayload*> (ring.front())->values[0]; };
    // Each round pushes and pops three entries in a ring of four slots, so the starting slot
    // shifts by three each time and the indexes wrap at different points.
    for (int round = 0; round < 3; ++round)   // several laps around the slots
    {
        EXPECT_TRUE (ring.isEmpty());
        EXPECT_TRUE (push (1.0f + round));
        EXPECT_TRUE (push (2.0f + round));
        EXPECT_TRUE (push (3.0f + round));
        // The refused push must leave the queue untouched: the size stays 3 and the front is still
        // the oldest value.
        EXPECT_FALSE (push (4.0f));
        EXPECT_EQ (ring.size(), 3u);
        EXPECT_EQ (frontValue(), 1.0f + round);
        ring.pop();
        EXPECT_EQ (ring.size(), 2u);
        EXPECT_EQ (frontValue(), 2.0f + round);
        ring.pop();
        ring.pop();
    }
}

TEST (MeterMessaging, NothingTravelsWithoutSubscriptionOrBeforeOpen)
{
    MeterMessaging meters (14, 46);
    Recorder recorder;

    meters.open();
    EXPECT_FALSE (meters.hasSubscriptions());
    EXPECT_FALSE (publishValue (meters, 8, 1.0f));

    // After this clear, the earlier open() no longer counts: the new subscription refuses data
    // until open() is called again.
    meters.clearSubscriptions();
    meters.subscribeDataArray (8, recorder.callback(), 2);
    EXPECT_TRUE (meters.hasSubscriptions());
    EXPECT_FALSE (publishValue (meters, 8, 2.0f));   // subscribed, still closed
    meters.dispatch();
    EXPECT_TRUE (recorder.arrays.empty());

    meters.open();
    EXPECT_FALSE (publishValue (meters, 9, 3.0f));   // a meter nobody subscribed
    EXPECT_FALSE (meters.publishValues (8, 1, nullptr, 0));   // another sub id of the subscribed meter
    EXPECT_TRUE (publishValue (meters, 8, 4.0f));
    meters.dispatch();
    ASSERT_EQ (recorder.arrays.size(), 1u);
    EXPECT_EQ (recorder.arrays[0], (std::vector<float> { 4.0f, 4.5f }));
}

TEST (MeterMessaging, DeliversInOrderToEveryCallbackInSubscriptionOrder)
{
    MeterMessaging meters (14, 46);
    std::vector<std::string> order;
    Recorder first { "first", &order }, second { "second", &order };
    meters.subscribeDataArray (13, first.callback(), 2);
    meters.subscribeDataArray (13, second.callback(), 2);
    meters.open();

    // Ten entries stay well below the 45 a 46-slot ring can hold, so no overflow thins out the
    // delivery.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (publishValue (meters, 13, float (i)));
    meters.dispatch();

    const std::vector<float> expected { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    EXPECT_EQ (first.firstValues(), expected);
    EXPECT_EQ (second.firstValues(), expected);
    ASSERT_EQ (order.size(), 20u);
    // The pairs show that both callbacks get an entry before the next entry is taken, rather than
    // one callback draining the ring first.
    for (size_t i = 0; i < order.size(); i += 2)
    {
        EXPECT_EQ (order[i], "first");
        EXPECT_EQ (order[i + 1], "second");
    }

    // the ring is left empty: a second dispatch delivers nothing new
    meters.dispatch();
    EXPECT_EQ (first.arrays.size(), 10u);
}

TEST (MeterMessaging, FullRingDropsAndTheNextDispatchDeliversOnlyTheNewestOfEveryRing)
{
    MeterMessaging meters (14, 46);
    Recorder flooded, quiet;
    meters.subscribeDataArray (8, flooded.callback(), 2);
    meters.subscribeDataArray (13, quiet.callback(), 2);
    meters.open();

    int stored = 0;
    // With 46 slots the ring takes values 0 to 44 and refuses 45, so the newest stored value is
    // 44.
    for (int i = 0; i < 46; ++i)
        stored += publishValue (meters, 8, float (i)) ? 1 : 0;
    EXPECT_EQ (stored, 45);
    EXPECT_TRUE (meters.hasOverflow());
    // This ring holds only three entries and never fills, yet the overflow flag covers the whole
    // transport, so it too is reduced to its newest value, 102.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (publishValue (meters, 13, 100.0f + i));

    meters.dispatch();
    EXPECT_EQ (flooded.firstValues(), (std::vector<float> { 44.0f }));
    EXPECT_EQ (quiet.firstValues(), (std::vector<float> { 102.0f }));
    EXPECT_FALSE (meters.hasOverflow());

    // back to normal: everything is delivered again
    ASSERT_TRUE (publishValue (meters, 8, 50.0f));
    ASSERT_TRUE (publishValue (meters, 8, 51.0f));
    meters.dispatch();
    EXPECT_EQ (flooded.firstValues(), (std::vector<float> { 44.0f, 50.0f, 51.0f }));
}

TEST (MeterMessaging, ClearedTransportDeliversNothingAndKeepsQueuedEntries)
{
    MeterMessaging meters (14, 46);
    Recorder before, after;
    meters.subscribeDataArray (8, before.callback(), 2);
    meters.open();
    ASSERT_TRUE (publishValue (meters, 8, 1.0f));
    ASSERT_TRUE (publishValue (meters, 8, 2.0f));

    meters.clearSubscriptions();
    EXPECT_FALSE (meters.hasSubscriptions());
    EXPECT_FALSE (publishValue (meters, 8, 3.0f));
    meters.dispatch();
    EXPECT_TRUE (before.arrays.empty());

    // a subscription of the same shape keeps the ring, so its queued entries are not lost
    meters.subscribeDataArray (8, after.callback(), 2);
    // The refused 3.0 is absent from the later result, while 1.0 and 2.0, queued before the clear,
    // go to the new callback and not to the old one.
    meters.open();
    ASSERT_TRUE (publishValue (meters, 8, 4.0f));
    meters.dispatch();
    EXPECT_EQ (after.firstValues(), (std::vector<float> { 1.0f, 2.0f, 4.0f }));
    EXPECT_TRUE (before.arrays.empty());

    // a different shape gets a fresh ring
    Recorder wider;
    meters.clearSubscriptions();
    // The comma expression discards the call's result and yields true, so the call can sit inside
    // the assertion.
    ASSERT_TRUE ((meters.subscribeDataArray (8, wider.callback(), 3), true));
    meters.open();
    const float three[3] = { 7, 8, 9 };
    // Slots still sized for two values would clamp this to {7, 8}; receiving all three shows the
    // ring was rebuilt.
    ASSERT_TRUE (meters.publishValues (8, 0, three, 3));
    meters.dispatch();
    ASSERT_EQ (wider.arrays.size(), 1u);
    EXPECT_EQ (wider.arrays[0], (std::vector<float> { 7, 8, 9 }));
}

TEST (MeterMessaging, ProducerClampsToThePayloadCapacity)
{
    MeterMessaging meters (14, 46);
    Recorder values;
    std::vector<unsigned> audioSamples;
    std::vector<float> lastSampleSeen;
    meters.subscribeDataArray (13, values.callback(), 4);
    meters.subscribeAudioBuffer (
        0,
        [&] (const MeterData& data) {
            const auto& payload = dynamic_cast<const AudioPayload&> (data);
            audioSamples.push_back (payload.numSamples);
            // Reads channel 1 although the source has only channel 0, so the value is right only
            // if the mono signal was copied to both channels.
            lastSampleSeen.push_back (payload.copy->getReadPointer (1)[payload.numSamples - 1]);
        },
        2, 16);
    meters.open();

    const std::vector<float> many { 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE (meters.publishValues (13, 0, many.data(), 8));

    // a producer block larger than the subscriber's block size, from a mono source: broadcast, clamped
    KYRAudioBuffer<float> mono (1, 64);
    // Each sample equals its index, so the last value seen tells where the block was cut: 15 for
    // 16 samples, 4 for 5.
    for (unsigned i = 0; i < 64; ++i)
        mono.getWritePointer (0)[i] = float (i);
    ASSERT_TRUE (meters.publishAudio (0, 0, mono, 64));
    ASSERT_TRUE (meters.publishAudio (0, 0, mono, 5));

    meters.dispatch();
    ASSERT_EQ (values.arrays.size(), 1u);
    EXPECT_EQ (values.arrays[0], (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (audioSamples, (std::vector<unsigned> { 16, 5 }));
    EXPECT_EQ (lastSampleSeen, (std::vector<float> { 15, 4 }));
}

TEST (MeterMessaging, RejectsMeterIdsOutsideTheTransportAndForeignPayloads)
{
    MeterMessaging meters (10, 46);
    Recorder recorder;
    // Ten meters means ids 0 to 9, so 10 is the first one rejected. Subscribing throws, whereas
    // publishing to such an id just returns false.
    EXPECT_THROW (meters.subscribeDataArray (10, recorder.callback(), 2), std::out_of_range);
    EXPECT_THROW (meters.subscribeAudioBuffer (13, recorder.callback(), 2, 64), std::out_of_range);
    EXPECT_FALSE (meters.hasSubscriptions());

    meters.subscribeDataArray (9, recorder.callback(), 2);
    meters.open();
    EXPECT_FALSE (publishValue (meters, 10, 1.0f));
    // An id this large would turn negative in a 32-bit signed integer, so it checks that the range
    // test also holds for huge values.
    EXPECT_FALSE (publishValue (meters, 4000000000u, 1.0f));
    EXPECT_FALSE (meters.publishValues (9, 20, nullptr, 0));
    // audio into a data-array subscription is refused rather than written into the wrong payload
    KYRAudioBuffer<float> audio (2, 8);
    EXPECT_FALSE (meters.publishAudio (9, 0, audio, 8));
    meters.dispatch();
    EXPECT_TRUE (recorder.arrays.empty());
}

TEST (MeterMessaging, PublishAllocatesNothing)
{
    MeterMessaging meters (14, 46);
    Recorder values;
    unsigned audioEntries = 0;
    meters.subscribeDataArray (8, values.callback(), 2);
    meters.subscribeAudioBuffer (1, [&] (const MeterData&) { ++audioEntries; }, 2, 512);
    meters.open();
    KYRAudioBuffer<float> block (2, 512);
    const float level[2] = { -12.0f, 512.0f };

    // Taken after subscribing, opening and creating the buffer, so allocations made during setup
    // don't count.
    const auto before = AllocationCounter::newCalls();
    // A 46-slot ring fills after 45 entries, so 100 rounds cover both the accepting and the
    // refusing path.
    for (int i = 0; i < 100; ++i)   // fills both rings and then overflows them
    {
        meters.publishValues (8, 0, level, 2);
        meters.publishAudio (1, 0, block, 512);
        meters.hasSubscriptions();
    }
    // Has to come before dispatch(), since the Recorder allocates when it stores a delivery.
    EXPECT_EQ (AllocationCounter::newCalls(), before);

    meters.dispatch();
    // Both rings overflowed, so each delivers just its newest entry.
    EXPECT_EQ (values.arrays.size(), 1u);
    EXPECT_EQ (audioEntries, 1u);
}

TEST (MeterMessaging, AThrowingCallbackIsCountedAndSkippedWhileEveryOtherDisplayKeepsItsData)
{
    MeterMessaging meters (14, 46);
    Recorder input, secondOnCalibration;
    int throwingCalls = 0;
    // meter 8's first display always fails, as a wrong payload cast would
    meters.subscribeDataArray (8, [&] (const MeterData&) {
        ++throwingCalls;
        throw std::bad_cast();
    }, 2);
    // Subscribed after the throwing callback on the same meter, so it receives data only if
    // dispatch() carries on with the same entry after a failure.
    meters.subscribeDataArray (8, secondOnCalibration.callback(), 2);
    meters.subscribeDataArray (0, input.callback(), 2);
    meters.open();

    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE (publishValue (meters, 8, 10.0f + frame));
        ASSERT_TRUE (publishValue (meters, 0, 20.0f + frame));
        EXPECT_NO_THROW (meters.dispatch());
        EXPECT_EQ (input.arrays.size(), size_t (frame + 1)) << "frame " << frame;
        // the failed entry is dropped: one call per pushed entry, never a retry
        EXPECT_EQ (throwingCalls, frame + 1);
        // The failure count accumulates across dispatches and is not reset by a new one.
        EXPECT_EQ (meters.getCallbackFailures(), uint64_t (frame + 1));
    }
    EXPECT_EQ (input.firstValues(), (std::vector<float> { 20.0f, 21.0f, 22.0f }));
    EXPECT_EQ (secondOnCalibration.firstValues(), (std::vector<float> { 10.0f, 11.0f, 12.0f }));

    meters.dispatch();   // nothing queued: nothing is delivered again
    EXPECT_EQ (throwingCalls, 3);
    EXPECT_EQ (secondOnCalibration.arrays.size(), 3u);
}
