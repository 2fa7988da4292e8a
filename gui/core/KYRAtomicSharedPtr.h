#pragma once
// KYRAtomicSharedPtr<T>: a shared pointer that one thread publishes while others load it. A load or
// store holds a one-word spin lock for the length of a pointer copy; the reference count changes of
// the old pointer happen outside it. (libstdc++'s atomic<shared_ptr> does the same with a lock bit
// that ThreadSanitizer cannot see; this one is built on plain acquire/release atomics.)

#include "gui/core/KYRSpinLock.h"

#include <memory>
#include <mutex>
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
        const std::lock_guard<KYRSpinLock> guard (mLock);
        return mPointer;
    }

    void store (std::shared_ptr<T> next)
    {
        {
            const std::lock_guard<KYRSpinLock> guard (mLock);
            mPointer.swap (next);
        }
        // next now holds the old pointer and releases it here, outside the lock
    }

private:
    mutable KYRSpinLock mLock;
    std::shared_ptr<T> mPointer;
};
