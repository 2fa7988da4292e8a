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
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto v = static_cast<float> (i % 1000);
            // the colour's blue byte carries the same counter
            ring.setRingShape (v, v, v, v, v, 0xff000000u | static_cast<std::uint32_t> (i % 1000 % 256));
            ring.ringData->modify ([v] (auto& d) { d.transform = { 1, 0, v, 0, 1, v }; });
        }
    });
    int mixed = 0;
    for (int n = 0; n < 200000; ++n)
    {
        const juce::QMXFocusRing::Data copy (*ring.ringData);
        if (copy.hasShape == 0)
            continue;
        const float v = copy.x;
        const auto blue = static_cast<int> (std::lround (copy.colour[2] * 255.0f));
        if (copy.y != v || copy.width != v || copy.height != v || copy.cornerRadius != v || blue != static_cast<int> (v) % 256)
            ++mixed;
    }
    stop.store (true);
    writer.join();
    EXPECT_EQ (mixed, 0);
}
} // namespace
