#pragma once
// QMXWakeThread: a worker thread that runs one fixed job each time it is woken. Waking never blocks,
// never allocates and never takes a lock (an atomic counter with a futex-backed notify), so a real-time
// thread may call it. Wakes that arrive while the job runs fold into one more run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class QMXWakeThread
{
public:
    // Starts the worker; throws std::system_error when the thread cannot be started.
    explicit QMXWakeThread (std::function<void()> job);
    // Lets a running job finish, then ends and joins the worker; a wake not yet served is dropped.
    ~QMXWakeThread();

    QMXWakeThread (const QMXWakeThread&) = delete;
    QMXWakeThread& operator= (const QMXWakeThread&) = delete;

    // Any thread, real-time safe.
    void wake() noexcept;

private:
    void run();

    std::function<void()> mJob;
    std::atomic<std::uint32_t> mWakeCount { 0 };
    std::atomic<bool> mStop { false };
    std::thread mThread;
};
