#include "processor/QMXWakeThread.h"

QMXWakeThread::QMXWakeThread (std::function<void()> job) : mJob (std::move (job)), mThread ([this] { run(); }) {}

QMXWakeThread::~QMXWakeThread()
{
    mStop.store (true, std::memory_order_release);
    wake();
    mThread.join();
}

void QMXWakeThread::wake() noexcept
{
    mWakeCount.fetch_add (1, std::memory_order_release);
    mWakeCount.notify_one();
}

void QMXWakeThread::run()
{
    std::uint32_t seen = 0;
    for (;;)
    {
        // wait returns once the counter differs from seen, so a wake between two waits is never lost.
        mWakeCount.wait (seen, std::memory_order_acquire);
        seen = mWakeCount.load (std::memory_order_acquire);
        if (mStop.load (std::memory_order_acquire))
            return;
        mJob();
    }
}
