#include "processor/QMXLockFreeAsyncUpdateQueue.h"
#include "processor/QMXLockFreeCallQueue.h"
#include "processor/QMXTripleBuffer.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

TEST (CallQueueThreads, ProducerAndConsumerKeepCallOrder)
{
    struct Sink
    {
        std::int64_t expected = 0;
        std::int64_t outOfOrder = 0;
    };
    constexpr std::int64_t total = 100000;
    QMXLockFreeCallQueue<Sink> queue;

    std::thread producer ([&] {
        for (std::int64_t i = 0; i < total;)
            if (queue.post ([i] (Sink* s) {
                    s->outOfOrder += i == s->expected ? 0 : 1;
                    s->expected = i + 1;
                }))
                ++i;
    });

    Sink sink;
    const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (60));
    while (sink.expected < total && std::chrono::steady_clock::now() < end)
        queue.run (&sink);
    producer.join();
    queue.run (&sink);

    EXPECT_EQ (sink.expected, total);
    EXPECT_EQ (sink.outOfOrder, 0);
}

// The writer publishes rising numbers two at a time, as prepare and an HQ swap do; a busy reader must
// never see a value go backwards or read a slot that was never written (0).
TEST (TripleBufferThreads, BusyReaderNeverSeesOldOrUnwrittenValues)
{
    QMXTripleBuffer<std::int64_t> buffer;
    std::atomic<bool> stop { false };
    constexpr std::int64_t pairs = 2'000'000;

    std::thread writer ([&] {
        for (std::int64_t v = 1; v <= 2 * pairs; v += 2)
        {
            buffer.write (v);
            buffer.write (v + 1);
        }
        stop.store (true);
    });

    std::int64_t last = 0, backwards = 0, unwritten = 0, reads = 0;
    for (;;)
    {
        const bool finished = stop.load();
        if (const auto* value = buffer.read())
        {
            unwritten += *value == 0 ? 1 : 0;
            backwards += *value < last ? 1 : 0;
            last = *value;
        }
        ++reads;
        if (finished)
            break;
    }
    writer.join();

    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (unwritten, 0);
    ASSERT_NE (buffer.read(), nullptr);
    EXPECT_EQ (*buffer.read(), 2 * pairs);
    EXPECT_GT (reads, 1);
}

// The message thread is stuck (the update request never returns) while the audio thread keeps posting
// over several updates: every post must still return at once.
TEST (AsyncUpdateQueueThreads, PostNeverWaitsForTheWorkThread)
{
    std::atomic<bool> release { false };
    std::atomic<int> requests { 0 };
    QMXLockFreeAsyncUpdateQueue queue ([&] (QMXLockFreeAsyncUpdateQueue&) {
        ++requests;
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    std::atomic<int> ran { 0 };

    auto poster = std::async (std::launch::async, [&] {
        for (int round = 0; round < 5; ++round)
        {
            for (int i = 0; i < 20; ++i)
                queue.post ([&ran] (QMXLockFreeAsyncUpdateQueue*) { ++ran; });
            // Consumes the calls as the message thread would, so the next round asks for a new update
            // while the work thread is still busy with the first.
            queue.handleAsyncUpdate();
        }
    });
    const bool returned = poster.wait_for (testsupport::scaled (std::chrono::seconds (10))) == std::future_status::ready;
    release.store (true);
    poster.wait();
    const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (5));
    while (requests.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();

    EXPECT_TRUE (returned);
    EXPECT_EQ (ran.load(), 100);
    EXPECT_GE (requests.load(), 1);
}
