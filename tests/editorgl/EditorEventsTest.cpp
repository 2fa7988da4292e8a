// Real X events (xdotool) on the editor drawn at 200 %: a drag on a control changes its parameter
// inside one host gesture.

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
using namespace editorgl;

// Counts the gesture begin and end callbacks of one parameter index and ignores those of the
// others. The counters are atomic because the callbacks can arrive on another thread than the one
// the test reads them from.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int index) : mIndex (index) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == mIndex ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == mIndex ? 1 : 0; }

    const int mIndex;
    std::atomic<int> begins { 0 }, ends { 0 };
};

// Runs through the shell and blocks until xdotool exits; true only for exit status 0.
bool xdotool (const std::string& arguments) { return std::system (("xdotool " + arguments).c_str()) == 0; }

TEST (EditorEvents, ADragOnDriveAtTwoHundredPercentIsOneGesture)
{
    constexpr int drive = 1;
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    GestureCounter gestures (drive);
    processor->addListener (&gestures);
    {
        EditorWindow window (*processor);
        window.open();
        ASSERT_TRUE (onMessageThread ([&] { window->setUIScalePercent (200.0f); }));
        ASSERT_TRUE (window.waitForFrames (4));

        juce::Rectangle<int> area;
        // Screen coordinates, because mousemove without a window argument places the pointer on
        // the whole screen.
        ASSERT_TRUE (onMessageThread ([&] { area = window->mControls.at (drive)->getScreenBounds(); }));
        ASSERT_FALSE (area.isEmpty());
        const float before = processor->getParameterArray()[drive]->getValue();
        const auto centre = area.getCentre();
        ASSERT_TRUE (xdotool ("mousemove " + std::to_string (centre.x) + " " + std::to_string (centre.y)));
        ASSERT_TRUE (xdotool ("mousedown 1"));
        // Ten moves end 20 pixels right of and 60 above the centre; the pauses spread the drag
        // over at least 150 ms.
        for (int step = 1; step <= 10; ++step)
        {
            ASSERT_TRUE (xdotool ("mousemove " + std::to_string (centre.x + 2 * step) + " " + std::to_string (centre.y - 6 * step)));
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }
        ASSERT_TRUE (xdotool ("mouseup 1"));
        ASSERT_TRUE (waitUntil ([&] { return gestures.ends.load() > 0; }, 5000));
        // Leaves time for a surplus begin or end to arrive, so that the exact comparisons with 1
        // below can catch it.
        juce::Thread::sleep (100);
        EXPECT_NE (processor->getParameterArray()[drive]->getValue(), before);
        EXPECT_EQ (gestures.begins.load(), 1);
        EXPECT_EQ (gestures.ends.load(), 1);
    }
    processor->removeListener (&gestures);
}
} // namespace
