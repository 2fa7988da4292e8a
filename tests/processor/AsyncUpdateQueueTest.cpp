#include "processor/QMXLockFreeAsyncUpdateQueue.h"

#include "tests/signals/AllocationCounter.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); the test pumps it by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct CountingQueue : QMXLockFreeAsyncUpdateQueue
{
    using QMXLockFreeAsyncUpdateQueue::QMXLockFreeAsyncUpdateQueue;

    void handleAsyncUpdate() override
    {
        ++updates;
        QMXLockFreeAsyncUpdateQueue::handleAsyncUpdate();
    }

    int updates = 0;
    std::vector<int> ran;
};

// Dispatches JUCE messages on this thread until done() holds or a generous time (by default, times the
// time factor) has passed.
template <typename Done>
bool pumpUntil (Done done, std::chrono::milliseconds limit = testsupport::scaled (std::chrono::milliseconds (5000)))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

TEST (AsyncUpdateQueue, ManyPostsGiveOneUpdateOnTheMessageThread)
{
    juce::MessageManager::getInstance();
    {
        CountingQueue queue;
        for (int i = 0; i < 50; ++i)
            queue.post ([i] (QMXLockFreeAsyncUpdateQueue* q) { static_cast<CountingQueue*> (q)->ran.push_back (i); });

        ASSERT_TRUE (pumpUntil ([&] { return queue.ran.size() == 50; }));
        // Give a second, unwanted update every chance to arrive.
        pumpUntil ([] { return false; }, std::chrono::milliseconds (100));
        EXPECT_EQ (queue.updates, 1);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ (queue.ran[static_cast<size_t> (i)], i);

        // The next post after a completed update asks for a new one.
        queue.post ([] (QMXLockFreeAsyncUpdateQueue* q) { static_cast<CountingQueue*> (q)->ran.push_back (-1); });
        ASSERT_TRUE (pumpUntil ([&] { return queue.ran.size() == 51; }));
        EXPECT_EQ (queue.updates, 2);
    }
    juce::MessageManager::deleteInstance();
}

TEST (AsyncUpdateQueue, PostAllocatesNothing)
{
    std::atomic<int> requests { 0 };
    QMXLockFreeAsyncUpdateQueue queue ([&requests] (QMXLockFreeAsyncUpdateQueue&) { ++requests; });
    QMXMidiMap map;
    map.set (QMXMidiMessageType::controller, 7, 13);
    int sink = 0;

    const auto before = AllocationCounter::newCalls();
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 40; ++i)
            queue.post ([map, &sink] (QMXLockFreeAsyncUpdateQueue*) { sink += map.find (QMXMidiMessageType::controller, 7); });
        const auto afterPosts = AllocationCounter::newCalls();
        EXPECT_EQ (afterPosts, before) << "round " << round;
        // Each round's first post must have woken the worker.
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (5));
        while (requests.load() < round + 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_EQ (requests.load(), round + 1);
        // Stands in for the message thread, so the next round has to wake the worker again.
        queue.handleAsyncUpdate();
    }
    EXPECT_EQ (sink, 3 * 40 * 13);
}

// Until the message thread has run the update, further posts must not wake the work thread again: one
// request per update, however many posts and however long apart.
TEST (AsyncUpdateQueue, PostsWakeTheWorkThreadOncePerUpdate)
{
    std::atomic<int> requests { 0 };
    QMXLockFreeAsyncUpdateQueue queue ([&requests] (QMXLockFreeAsyncUpdateQueue&) { ++requests; });
    const auto waitForRequests = [&requests] (int n) {
        const auto end = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (5));
        while (requests.load() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    };

    for (int round = 1; round <= 2; ++round)
    {
        queue.post ([] (QMXLockFreeAsyncUpdateQueue*) {});
        waitForRequests (round);
        for (int i = 0; i < 10; ++i)
        {
            queue.post ([] (QMXLockFreeAsyncUpdateQueue*) {});
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        EXPECT_EQ (requests.load(), round);
        queue.handleAsyncUpdate();
    }
}
