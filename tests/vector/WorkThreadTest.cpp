#include "vector/KYRSingleFunctionWorkThread.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// A job that blocks until the test opens the gate.
struct Gate
{
    std::promise<void> open;
    std::shared_future<void> opened { open.get_future().share() };
    std::promise<void> started;
};

// Records the thread its last copy dies on.
struct DeathWitness
{
    std::atomic<std::thread::id>* diedOn;
    ~DeathWitness() { diedOn->store (std::this_thread::get_id()); }
};

// Runs f on another thread and reports whether it finished within the limit (a call that blocks fails
// the test instead of hanging it; the thread is then left to finish when the test releases it).
template <typename F>
bool returnsWithin (std::chrono::milliseconds limit, F f, std::thread& runner)
{
    std::promise<void> finished;
    auto done = finished.get_future();
    runner = std::thread ([f, p = std::move (finished)]() mutable {
        f();
        p.set_value();
    });
    return done.wait_for (limit) == std::future_status::ready;
}
} // namespace
TEST (KYRSingleFunctionWorkThread, IdleTriggerRunsTheJobAndWaitReturns)
{
    KYRSingleFunctionWorkThread worker;
    worker.waitForCompletion(); // idle: returns at once

    std::atomic<std::thread::id> ranOn {};
    worker.trigger ([&] { ranOn = std::this_thread::get_id(); });
    worker.waitForCompletion();
    EXPECT_NE (ranOn.load(), std::thread::id {});
    EXPECT_NE (ranOn.load(), std::this_thread::get_id());
}

