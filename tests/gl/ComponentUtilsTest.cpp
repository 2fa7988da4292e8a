/*
 * Checks two helpers on a real JUCE window: one moves keyboard focus from a control to the editor
 * around it, the other works out how many screen pixels one unit of a component covers. Both tests
 * build a Shown inside a step on the message thread, where JUCE components have to be used. The
 * display lookup is shared by the whole program, so the scale test sets it back before it ends.
 */
#include "GLHarness.h"

#include "gui/core/QMXComponentUtils.h"
#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

using glharness::onMessageThread;

namespace
{
struct Editor : juce::AudioProcessorEditor
{
    explicit Editor (juce::AudioProcessor& p) : AudioProcessorEditor (p)
    {
        setSize (200, 100);
        control.setBounds (10, 10, 100, 20);
        // grabKeyboardFocus does not settle on a component that does not want focus, so the focus
        // test could not start without this.
        control.setWantsKeyboardFocus (true);
        addAndMakeVisible (control);
    }

    juce::Component control;
};

// an editor in a desktop window, as a host shows it
struct Shown
{
    Shown()
    {
        window.setBounds (50, 50, 400, 300);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    // Declaration order matters: the editor is built from the processor, and the window, declared
    // last, is destroyed first, while its child editor still exists.
    SilentAudioProcessor processor;
    Editor editor { processor };
    juce::Component window;
};

TEST (ComponentUtils, FocusGoesToTheEditorOrNowhere)
{
    // A failed ASSERT inside the lambda leaves just the lambda; the outer ASSERT_TRUE reports a
    // step that did not finish in time.
    ASSERT_TRUE (onMessageThread ([] {
        Shown shown;
        shown.window.toFront (true);
        shown.editor.control.grabKeyboardFocus();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &shown.editor.control);

        // Even when the editor does not want focus the control must lose it, so no component holds
        // it afterwards.
        shown.editor.setWantsKeyboardFocus (false);
        QMXComponentUtils::focusEditor (&shown.editor.control);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

        shown.editor.setWantsKeyboardFocus (true);
        QMXComponentUtils::focusEditor (&shown.editor.control);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &shown.editor);

        // a disabled editor does not take it
        shown.editor.control.grabKeyboardFocus();
        shown.editor.setEnabled (false);
        QMXComponentUtils::focusEditor (&shown.editor.control);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

        // outside any editor nothing happens
        shown.editor.setEnabled (true);
        shown.editor.control.grabKeyboardFocus();
        QMXComponentUtils::focusEditor (&shown.window);
        QMXComponentUtils::focusEditor (nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &shown.editor.control);
    }));
}

TEST (ComponentUtils, DisplayScaleThroughTransformsAndTheDisplayLookup)
{
    ASSERT_TRUE (onMessageThread ([] {
        Shown shown;
        shown.editor.setTransform (juce::AffineTransform::scale (1.25f));
        // at x = 8 the left edge lands on whole pixels (8 × 1.25 × 1.5 = 15), so only the width rounds up
        shown.editor.control.setTopLeftPosition (8, 8);

        // A fixed answer for any rectangle makes the result independent of the real screen.
        QMXComponentUtils::setDisplayLookup ([] (juce::Rectangle<int>) { return std::optional<float> (1.5f); });
        // 100 × 1.25 × 1.5 = 187.5 → 188 whole pixels over 100
        EXPECT_FLOAT_EQ (QMXComponentUtils::displayScaleForComponent (&shown.editor.control), 1.88f);

        // The scale is pixels divided by width, so a width of 0 has to give 0 instead of a
        // division by zero.
        juce::Component empty;
        shown.editor.addAndMakeVisible (empty);
        empty.setBounds (0, 0, 0, 10);
        EXPECT_EQ (QMXComponentUtils::displayScaleForComponent (&empty), 0.0f);
        EXPECT_EQ (QMXComponentUtils::displayScaleForComponent (nullptr), 0.0f);
        juce::Component offWindow;
        offWindow.setSize (100, 10);
        EXPECT_EQ (QMXComponentUtils::displayScaleForComponent (&offWindow), 0.0f);

        // A lookup that finds no display gives 0 as well, not a scale of 1.
        QMXComponentUtils::setDisplayLookup ([] (juce::Rectangle<int>) { return std::optional<float>(); });
        EXPECT_EQ (QMXComponentUtils::displayScaleForComponent (&shown.editor.control), 0.0f);

        // the real display list of the X server (scale 1)
        QMXComponentUtils::setDisplayLookup ({});
        // 100 × 1.25 × 1 = 125 pixels over 100.
        EXPECT_FLOAT_EQ (QMXComponentUtils::displayScaleForComponent (&shown.editor.control), 1.25f);
        shown.editor.removeChildComponent (&empty);
    }));
}
} // namespace
