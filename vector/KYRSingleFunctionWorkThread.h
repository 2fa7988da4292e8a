#pragma once
// KYRSingleFunctionWorkThread: one background thread running posted jobs one at a time, in the order
// they were handed over. A job runs with no lock held, and it is destroyed (with everything it
// captured) on the worker before the thread reports it finished, so a caller on the audio thread never
// pays for a job's destruction. trigger() waits until the thread is idle; tryTrigger() never waits and
// never locks: it hands the job over, or reports the thread busy and leaves the job with the caller.
//
// All coordination is one atomic state word (hand-over slot, running flag, stop flag) with C++20
// atomic wait/notify, which on Linux is a futex: no mutex that a waiting or running side could hold.
// A job must not trigger, wait on or destroy its own work thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

class KYRSingleFunctionWorkThread
{
public:
    using Job = std::function<void()>;

    // Starts the worker; throws std::system_error if the thread cannot be started.
    KYRSingleFunctionWorkThread();
    // Waits for a running job, then ends the worker. A job handed over but not yet started never runs;
    // it is destroyed on the worker.
    ~KYRSingleFunctionWorkThread();

    KYRSingleFunctionWorkThread (const KYRSingleFunctionWorkThread&) = delete;
    KYRSingleFunctionWorkThread& operator= (const KYRSingleFunctionWorkThread&) = delete;

    // Waits until no job is handed over or running, hands the job over and returns without waiting
    // for it to run.
    void trigger (Job job);

    // Real-time hand-over: when the hand-over slot is free (the thread is idle, or runs a job and has
    // none waiting), moves the job in, wakes the worker and returns true; otherwise returns false at
    // once and leaves `job` untouched, so the caller can offer it again later. Never waits, never
    // locks, never allocates: moving a std::function only moves its pointer. Build the std::function
    // off the audio thread, or pass a small lambda through the overload below.
    bool tryTrigger (Job& job) noexcept;

    // The same for a callable that std::function stores without allocating (trivially copyable, at
    // most two pointers in size: a lambda capturing `this` and one more pointer, say). Checked at
    // compile time; a larger callable must come in as a pre-built Job.
    template <typename Callable>
    bool tryTrigger (Callable callable) noexcept
    {
        static_assert (std::is_trivially_copyable_v<Callable> && sizeof (Callable) <= 2 * sizeof (void*)
                           && alignof (Callable) <= alignof (void*),
                       "tryTrigger: this callable would make std::function allocate; pass a pre-built Job");
        if (! claimSlot (false))
            return false;
        mSlot = Job (callable);
        publishSlot();
        return true;
    }

    // Blocks while a job is handed over or running; returns at once when none is.
    void waitForCompletion();

private:
    // Slot states (bits 0-1), then flags.
    static constexpr uint32_t kSlotEmpty = 0, kSlotFilling = 1, kSlotFull = 2, kSlotMask = 3;
    static constexpr uint32_t kRunning = 4, kStop = 8;

    // Moves the slot from empty to filling. With waitForIdle, waits until nothing is handed over or
    // running; without, gives up at once when the slot is taken.
    bool claimSlot (bool waitForIdle) noexcept;
    void publishSlot() noexcept;
    void run();

    std::unique_ptr<std::thread> mThread;
    Job mSlot; // written only by the caller that claimed the slot, read only by the worker once it is full
    std::atomic<uint32_t> mState { kSlotEmpty };
};