TEST (KYRSingleFunctionWorkThread, SecondTriggerReturnsOnlyAfterTheFirstJobFinished)
{
    KYRSingleFunctionWorkThread worker;
    Gate gate;
    std::vector<int> order; // touched only by jobs, which never overlap
    std::atomic<bool> firstFinished { false };

    worker.trigger ([&] {
        gate.started.set_value();
        gate.opened.wait();
        order.push_back (1);
        firstFinished = true;
    });
    gate.started.get_future().wait();

    std::atomic<bool> secondReturned { false };
    bool firstFinishedWhenSecondReturned = false;
    std::thread caller ([&] {
        worker.trigger ([&] { order.push_back (2); });
        firstFinishedWhenSecondReturned = firstFinished;
        secondReturned = true;
    });

    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (secondReturned.load());
    gate.open.set_value();
    caller.join();
    EXPECT_TRUE (firstFinishedWhenSecondReturned);

    worker.waitForCompletion();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST (KYRSingleFunctionWorkThread, ConcurrentCallersLoseNoJobAndJobsNeverOverlap)
{
    KYRSingleFunctionWorkThread worker;
    constexpr int callers = 4, jobsPerCaller = 200;
    std::atomic<int> running { 0 }, overlaps { 0 }, done { 0 };
    std::vector<int> lastSeen (callers, -1);
    std::atomic<int> outOfOrder { 0 };

    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back ([&, c] {
            for (int j = 0; j < jobsPerCaller; ++j)
                worker.trigger ([&, c, j] {
                    if (running.fetch_add (1) != 0)
                        ++overlaps;
                    if (lastSeen[c] != j - 1) // each caller's jobs run in its order
                        ++outOfOrder;
                    lastSeen[c] = j;
                    ++done;
                    running.fetch_sub (1);
                });
        });
    for (auto& t : threads)
        t.join();
    worker.waitForCompletion();

    EXPECT_EQ (done.load(), callers * jobsPerCaller);
    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (outOfOrder.load(), 0);
}

TEST (KYRSingleFunctionWorkThread, DestructionWaitsForTheRunningJob)
{
    auto worker = std::make_unique<KYRSingleFunctionWorkThread>();
    Gate gate;
    std::atomic<bool> jobFinished { false };
    worker->trigger ([&] {
        gate.started.set_value();
        gate.opened.wait();
        std::this_thread::sleep_for (10ms);
        jobFinished = true;
    });
    gate.started.get_future().wait();

    std::atomic<bool> destroyed { false };
    bool jobFinishedAtDestruction = false;
    std::thread destroyer ([&] {
        worker.reset();
        jobFinishedAtDestruction = jobFinished;
        destroyed = true;
    });

    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (destroyed.load());
    gate.open.set_value();
    destroyer.join();
    EXPECT_TRUE (jobFinishedAtDestruction);
}

TEST (KYRSingleFunctionWorkThread, CapturesAreDestroyedOnTheWorkerBeforeCompletionIsReported)
{
    KYRSingleFunctionWorkThread worker;
    std::atomic<std::thread::id> diedOn {}, ranOn {};
    {
        auto witness = std::make_shared<DeathWitness> (DeathWitness { &diedOn });
        worker.trigger ([witness, &ranOn] { ranOn = std::this_thread::get_id(); });
    } // the job now holds the only reference
    worker.waitForCompletion();

    // completion is reported only after the job died, and it died where it ran
    EXPECT_NE (diedOn.load(), std::thread::id {});
    EXPECT_EQ (diedOn.load(), ranOn.load());
    EXPECT_NE (diedOn.load(), std::this_thread::get_id());

    // the same for a job handed over without waiting
    diedOn = std::thread::id {};
    KYRSingleFunctionWorkThread::Job job = [witness = std::make_shared<DeathWitness> (DeathWitness { &diedOn })] {};
    ASSERT_TRUE (worker.tryTrigger (job));
    worker.waitForCompletion();
    EXPECT_EQ (diedOn.load(), ranOn.load());
}

TEST (KYRSingleFunctionWorkThread, TryTriggerNeverWaitsForARunningJob)
{
    KYRSingleFunctionWorkThread worker;
    Gate gate;
    worker.trigger ([&] {
        gate.started.set_value();
        gate.opened.wait();
    });
    gate.started.get_future().wait();

    // While the first job runs, one job may wait in the hand-over slot; the next offer is refused at once
    // and stays with the caller.
    std::atomic<int> ran { 0 };
    bool secondTaken = false, thirdTaken = true;
    KYRSingleFunctionWorkThread::Job third = [&] { ran += 10; };
    std::thread runner;
    const bool quick = returnsWithin (testsupport::scaled (2s), [&] {
        secondTaken = worker.tryTrigger ([&ran] { ran += 1; });
        thirdTaken = worker.tryTrigger (third);
    }, runner);
    EXPECT_TRUE (quick);
    gate.open.set_value();
    runner.join();

    EXPECT_TRUE (secondTaken);
    EXPECT_FALSE (thirdTaken);
    EXPECT_TRUE (static_cast<bool> (third)); // refused: still the caller's
    worker.waitForCompletion();
    EXPECT_EQ (ran.load(), 1);

    ASSERT_TRUE (worker.tryTrigger (third)); // idle again: taken
    worker.waitForCompletion();
    EXPECT_EQ (ran.load(), 11);
}

TEST (KYRSingleFunctionWorkThread, JobHandedOverButNotStartedWhenStopIsSetNeverRuns)
{
    auto worker = std::make_unique<KYRSingleFunctionWorkThread>();
    Gate gate;
    std::atomic<std::thread::id> workerId {};
    worker->trigger ([&] {
        workerId = std::this_thread::get_id();
        gate.started.set_value();
        gate.opened.wait();
    });
    gate.started.get_future().wait();

    std::atomic<bool> waitingJobRan { false };
    std::atomic<std::thread::id> diedOn {};
    KYRSingleFunctionWorkThread::Job waiting = [&waitingJobRan, w = std::make_shared<DeathWitness> (DeathWitness { &diedOn })] {
        waitingJobRan = true;
    };
    ASSERT_TRUE (worker->tryTrigger (waiting));

    // the destructor sets stop while the first job still runs and the second one waits in the slot
    std::thread destroyer ([&] { worker.reset(); });
    // the stop flag shows nowhere outside: the destroyer gets time to reach it (more on a loaded machine)
    std::this_thread::sleep_for (testsupport::scaled (100ms));
    gate.open.set_value();
    destroyer.join();
    EXPECT_FALSE (waitingJobRan.load());
    EXPECT_EQ (diedOn.load(), workerId.load()); // dropped on the worker, not by the destroying thread
}
