// The toolbars in the editor on screen: real X clicks (xdotool) on Next Preset and Advanced Controls,
// and the "modified" pictures: the preset label in italic, B active, undo on and redo dim.

#include "EditorWindow.h"

#include "definition/QMXParameterHelpers.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXTaskButtons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace editorgl;

// True when the shell reports exit status 0, so a missing xdotool or a failed command makes the
// caller's assertion fail.
bool xdotool (const std::string& arguments) { return std::system (("xdotool " + arguments).c_str()) == 0; }

// Takes screen coordinates, not coordinates inside the editor. The click is sent after a
// successful move, since && stops at the first failure.
bool clickAt (juce::Point<int> p)
{
    return xdotool ("mousemove " + std::to_string (p.x) + " " + std::to_string (p.y)) && xdotool ("click 1");
}

// how many pixels of the area differ between the two pictures
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    // The area is in image coordinates and its right and bottom edges are exclusive. Any
    // difference in colour or alpha counts as one pixel, however slight.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// a user preset beside the factory presets, so that stepping has somewhere to go
std::unique_ptr<juce::QMXAudioProcessor> makeProcessorWithUserPreset()
{
    std::string values;
    // Builds the entries "0" to "61", with a comma before each but the first. Parameter 1 gets 12
    // instead of its default, so the text starts "0":<default>,"1":12.000000.
    for (unsigned i = 0; i < 62; ++i)
        values += (i == 0 ? "\"" : ",\"") + std::to_string (i) + "\":" + std::to_string (i == 1 ? 12.0f : parameterDefaultValue (i));
    // The literal stops inside the values object; the closing brackets after the entries end
    // values, preset, preset list, section, section list, QNR7 and root, in that order.
    const std::string document = R"({"QNR7":{"sections":[{"section":"Mine","presets":[{"name":"Stepped To","note":"","uuid":"7d1c2b7e-0000-4000-8000-000000000045","values":{)"
                                 + values + "}}]}]}}";
    const auto file = scratchFolder().getChildFile ("Documents/Corvantis/KyrUserPresets.json");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (document);
    // Made last, so the preset file is already on disk when the processor is constructed.
    return makeProcessor();
}

struct ToolbarsGL : ::testing::Test
{
    ToolbarsGL()
    {
        processor->prepareToPlay (48000.0, 512);
        window.open();
    }

    // Reads the bounds on the message thread. The lambda writes to a local by reference, and the
    // rectangle stays empty if it doesn't run.
    juce::Rectangle<int> screenBoundsOf (juce::Component& c)
    {
        juce::Rectangle<int> area;
        onMessageThread ([&] { area = c.getScreenBounds(); });
        return area;
    }

    // Declared before window, which takes a reference to it: members are built in this order and
    // destroyed in reverse, so the editor goes before its processor.
    std::unique_ptr<juce::QMXAudioProcessor> processor = makeProcessorWithUserPreset();
    EditorWindow window { *processor };
};

TEST_F (ToolbarsGL, ClickingNextPresetChangesTheLabelOnScreen)
{
    ASSERT_TRUE (window.waitForFrames (4));
    auto& toolbar = *window->mMainToolbar;
    juce::String before;
    ASSERT_TRUE (onMessageThread ([&] {
        // Stored ahead of the assertions, because a failing ASSERT leaves the lambda at once.
        before = toolbar.getShownName();
        const auto& controller = *processor->getPresetController();
        ASSERT_TRUE (controller.hasCurrentPreset());
        ASSERT_GT (controller.getPresets().size(), 1u);
    }));
    // Button 7 is the preset label; button 8, clicked below, steps to the next preset.
    const auto labelOnScreen = screenBoundsOf (toolbar.getButton (7));
    const auto editorOnScreen = screenBoundsOf (*window.get());
    const auto first = window.capture ("next-preset-before.png");
    ASSERT_TRUE (first.isValid());

    ASSERT_TRUE (clickAt (screenBoundsOf (toolbar.getButton (8)).getCentre()));
    ASSERT_TRUE (waitUntil ([&] {
        juce::String now;
        onMessageThread ([&] { now = toolbar.getShownName(); });
        return now != before;
    }));
    // the press animation has run its course
    ASSERT_TRUE (waitUntil ([&] {
        // Starts as true, so a poll that reads nothing counts as still animating.
        bool animating = true;
        onMessageThread ([&] { animating = toolbar.getButton (7).getPainter()->animators[juce::QMXTextButton::Painter::press].running.load() != 0; });
        return ! animating;
    }));
    // Lets new frames be drawn after the animation, so the second picture shows the label at rest.
    ASSERT_TRUE (window.waitForFrames (4));
    const auto second = window.capture ("next-preset-after.png");
    ASSERT_TRUE (second.isValid());
    // Moves the label from screen to picture coordinates: a label at x 300 in an editor at x 100
    // lies at x 200 in the capture.
    const auto label = labelOnScreen - editorOnScreen.getPosition();
    EXPECT_GT (differingPixels (first, second, label), 20) << "the label's pixels changed";
}

TEST_F (ToolbarsGL, ClickingAdvancedControlsWidensTheWindow)
{
    ASSERT_TRUE (window.waitForFrames (4));
    const auto closed = window.capture();
    ASSERT_EQ (closed.getWidth(), 466);

    ASSERT_TRUE (clickAt (screenBoundsOf (window->mTaskButtons->getButton (0)).getCentre()));
    ASSERT_TRUE (waitUntil ([&] {
        bool open = false;
        // The flag tells that the pane is open, not that it has been drawn, hence the frames
        // awaited before the capture.
        onMessageThread ([&] { open = window->mAdvancedPaneOpen; });
        return open;
    }));
    ASSERT_TRUE (window.waitForFrames (4));
    const auto open = window.capture();
    // The open pane adds 360 to the closed width of 466.
    EXPECT_EQ (open.getWidth(), 826);
    EXPECT_EQ (open.getHeight(), 428);
}

TEST_F (ToolbarsGL, ModifiedPicturesInBothThemesAtBothScales)
{
    ASSERT_TRUE (window.waitForFrames (3));
    auto& editor = *window;
    ASSERT_TRUE (onMessageThread ([&] {
        // B active, then a change the undo manager records as one gesture
        editor.toolbarButtonClicked (11, 1);
        auto& drive = *processor->getParameterArray()[1];
        drive.beginChangeGesture();
        // The value is normalised, 0 to 1, and the begin and end calls around it make it one
        // gesture.
        drive.setValueNotifyingHost (0.8f);
        drive.endChangeGesture();
    }));
    // the tick marks the preset modified; the label shows it after its delay
    ASSERT_TRUE (waitUntil ([&] {
        bool shown = false;
        onMessageThread ([&] { shown = editor.mMainToolbar->isShownModified(); });
        return shown;
    }));
    ASSERT_TRUE (onMessageThread ([&] {
        EXPECT_EQ (editor.mMainToolbar->getButton (11).getSelectedIndex(), 1u);
        EXPECT_EQ (editor.mMainToolbar->getButton (4).getSelectedIndex(), 1u) << "undo on";
        EXPECT_EQ (editor.mMainToolbar->getButton (5).getSelectedIndex(), 0u) << "redo dim";
    }));

    // Captured last, once the label, B and both undo buttons are known to be in the wanted state.
    window.captureEveryLook ("modified", juce::QMXAudioProcessorEditor::closedWidth);
}
} // namespace
