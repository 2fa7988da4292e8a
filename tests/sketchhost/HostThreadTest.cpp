#include "tests/sketchhost/HostFixture.h"
#include "tests/support/TestTime.h"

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

// A host that waits for another thread inside a notification (gesture begin and end, a value change)
// must not find that thread stuck on the host's lock: the render thread takes it every frame. The
// host here waits, inside every notification, for the render thread to draw two more frames.
TEST_F (HostTest, HostCallbacksThatWaitForTheRenderThreadDoNotDeadlock)
{
    frame();
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };
    std::thread renderThread ([&] {
        while (! stop.load())
        {
            frame();
            frames.fetch_add (1);
        }
    });

    struct WaitingHost : juce::AudioProcessorListener
    {
        explicit WaitingHost (std::atomic<int>& f) : frames (f) {}
        void waitForFrames()
        {
            ++calls;
            // once one wait failed the rest would only repeat it
            if (stalls > 0)
                return;
            const int start = frames.load();
            if (! testsupport::waitFor ([&] { return frames.load() >= start + 2; }, 5000))
                ++stalls;
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { waitForFrames(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { waitForFrames(); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { waitForFrames(); }
        std::atomic<int>& frames;
        int calls = 0, stalls = 0;
    } waiting (frames);
    processor.addListener (&waiting);

    constexpr int param = 25;
    ASSERT_TRUE (testsupport::waitFor ([&] { return frames.load() > 0; }, 5000));
    {
        // a drag: begin and a value change on the move, the end on the mouse-up
        const std::lock_guard<std::recursive_mutex> lock (host.mMutex);
        static_cast<TestSketch&> (*host.mSketch).child (1).edits = { { param, 0.3f } };
    }
    mouse (2, 40, 40);
    mouse (5, 41, 40);
    mouse (3, 41, 40);
    const int afterDrag = waiting.calls;

    // a key on the focused child moves a parameter the way a control's arrow keys do
    {
        const std::lock_guard<std::recursive_mutex> lock (host.mMutex);
        static_cast<TestSketch&> (*host.mSketch).child (1).onKey = [this] {
            auto& p = *processor.parameters[param];
            p.beginGesture (juce::QMXAudioParameter::keyboardGesture);
            p.setValueNotifyingHost (0.6f);
            p.endGesture (juce::QMXAudioParameter::keyboardGesture);
        };
    }
    EXPECT_TRUE (host.getKeyForwarder().keyPressed (juce::KeyPress (juce::KeyPress::upKey), &host));
    const int afterKey = waiting.calls;

    // switching MIDI learn on mid-drag ends the begun gesture
    mouse (2, 40, 40);
    mouse (5, 42, 40);
    host.setMidiLearnActive (true);
    host.setMidiLearnActive (false);
    mouse (3, 42, 40);

    stop.store (true);
    renderThread.join();
    processor.removeListener (&waiting);

    EXPECT_EQ (waiting.stalls, 0) << "a host callback waited for the render thread while the host's lock was held";
    EXPECT_EQ (afterDrag, 3) << "begin, change, end";
    EXPECT_EQ (afterKey - afterDrag, 3) << "begin, change, end";
    EXPECT_GT (waiting.calls, afterKey) << "learn on ends the drag's gesture";
    EXPECT_EQ (counts.count (counts.begins, param), counts.count (counts.ends, param));
    EXPECT_FALSE (processor.parameters[param]->isGestureActive());
}
