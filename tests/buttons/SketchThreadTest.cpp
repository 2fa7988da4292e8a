// The sketch side and the message side of a sketch control at once: the render thread reports areas,
// shapes and the hidden flag and paints, while the message thread hit-tests and swaps the callback.
#include "SketchFixture.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (SketchThreads, RenderSideWritesWhileTheMessageSideHitTests)
{
    using namespace sketchtest;
    juce::ScopedJuceInitialiser_GUI gui;
    controltest::ParameterOwner owner;
    RecordingHost host;
    juce::QMXSketchControl control (owner[7], sketchRecord(), QMXControlRecords::all(), &host);
    control.setBounds (0, 0, 100, 100);

    std::atomic<bool> stop { false };
    std::atomic<int> painted { 0 };
    std::thread render ([&] {
        auto surface = kyr::canvas::QMXSurface::make (100, 100);
        for (int i = 0; i < 4000; ++i)
        {
            const float x = static_cast<float> (i % 50);
            control.setSketchHidden (i % 3 == 0);
            control.setSketchArea ({ x, x, 20.0f, 20.0f }, 5.0f);
            control.setSketchShape ({ x, x, 20.0f, 20.0f }, 0.01f * static_cast<float> (i % 7));
            control.getSketchPainter().paintControl (surface->getCanvas(), control.getSketchPainter().takeData());
            painted.fetch_add (1);
        }
        stop.store (true);
    });

    int hits = 0;
    int swaps = 0;
    while (! stop.load())
    {
        for (int y = 0; y < 70; y += 7)
            hits += control.hitTest (y + 10, y + 10) ? 1 : 0;
        control.setDrawCallback ([] (kyr::canvas::QMXCanvas*, juce::QMXSketchControl::ControlPainter* p) { (void) p->getShapeArea(); });
        ++swaps;
    }
    render.join();
    runPendingMessages();
    EXPECT_EQ (painted.load(), 4000);
    EXPECT_GT (swaps, 0);
    EXPECT_GE (hits, 0);
}
