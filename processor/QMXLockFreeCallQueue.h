#pragma once
// QMXLockFreeCallQueue: a bounded single-producer, single-consumer queue of calls that take a T pointer.
// One thread posts, another runs the pending calls in order; neither locks nor allocates. A queue may
// require an active consumer, so that nothing is posted for an editor that is not there.

#include "processor/QMXInlineCall.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

template <typename T, std::size_t CallBytes = 64>
class QMXLockFreeCallQueue
{
public:
    // Slots in the ring; one stays empty to tell full from empty, so at most 99 calls wait.
    static constexpr std::uint32_t capacity = 100;

    explicit QMXLockFreeCallQueue (bool needsConsumer = false) noexcept
        : mNeedsConsumer (needsConsumer), mLastRun (now())
    {
    }

    QMXLockFreeCallQueue (const QMXLockFreeCallQueue&) = delete;
    QMXLockFreeCallQueue& operator= (const QMXLockFreeCallQueue&) = delete;

    // Producer thread. Stores the call unless the queue is full or needs a consumer and has none;
    // returns whether it was stored (a dropped call is otherwise silent).
    template <typename F>
    bool post (F&& call) noexcept
    {
        if (mNeedsConsumer && ! mConsumerActive.load (std::memory_order_acquire))
            return false;

        const auto write = mWriteIndex.load (std::memory_order_relaxed);
        const auto next = advance (write);
        if (next == mReadIndex.load (std::memory_order_acquire))
            return false;

        mSlots[write].emplace (std::forward<F> (call));
        // Published only once the slot is filled: the consumer never sees half a call.
        mWriteIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer thread. Runs every pending call in order with arg, including calls posted while it runs.
    // A call's captures are released right after it ran, on this thread.
    void run (T* arg)
    {
        mLastRun.store (now(), std::memory_order_relaxed);
        mRunCount.fetch_add (1, std::memory_order_acq_rel);
        auto read = mReadIndex.load (std::memory_order_relaxed);
        while (read != mWriteIndex.load (std::memory_order_acquire))
        {
            auto& slot = mSlots[read];
            slot (arg);
            slot.reset();
            read = advance (read);
            mReadIndex.store (read, std::memory_order_release);
        }
    }

    // Consumer thread. Drops every pending call without running it (calls meant for an earlier consumer).
    void discardPending() noexcept
    {
        auto read = mReadIndex.load (std::memory_order_relaxed);
        while (read != mWriteIndex.load (std::memory_order_acquire))
        {
            mSlots[read].reset();
            read = advance (read);
            mReadIndex.store (read, std::memory_order_release);
        }
    }

    // Set by the consumer side: while a consumer-requiring queue has no active consumer, posts are dropped.
    void setConsumerActive (bool active) noexcept { mConsumerActive.store (active, std::memory_order_release); }
    bool isConsumerActive() const noexcept { return mConsumerActive.load (std::memory_order_acquire); }
    bool needsConsumer() const noexcept { return mNeedsConsumer; }

    // Any thread: how many runs have started. A producer that keeps at most one call of a kind waiting
    // posts the next one only once a run has started after its last post (that run takes the call, or
    // the run after it does).
    std::uint64_t runCount() const noexcept { return mRunCount.load (std::memory_order_acquire); }

    // Steady-clock time of the last run, in the clock's ticks.
    std::chrono::steady_clock::time_point lastRun() const noexcept
    {
        return std::chrono::steady_clock::time_point (std::chrono::steady_clock::duration (mLastRun.load (std::memory_order_relaxed)));
    }

private:
    static constexpr std::uint32_t advance (std::uint32_t index) noexcept { return index + 1 == capacity ? 0 : index + 1; }
    static std::chrono::steady_clock::rep now() noexcept { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    // Written only by the consumer.
    std::atomic<std::uint32_t> mReadIndex { 0 };
    // Written only by the producer.
    std::atomic<std::uint32_t> mWriteIndex { 0 };
    std::array<QMXInlineCall<T, CallBytes>, capacity> mSlots;
    const bool mNeedsConsumer;
    std::atomic<bool> mConsumerActive { false };
    std::atomic<std::chrono::steady_clock::rep> mLastRun;
    std::atomic<std::uint64_t> mRunCount { 0 };
};
