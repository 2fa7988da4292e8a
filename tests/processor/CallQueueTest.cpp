/*
 * Exercises two hand-over structures on a single thread: a bounded queue of callables that run
 * later on a target object, and a triple buffer that gives its reader the newest value written.
 * The queue tests post lambdas that append numbers to a Log, run the queue and compare the list,
 * which shows order, drops and repeats at once.
 */
#include "processor/QMXLockFreeCallQueue.h"
#include "processor/QMXTripleBuffer.h"
#include "processor/QMXAudioParamsForUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct Log
{
    std::vector<int> calls;
};
} // namespace

TEST (CallQueue, HoldsNinetyNineCallsAndDropsTheHundredth)
{
    QMXLockFreeCallQueue<Log> queue;
    int accepted = 0;
    // Nothing runs during this loop, so the last post finds the queue full and returns false. The
    // logged values 0 to 98 show that the newest call is refused and no older one is overwritten.
    for (int i = 0; i < 100; ++i)
        accepted += queue.post ([i] (Log* log) { log->calls.push_back (i); }) ? 1 : 0;

    Log log;
    queue.run (&log);
    EXPECT_EQ (accepted, 99);
    ASSERT_EQ (log.calls.size(), 99u);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ (log.calls[static_cast<size_t> (i)], i);

    // After a run the ring is free again, across the wrap.
    for (int round = 0; round < 3; ++round)
    {
        log.calls.clear();
        for (int i = 0; i < 70; ++i)
            EXPECT_TRUE (queue.post ([i] (Log* l) { l->calls.push_back (i); }));
        queue.run (&log);
        EXPECT_EQ (log.calls.size(), 70u);
    }
}

TEST (CallQueue, ConsumerRequiredQueueDropsPostsWhileNoConsumerIsActive)
{
    QMXLockFreeCallQueue<Log> queue (true);
    Log log;
    EXPECT_FALSE (queue.post ([] (Log* l) { l->calls.push_back (1); }));
    queue.setConsumerActive (true);
    EXPECT_TRUE (queue.post ([] (Log* l) { l->calls.push_back (2); }));
    queue.setConsumerActive (false);
    EXPECT_FALSE (queue.post ([] (Log* l) { l->calls.push_back (3); }));
    // The call accepted while the consumer was active still runs after it went inactive: the flag
    // gates posting, not running.
    queue.run (&log);
    EXPECT_EQ (log.calls, std::vector<int> { 2 });

    QMXLockFreeCallQueue<Log> open;
    EXPECT_TRUE (open.post ([] (Log*) {}));
}

TEST (CallQueue, CallPostedWhileRunningRunsInTheSamePass)
{
    QMXLockFreeCallQueue<Log> queue;
    Log log;
    queue.post ([&queue] (Log* l) {
        l->calls.push_back (1);
        queue.post ([] (Log* inner) { inner->calls.push_back (2); });
    });
    // The first call posts the second from inside run. The later run adds nothing, so neither call
    // is executed twice.
    queue.run (&log);
    EXPECT_EQ (log.calls, (std::vector<int> { 1, 2 }));
    queue.run (&log);
    EXPECT_EQ (log.calls.size(), 2u);
}

TEST (CallQueue, CapturesAreReleasedOnceTheCallRan)
{
    QMXLockFreeCallQueue<Log> queue;
    auto token = std::make_shared<int> (5);
    std::weak_ptr<int> watch = token;
    // The token is moved, so the queued call is its only owner; a copy left here would keep the
    // weak pointer from expiring.
    queue.post ([t = std::move (token)] (Log* l) { l->calls.push_back (*t); });
    EXPECT_FALSE (watch.expired());
    Log log;
    queue.run (&log);
    EXPECT_EQ (log.calls, std::vector<int> { 5 });
    EXPECT_TRUE (watch.expired());

    // Calls still waiting when the queue dies release their captures too.
    auto pending = std::make_shared<int> (1);
    watch = pending;
    {
        QMXLockFreeCallQueue<Log> q;
        q.post ([p = std::move (pending)] (Log*) {});
    }
    EXPECT_TRUE (watch.expired());
}

TEST (TripleBuffer, NeverWrittenReadsEmptyAndTheNewestWriteWins)
{
    QMXTripleBuffer<int> buffer;
    EXPECT_EQ (buffer.read(), nullptr);
    // The second read shows that an empty read does not make a slot look filled.
    EXPECT_EQ (buffer.read(), nullptr);

    buffer.write (1);
    buffer.write (2);
    const int* first = buffer.read();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (*first, 2);
    // No new write: the same slot again.
    EXPECT_EQ (buffer.read(), first);

    for (int v = 3; v < 10; ++v)
    {
        buffer.write (v);
        ASSERT_NE (buffer.read(), nullptr);
        // Reads again without a new write, so the value must survive being read once.
        EXPECT_EQ (*buffer.read(), v);
    }
}

TEST (TripleBuffer, CarriesTheAudioParametersWithTheirMeterReference)
{
    QMXTripleBuffer<QMXAudioParamsForUI> buffer;
    auto meters = std::make_shared<MeterMessaging> (2, 4);
    QMXAudioParamsForUI params;
    params.dspBlockSize = 1024;
    params.hostBlockSize = 512;
    params.dspSampleRate = 96000.0;
    params.hostSampleRate = 48000.0;
    params.inputLayoutCode = 1;
    params.meterMessaging = meters;
    buffer.write (params);

    const auto* read = buffer.read();
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->dspBlockSize, 1024);
    EXPECT_EQ (read->hostSampleRate, 48000.0);
    EXPECT_EQ (read->inputLayoutCode, 1);
    // Not set above, so this is the struct's default carried through the buffer.
    EXPECT_EQ (read->outputLayoutCode, -1);
    // The pointer from lock() is a temporary that ends with this statement, so it does not keep
    // the meters alive past the reset below.
    EXPECT_EQ (read->meterMessaging.lock(), meters);
    // The reference is weak: the buffer keeps no graph alive.
    meters.reset();
    EXPECT_TRUE (read->meterMessaging.expired());
}
