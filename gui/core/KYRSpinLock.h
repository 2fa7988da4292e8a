#pragma once
// KYRSpinLock: a one-word lock for sections of a few instructions: 20 busy tries, then a yield
// between tries. Usable with std::lock_guard.

#include <atomic>
#include <thread>

class KYRSpinLock
{
public:
    void lock() noexcept
    {
        for (int tries = 0; mBusy.exchange (1, std::memory_order_acquire) != 0; ++tries)
            if (tries >= 20)
                std::this_thread::yield();
    }

    void unlock() noexcept { mBusy.store (0, std::memory_order_release); }

private:
    std::atomic<int> mBusy { 0 };
};
