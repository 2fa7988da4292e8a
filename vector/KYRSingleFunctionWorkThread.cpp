#include "vector/KYRSingleFunctionWorkThread.h"

KYRSingleFunctionWorkThread::KYRSingleFunctionWorkThread()
    : mJob ([] {})
{
    mThread = std::make_unique<std::thread> ([this] { run(); });
}

KYRSingleFunctionWorkThread::~KYRSingleFunctionWorkThread()
{
    {
        // Taking the mutex waits for a running job; setting stop under it means the worker cannot
        // miss the wake-up between its test and its wait.
        std::lock_guard<std::mutex> lock (mMutex);
        mStop = true;
    }
    mCondition.notify_all();
    mThread->join();
}

void KYRSingleFunctionWorkThread::trigger (std::function<void()> job)
{
    {
        // Waiting and storing happen in one hold of the mutex, so two callers racing here cannot
        // both see "idle" and overwrite each other's job.
        std::unique_lock<std::mutex> lock (mMutex);
        mCondition.wait (lock, [this] { return ! mPending; });
        mJob = std::move (job);
        mPending = true;
    }
    mCondition.notify_all();
}

void KYRSingleFunctionWorkThread::waitForCompletion()
{
    std::unique_lock<std::mutex> lock (mMutex);
    mCondition.wait (lock, [this] { return ! mPending; });
}

void KYRSingleFunctionWorkThread::run()
{
    for (;;)
    {
        if (mStop)
            return;

        std::unique_lock<std::mutex> lock (mMutex);
        mCondition.wait (lock, [this] { return mPending || mStop; });
        if (! mStop)
            mJob();
        mPending = false;
        lock.unlock();
        // Callers waiting for completion and the worker share this condition variable.
        mCondition.notify_all();
    }
}
