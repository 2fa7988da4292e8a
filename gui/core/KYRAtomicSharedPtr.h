#pragma once
// KYRAtomicSharedPtr<T>: a shared pointer that one thread publishes while others load it. A load or
// store holds a one-word spin lock for the length of a pointer copy; the reference count changes of
// the old pointer happen outside it. (libstdc++'s atomic<shared_ptr> does the same with a lock bit
// that ThreadSanitizer cannot see; this one is built on plain acquire/release atomics.)

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

template <typename T>
class KYRAtomicSharedPtr
{
public:
    KYRAtomicSharedPtr() = default;
    KYRAtomicSharedPtr (const KYRAtomicSharedPtr&) = delete;
    KYRAtomicSharedPtr& operator= (const KYRAtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const
    {
        lock();
        std::shared_ptr<T> copy = mPointer;
        unlock();
        return copy;
    }

    void store (std::shared_ptr<T> next)
    {
        lock();
        mPointer.swap (next);
        unlock();
        // next now holds the old pointer and releases it here, outside the lock
    }

private:
    void lock() const noexcept
    {
        for (int tries = 0; mBusy.exchange (true, std::memory_order_acquire); ++tries)
            if (tries >= 20)
                std::this_thread::yield();
    }

    void unlock() const noexcept { mBusy.store (false, std::memory_order_release); }

    mutable std::atomic<bool> mBusy { false };
    std::shared_ptr<T> mPointer;
};
