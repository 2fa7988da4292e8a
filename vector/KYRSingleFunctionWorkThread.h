#pragma once
// KYRSingleFunctionWorkThread: one background thread running one posted job at a time. Posting waits
// until the previous job has finished, so jobs run strictly in the order they were handed over.
// The mutex is held while a job runs: a job must not trigger, wait on or destroy its own work thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class KYRSingleFunctionWorkThread
{
public:
    // Starts the worker; throws std::system_error if the thread cannot be started.
    KYRSingleFunctionWorkThread();
    // Waits for a running job, then ends the worker. A job handed over but not yet started is dropped.
    ~KYRSingleFunctionWorkThread();

    KYRSingleFunctionWorkThread (const KYRSingleFunctionWorkThread&) = delete;
    KYRSingleFunctionWorkThread& operator= (const KYRSingleFunctionWorkThread&) = delete;

    // Waits until no job is pending, hands the job over and returns without waiting for it to run.
    void trigger (std::function<void()> job);
    // Blocks while a job is pending; returns at once when none is.
    void waitForCompletion();

private:
    void run();

    std::unique_ptr<std::thread> mThread;
    std::function<void()> mJob;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mStop { false };
    std::atomic<bool> mPending { false };
};
