// The band controls between their two threads: the render thread feeds values, curve levels, the
// decibel range and focus and paints, while the message thread drags the handles and the bar.

#include "ResponseFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace response::test;

// Passes when both threads finish, the frames and used events are above zero and the edits are
// finite. Exact values are not compared, because they depend on how the threads interleave.
TEST (KYRFreqRespControlsThreads, RenderSettersRaceMessageThreadDrags)
{
    BandControlsRig rig;
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };

    std::thread render ([&] {
        std::vector<float> plain (62, 0.0f);
        // Every flag stays set, so each frame writes the plain values again, even while a handle
        // is being dragged.
        std::vector<std::uint8_t> changed (62, 1);
        std::vector<QMXSketchAbstract::ParameterView> views (62);
        for (unsigned i = 0; i < 62; ++i)
            views[i] = { &plain[i], &changed[i], nullptr, nullptr };
        std::vector<float> heights (319, 100.0f);
        auto surface = surfaceFor (rig.controls);
        const float ranges[] { 33.0f, 16.5f, 8.25f };
        // Runs at least 50 frames, even if the other thread is done before this one gets going.
        for (int i = 0; ! stop.load() || i < 50; ++i)
        {
            plain[25] = 100.0f + static_cast<float> (i % 50);
            plain[28] = 3000.0f + static_cast<float> (i % 70);
            plain[26] = static_cast<float> (i % 13) - 6.0f;
            rig.controls.updateParameterValues (views);
            rig.controls.setDecibelRange (ranges[i % 3]);
            // Changes one column a frame; the remainder keeps the index within the 319 entries.
            heights[static_cast<std::size_t> (i % 319)] = static_cast<float> (i % 200);
            rig.controls.setCurveLevels (heights.data(), 1.0f / 60.0f);
            rig.controls.setFocusedId (i % 4 == 0 ? 26 : 25);
            rig.controls.paintLayers (surface->getCanvas(), false);
            rig.controls.getFocusBounds();
            frames.fetch_add (1);
        }
    });

    int used = 0;
    for (int gesture = 0; gesture < 200; ++gesture)
    {
        const unsigned band = static_cast<unsigned> (gesture % 2);
        // Every fifth gesture takes the bar, the others alternate between the bands. The handles
        // may move between this read and the press, so a press can miss.
        const auto a = gesture % 5 == 0 ? rig.controls.barBounds().getCentre() : rig.controls.handleCentre (band);
        std::vector<KYRSketch::ParameterEdit> edits;
        for (int step = 0; step < 10; ++step)
        {
            edits.clear();
            // Step 0 presses, step 9 releases and the steps between drag.
            const int kind = step == 0 ? 2 : (step == 9 ? 3 : 5);
            const juce::Point<float> at = a + juce::Point<float> (static_cast<float> (step * 3), static_cast<float> (-step * 2));
            used += rig.controls.mouseEvent (kind, mouseAt (rig.origin, at, a), edits) ? 1 : 0;
            for (const auto& e : edits)
                ASSERT_TRUE (std::isfinite (e.normalisedValue));
            rig.controls.mouseEvent (4, mouseAt (rig.origin, at, at), edits);
            rig.controls.isHoveringScale();
        }
    }
    // The flag must be set before the join, or the render loop would not end.
    stop.store (true);
    render.join();
    EXPECT_GT (frames.load(), 0);
    EXPECT_GT (used, 0);
}
