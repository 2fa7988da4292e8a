#include "tests/sketchhost/HostFixture.h"

#include <atomic>

using namespace sketchhost::test;

// The render thread runs intake, preparation, rendering and rebuilds while the message thread drags,
// presses keys and hands state over.
TEST_F (HostTest, DragsAndKeysAgainstTheRenderLoop)
{
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };
    std::thread renderThread ([&] {
        int n = 0;
        while (! stop.load())
        {
            frame (facts ((n / 25) % 2 == 0 ? 256 : 512));
            host.setTransport (n * 0.1, 120.0);
            ++n;
            frames.store (n);
        }
    });

    auto& keys = host.getKeyForwarder();
    for (int i = 0; i < 300 || frames.load() < 100; ++i)
    {
        host.setParameterValue (i % 62, static_cast<float> (i % 10) / 10.0f, 0.5f);
        host.setDarkMode (i % 2);
        host.setParameterEnablement (6, 31, i % 3 == 0);
        mouse (2, 40, 40);
        {
            const std::lock_guard<std::recursive_mutex> lock (host.mMutex);
            if (host.mSketch != nullptr)
                static_cast<TestSketch&> (*host.mSketch).child (1).edits = { { 25, static_cast<float> (i % 7) / 7.0f } };
        }
        mouse (5, 41, 40);
        keys.keyPressed (juce::KeyPress ('a'), &host);
        mouse (3, 300, 400);
        if (i % 10 == 0)
            host.focusLost (juce::Component::focusChangedByMouseClick);
        pumpMessages();
    }
    stop.store (true);
    renderThread.join();
    pumpMessages();

    EXPECT_GT (frames.load(), 100);
    EXPECT_EQ (counts.offMessageThread, 0);
    // every gesture the host began was ended
    EXPECT_EQ (counts.count (counts.begins, 25), counts.count (counts.ends, 25));
    EXPECT_FALSE (processor.parameters[25]->isGestureActive());
}
