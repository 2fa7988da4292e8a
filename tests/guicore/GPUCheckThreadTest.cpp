/*
 * Puts two shared objects under real thread contention. Eight threads ask one adapter cache at the
 * same moment, and the detection function must run once and give them all the same object. Then a
 * writer keeps reshaping a focus ring while the test thread copies its data, and each copy is
 * compared with the two shapes that can be written.
 */
#include "gui/core/QMXFocusRing.h"
#include "gui/core/QMXGPU.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
TEST (GPUCheckThreads, DetectionRunsOnceAcrossThreads)
{
    std::atomic<int> runs { 0 };
    // Holds the threads at a common start; without it the first could finish detection before the
    // last was even created.
    std::atomic<bool> go { false };
    QMXGPU::AdapterCache cache ([&runs] {
        ++runs;
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // others arrive while it runs
        return QMXGPU::describeDevice ("NVIDIA GeForce GTX 1060");
    });
    std::vector<std::thread> threads;
    std::vector<const QMXGPU::DisplayAdapterInfo*> seen (8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i] {
            while (! go.load())
                std::this_thread::yield();
            // Each thread writes a slot of its own in a vector that was sized beforehand, so no
            // lock is needed. The slots are read only after the joins.
            seen[i] = &cache.get();
        });
    go.store (true);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (runs.load(), 1);
    for (const auto* info : seen)
    {
        EXPECT_EQ (info, seen[0]);
        EXPECT_EQ (info->model, 1060);
    }
}

// The message thread reshapes the ring while the render thread copies it: every copy must be one whole
// written shape, never a mix of two.
TEST (FocusRingThreads, ACopyAlwaysHoldsOneWholeWrittenShape)
{
    juce::QMXFocusRing ring (5);
    ring.setRingShape (0, 0, 0, 0, 0, 0);
    juce::QMXFocusRing::Data shapes[2] { juce::QMXFocusRing::Data (5), juce::QMXFocusRing::Data (5) };
    for (int k = 0; k < 2; ++k)
    {
        // The expected data comes from setRingShape itself, on a ring no other thread touches, so
        // anything it derives from the arguments is included. The values and colours must match
        // those in the writer loop, where an even i gives shapes[0].
        juce::QMXFocusRing scratch (5);
        const auto v = static_cast<float> (k + 1);
        scratch.setRingShape (v, 2 * v, 3 * v, 4 * v, 5 * v, k == 0 ? 0xff102030u : 0x80405060u);
        shapes[k] = *scratch.ringData;
    }
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
        {
            const auto v = static_cast<float> (i % 2 + 1);
            ring.setRingShape (v, 2 * v, 3 * v, 4 * v, 5 * v, i % 2 == 0 ? 0xff102030u : 0x80405060u);
        }
    });
    int mixed = 0, copies = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    while (std::chrono::steady_clock::now() < end)
        for (int n = 0; n < 1000; ++n, ++copies)
        {
            const juce::QMXFocusRing::Data copy (*ring.ringData);
            // x is 0 only in the shape set before the writer started, which is in neither expected
            // entry, so such early copies are not counted as mixed.
            if (copy.x != 0.0f && ! copy.sameAs (shapes[0]) && ! copy.sameAs (shapes[1]))
                ++mixed;
        }
    stop.store (true);
    writer.join();
    EXPECT_EQ (mixed, 0) << "of " << copies << " copies";
}
} // namespace
