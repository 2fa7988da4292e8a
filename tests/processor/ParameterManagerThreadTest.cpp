#include "processor/state/QMXParameterManager.h"

#include "tests/processor/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct ChangeCounter : QMXSignals::Trackable
{
    void changed (int index, float) { ++counts[static_cast<std::size_t> (index)]; }
    std::array<int, kNumParameters> counts {};
};

// Automation announced from another thread while the message thread drags: the off-thread announcements
// are ignored and every drag still becomes exactly one undo step.
TEST (ParameterManagerThreads, OffThreadAnnouncementsDuringGestures)
{
    presettest::TestProcessor processor;
    std::int64_t nowMs = 0;
    QMXUndoManager undo ([&nowMs] { return nowMs; });
    QMXParameterManager manager (&processor, &undo);
    ChangeCounter counter;
    manager.onParameterChanged.connect (&counter, &ChangeCounter::changed);

    std::atomic<bool> running { true };
    std::atomic<int> announced { 0 };
    std::thread automation ([&]
                            {
                                for (int i = 0; running.load(); ++i)
                                {
                                    processor[5].setValueNotifyingHost ((i % 100) * 0.01f);
                                    processor[2].setValueNotifyingHost ((i % 7) * 0.1f);
                                    announced.fetch_add (1);
                                }
                            });
    // The drags overlap the automation: it has started before the first and goes on after the last.
    while (announced.load() < 50)
        std::this_thread::yield();
    constexpr int drags = 200;
    for (int i = 0; i < drags; ++i)
    {
        processor[4].beginChangeGesture();
        processor[4].setValueNotifyingHost ((i % 2) == 0 ? 0.75f : 0.25f);
        processor[4].endChangeGesture();
        nowMs += 1000;
    }
    const int atEnd = announced.load();
    while (announced.load() < atEnd + 50)
        std::this_thread::yield();
    running = false;
    automation.join();

    EXPECT_EQ (undo.getSets().size(), static_cast<std::size_t> (drags));
    EXPECT_EQ (counter.counts[5], 0);
    EXPECT_EQ (counter.counts[4], drags);
    EXPECT_FALSE (manager.hasPendingAction());
}
} // namespace
