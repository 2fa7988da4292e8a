#include "processor/QMXLockFreeAsyncUpdateQueue.h"

QMXLockFreeAsyncUpdateQueue::QMXLockFreeAsyncUpdateQueue (UpdateRequest requestUpdate)
    : mRequestUpdate (requestUpdate ? std::move (requestUpdate)
                                    : UpdateRequest ([] (QMXLockFreeAsyncUpdateQueue& q) { q.triggerAsyncUpdate(); })),
      mWorker ([this] { mRequestUpdate (*this); })
{
}

QMXLockFreeAsyncUpdateQueue::~QMXLockFreeAsyncUpdateQueue()
{
    mUpdatePending.store (false, std::memory_order_release);
    // mWorker is joined before the base class cancels a pending update, so no new one can follow.
}

void QMXLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared first: a post that arrives while the calls run asks for one more update.
    mUpdatePending.store (false, std::memory_order_release);
    mQueue.run (this);
}
