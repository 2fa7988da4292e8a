#include "vector/KYRSingleFunctionWorkThread.h"

KYRSingleFunctionWorkThread::KYRSingleFunctionWorkThread()
{
    mThread = std::make_unique<std::thread> ([this] { run(); });
}

KYRSingleFunctionWorkThread::~KYRSingleFunctionWorkThread()
{
    // The stop flag lives in the state word the worker waits on, so the wake-up cannot be missed.
    mState.fetch_or (kStop, std::memory_order_acq_rel);
    mState.notify_all();
    mThread->join();
}

bool KYRSingleFunctionWorkThread::claimSlot (bool waitForIdle) noexcept
{
    const uint32_t busy = waitForIdle ? (kSlotMask | kRunning | kStop) : (kSlotMask | kStop);
    uint32_t s = mState.load (std::memory_order_acquire);
    for (;;)
    {
        if ((s & busy) == 0)
        {
            // acquire: the worker's destruction of the previous job happens before we write the slot
            if (mState.compare_exchange_weak (s, s | kSlotFilling, std::memory_order_acquire, std::memory_order_acquire))
                return true;
            continue; // only the running flag or a spurious failure changed: look again
        }
        if (! waitForIdle)
            return false;
        mState.wait (s, std::memory_order_acquire);
        s = mState.load (std::memory_order_acquire);
    }
}

void KYRSingleFunctionWorkThread::publishSlot() noexcept
{
    // filling -> full; the running and stop bits may change meanwhile and are kept
    mState.fetch_xor (kSlotFilling ^ kSlotFull, std::memory_order_release);
    mState.notify_all();
}

void KYRSingleFunctionWorkThread::trigger (Job job)
{
    claimSlot (true);
    mSlot = std::move (job);
    publishSlot();
}

bool KYRSingleFunctionWorkThread::tryTrigger (Job& job) noexcept
{
    if (! claimSlot (false))
        return false;
    mSlot = std::move (job);
    publishSlot();
    return true;
}

void KYRSingleFunctionWorkThread::waitForCompletion()
{
    for (;;)
    {
        const uint32_t s = mState.load (std::memory_order_acquire);
        if ((s & (kSlotMask | kRunning)) == 0)
            return;
        mState.wait (s, std::memory_order_acquire);
    }
}

void KYRSingleFunctionWorkThread::run()
{
    for (;;)
    {
        uint32_t s = mState.load (std::memory_order_acquire);
        if ((s & kStop) != 0)
            break;
        if ((s & kSlotMask) != kSlotFull)
        {
            mState.wait (s, std::memory_order_acquire);
            continue;
        }

        // A full slot is touched by nobody else until we mark it empty.
        Job job = std::move (mSlot);
        mSlot = nullptr;
        bool started = false;
        while ((s & kStop) == 0)
            if (mState.compare_exchange_weak (s, (s & ~kSlotMask) | kRunning, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            {
                started = true;
                break;
            }
        if (! started)
            break; // stop came first: the job never runs, and `job` dies here, on the worker

        job();
        job = nullptr; // the captures die on the worker, before anyone can see the job finished
        mState.fetch_and (~kRunning, std::memory_order_release);
        mState.notify_all();
    }
    mSlot = nullptr;
}
