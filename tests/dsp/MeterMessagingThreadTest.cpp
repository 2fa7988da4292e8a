#include "dsp/MeterMessaging.h"
#include "tests/signals/AllocationCounter.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// An audio thread keeps publishing while the render thread dispatches and resubscribes with changing
// payload shapes. Every delivered entry must be whole (one sequence number throughout) and newer than
// the one before, and the sanitizers must see no access to a freed ring.
TEST (MeterMessagingThreads, ResubscribingWhileTheAudioThreadPublishes)
{
    constexpr unsigned arrayMeter = 8, audioMeter = 0, maxBlock = 256;
    MeterMessaging meters (14, 8);

    std::atomic<bool> stop { false };
    std::atomic<long> lastStoredArray { -1 }, lastStoredAudio { -1 }, storedCount { 0 };

    std::thread audioThread ([&] {
        KYRAudioBuffer<float> block (2, maxBlock);
        float values[8];
        for (long seq = 0; ! stop.load (std::memory_order_relaxed); ++seq)
        {
            const auto v = static_cast<float> (seq);
            std::fill_n (values, 8, v);
            if (meters.publishValues (arrayMeter, 0, values, 8))
            {
                lastStoredArray.store (seq, std::memory_order_relaxed);
                storedCount.fetch_add (1, std::memory_order_relaxed);
            }
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (block.getWritePointer (c), maxBlock, v);
            const unsigned n = 1 + static_cast<unsigned> (seq % maxBlock);
            if (meters.publishAudio (audioMeter, 0, block, n))
                lastStoredAudio.store (seq, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    long lastArray = -1, lastAudio = -1, deliveries = 0, brokenEntries = 0, outOfOrder = 0;
    const auto onArray = [&] (const MeterData& data) {
        const auto& p = dynamic_cast<const MeterMessaging::ArrayPayload&> (data);
        ++deliveries;
        if (p.count != p.capacity)
            ++brokenEntries;
        for (unsigned i = 1; i < p.count; ++i)
            if (p.values[i] != p.values[0])
                ++brokenEntries;
        const auto seq = static_cast<long> (p.values[0]);
        if (seq <= lastArray)
            ++outOfOrder;
        lastArray = seq;
    };
    const auto onAudio = [&] (const MeterData& data) {
        const auto& p = dynamic_cast<const MeterMessaging::AudioPayload&> (data);
        ++deliveries;
        if (p.numSamples == 0 || p.numSamples > p.copy->getNumSamples())
        {
            ++brokenEntries;
            return;
        }
        const float first = p.copy->getReadPointer (0)[0];
        for (unsigned c = 0; c < p.copy->getNumChannels(); ++c)
            for (unsigned i = 0; i < p.numSamples; ++i)
                if (p.copy->getReadPointer (c)[i] != first)
                    ++brokenEntries;
        const auto seq = static_cast<long> (first);
        if (seq <= lastAudio)
            ++outOfOrder;
        lastAudio = seq;
    };

    // the sketch host's hand-over, over and over: clear, subscribe, open, draw a few frames
    for (unsigned round = 0; round < 1000; ++round)
    {
        meters.clearSubscriptions();
        const unsigned shape = round % 3;   // every third round keeps the previous round's shapes
        meters.subscribeDataArray (arrayMeter, onArray, shape == 2 ? 5 : 3 + shape);
        meters.subscribeAudioBuffer (audioMeter, onAudio, shape == 2 ? 1 : 1 + shape, shape == 2 ? 64 : 64 * (1 + shape));
        meters.open();
        for (int frame = 0; frame < 3; ++frame)
        {
            meters.dispatch();
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    }

    // settle on one subscription, let some entries arrive, stop the producer and drain
    meters.clearSubscriptions();
    meters.subscribeDataArray (arrayMeter, onArray, 4);
    meters.subscribeAudioBuffer (audioMeter, onAudio, 2, maxBlock);
    meters.open();
    const long storedBefore = storedCount.load();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (20));
    while (storedCount.load() < storedBefore + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop = true;
    audioThread.join();
    meters.dispatch();

    EXPECT_EQ (brokenEntries, 0);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_GT (deliveries, 0);
    // the newest stored entry always arrives, also after an overflow
    ASSERT_GE (storedCount.load(), storedBefore + 3);
    EXPECT_EQ (lastArray, lastStoredArray.load());
    EXPECT_EQ (lastAudio, lastStoredAudio.load());
}

// The same hand-over made deterministic: the producer is held inside its fill while the render side
// ends the subscription and subscribes again with another payload shape, which replaces the ring.
// The replaced ring must stay alive until the producer has left publish, and the render thread's next
// call after that must free it.
TEST (MeterMessagingThreads, ReplacedRingLivesUntilTheProducerLeavesPublish)
{
    constexpr unsigned meter = 8;
    MeterMessaging meters (14, 8);
    meters.subscribeDataArray (meter, [] (const MeterData&) {}, 4);
    meters.open();

    std::mutex mutex;
    std::condition_variable wake;
    bool inside = false, resubscribed = false;
    bool stored = false;
    unsigned writtenToOldRing = 0;

    std::thread audioThread ([&] {
        stored = meters.publish<MeterMessaging::ArrayPayload> (meter, 0, [&] (MeterMessaging::ArrayPayload& p) {
            {
                // the first entry of a fresh ring fills slot 0, the start of the ring's slot storage
                std::lock_guard<std::mutex> lock (mutex);
                AllocationCounter::watchForFree (&p);
                inside = true;
            }
            wake.notify_all();
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [&] { return resubscribed; });
            const float values[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
            writtenToOldRing = p.assign (values, 4);
        });
    });

    {
        std::unique_lock<std::mutex> lock (mutex);
        wake.wait (lock, [&] { return inside; });
    }
    std::vector<unsigned> counts;
    meters.clearSubscriptions();
    meters.subscribeDataArray (meter, [&] (const MeterData& d) {
        counts.push_back (dynamic_cast<const MeterMessaging::ArrayPayload&> (d).count);
    }, 6);
    meters.open();
    meters.dispatch();
    EXPECT_FALSE (AllocationCounter::watchedWasFreed()) << "the ring was freed while the producer was filling it";

    {
        std::lock_guard<std::mutex> lock (mutex);
        resubscribed = true;
    }
    wake.notify_all();
    audioThread.join();
    EXPECT_TRUE (stored);
    EXPECT_EQ (writtenToOldRing, 4u);

    // the entry went into the replaced ring, which the next render-thread call frees unseen
    meters.dispatch();
    EXPECT_TRUE (counts.empty());
    EXPECT_TRUE (AllocationCounter::watchedWasFreed()) << "the replaced ring was never freed";

    const float six[6] = { 1, 2, 3, 4, 5, 6 };
    EXPECT_TRUE (meters.publishValues (meter, 0, six, 6));
    meters.dispatch();
    EXPECT_EQ (counts, std::vector<unsigned> { 6u });
}
