#pragma once
// KYRSharedHolder<T>: the process-wide instance of a shared object that lives only while someone holds
// it. The holder keeps a weak pointer under a one-word spin lock (20 busy tries, then a yield), so
// concurrent first requests build one instance, and a request after the last owner let go builds anew.

#include "gui/core/KYRSpinLock.h"

#include <memory>
#include <mutex>

template <typename T>
class KYRSharedHolder
{
public:
    // The live instance, or a new one from make() (called under the lock, so it runs once per instance).
    template <typename Make>
    std::shared_ptr<T> get (Make&& make)
    {
        const std::lock_guard<KYRSpinLock> guard (mLock);
        if (auto live = mInstance.lock())
            return live;
        std::shared_ptr<T> created = make();
        mInstance = created;
        return created;
    }

private:
    KYRSpinLock mLock;
    std::weak_ptr<T> mInstance;
};
