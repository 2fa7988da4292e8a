#include "vector/KYRRandom.h"
#include "vector/KYRSingleFunctionWorkThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
constexpr double two32 = 4294967296.0;
constexpr double two64 = two32 * two32;

// The words of the reference MT19937 stream for seed 5489 (its first outputs and, as every
// conforming implementation must give, 4123659995 as the 10000th).
constexpr uint32_t referenceWord1 = 3499211612u;
constexpr uint32_t referenceWord2 = 581869302u;
constexpr uint32_t referenceWord3 = 3890346734u;
constexpr uint32_t referenceWord4 = 3586334585u;
constexpr uint32_t referenceWord10000 = 4123659995u;
} // namespace

TEST (KYRRandom, FixedSeedGivesTheReferenceStream)
{
    KYRRandom random (5489u);
    // The first word of each pair is the low half of the 64-bit fraction.
    EXPECT_EQ (random.uniform (0.0, 1.0), (referenceWord1 + referenceWord2 * two32) / two64);
    EXPECT_EQ (random.uniform (0.0, 1.0), (referenceWord3 + referenceWord4 * two32) / two64);

    for (int i = 2; i < 4999; ++i)
        random.uniform (0.0, 1.0);
    // Draw 5000 takes words 9999 and 10000; the high word dominates the value.
    const double last = random.uniform (0.0, two64);
    EXPECT_NEAR (last / two32, double (referenceWord10000), 1.0);
}

TEST (KYRRandom, UniformMapsOntoTheRangeAndDegenerateRangeGivesItsEnd)
{
    KYRRandom random (33333u);
    EXPECT_EQ (random.uniform (5.0, 5.0), 5.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double v = random.uniform (-2.0, 3.0);
        ASSERT_GE (v, -2.0);
        ASSERT_LE (v, 3.0);
    }
}

TEST (KYRRandom, SameSeedReproducesAndReseedingRestarts)
{
    KYRRandom a (33333u), b (33333u);
    std::vector<double> first (64), second (64);
    a.fill (first.data(), 64, -1.0, 1.0);
    for (auto& v : second)
        v = b.uniform (-1.0, 1.0);
    EXPECT_EQ (first, second); // fill is the sequence of uniform draws

    b.seed (33333u);
    std::vector<double> again (64);
    b.fill (again.data(), 64, -1.0, 1.0);
    EXPECT_EQ (first, again);

    KYRRandom c (33334u);
    EXPECT_NE (c.uniform (-1.0, 1.0), first[0]);
}

TEST (KYRRandom, DefaultConstructedSourcesDiffer)
{
    KYRRandom a, b;
    std::vector<double> x (8), y (8);
    a.fill (x.data(), 8, 0.0, 1.0);
    b.fill (y.data(), 8, 0.0, 1.0);
    EXPECT_NE (x, y);
}

TEST (KYRRandom, UsableThroughTheAbstractInterface)
{
    std::unique_ptr<KYRRandomGeneric> source = std::make_unique<KYRRandom> (5489u);
    KYRRandom direct (5489u);
    EXPECT_EQ (source->uniform (0.0, 1.0), direct.uniform (0.0, 1.0));
}

// A job that blocks until the test opens the gate.
struct Gate
{
    std::promise<void> open;
    std::shared_future<void> opened { open.get_future().share() };
    std::promise<void> started;
};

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
