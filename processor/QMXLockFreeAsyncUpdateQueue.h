#pragma once
// QMXLockFreeAsyncUpdateQueue: carries calls from the audio thread to the message thread. The audio
// thread posts into a lock-free call queue and, once per update, wakes a small work thread that asks
// JUCE for an asynchronous update; the message thread then runs every queued call. The audio thread
// never calls into JUCE's message queue, never waits and never allocates.

#include "processor/QMXLockFreeCallQueue.h"
#include "processor/QMXMidiMap.h"
#include "processor/QMXWakeThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

class QMXLockFreeAsyncUpdateQueue : public juce::AsyncUpdater
{
public:
    // Inline room of each call: enough for a whole MIDI map copy and a few pointers.
    static constexpr std::size_t callBytes = sizeof (QMXMidiMap) + 64;
    using CallQueue = QMXLockFreeCallQueue<QMXLockFreeAsyncUpdateQueue, callBytes>;

    // Asks for the message thread's update on the work thread; by default JUCE's triggerAsyncUpdate.
    // Tests pass their own to observe the hand-over alone.
    using UpdateRequest = std::function<void (QMXLockFreeAsyncUpdateQueue&)>;

    explicit QMXLockFreeAsyncUpdateQueue (UpdateRequest requestUpdate = {});
    ~QMXLockFreeAsyncUpdateQueue() override;

    // Audio thread. The call runs later on the message thread with this queue as its argument; it is
    // dropped when the queue is full.
    template <typename F>
    bool post (F&& call) noexcept
    {
        const bool stored = mQueue.post (std::forward<F> (call));
        if (! mUpdatePending.exchange (true, std::memory_order_acq_rel))
            mWorker.wake();
        return stored;
    }

    // Message thread: runs every queued call.
    void handleAsyncUpdate() override;

private:
    CallQueue mQueue;
    std::atomic<bool> mUpdatePending { false };
    UpdateRequest mRequestUpdate;
    // Last member: its thread starts after everything it touches exists and is joined first.
    QMXWakeThread mWorker;
};
