// Tab in the real editor window (Xvfb, keys typed with xdotool): one step per focus row in order, both
// ways round the end, and a walk that finds nothing else to stop at keeps the focus where it was. Drive's
// focus ring is pictured in every look (focus-drive-<light|dark>-s<1|2>.png).

#include "EditorWindow.h"

#include "definition/QMXProductTables.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;

constexpr int drive = 1;

bool xdotool (const std::string& arguments) { return std::system (("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0; }

int rowOfParameter (int parameter)
{
    const auto& order = keyboardFocusOrder();
    return static_cast<int> (std::find (order.begin(), order.end(), parameter) - order.begin());
}

// The host's side of the window. JUCE's plug-in wrappers show the editor inside a component of their
// own, which follows the editor's size; Tab from the editor itself asks that parent to move the focus on.
class HostWrapper : public juce::Component, private juce::ComponentListener
{
public:
    explicit HostWrapper (juce::Component& editor) : mEditor (editor)
    {
        editor.removeFromDesktop();
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
        editor.addComponentListener (this);
        addToDesktop (0);
        setVisible (true);
    }
    ~HostWrapper() override { mEditor.removeComponentListener (this); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { setSize (mEditor.getWidth(), mEditor.getHeight()); }
    juce::Component& mEditor;
};

class FocusWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
        window = std::make_unique<EditorWindow> (*processor);
        window->open();
        ASSERT_TRUE (onMessageThread ([this] { wrapper = std::make_unique<HostWrapper> (**window); }));
        // with the pane open every row can take the focus
        ASSERT_TRUE (onMessageThread ([this] { (*window)->setAdvancedPaneOpen (true, true); }));
        ASSERT_TRUE (window->waitForFrames (3));
        // controls take input once a tick applied the processor's set-up
        ASSERT_TRUE (waitUntil ([this] {
            bool enabled = false;
            onMessageThread ([&] { enabled = (*window)->mControls.at (drive)->isEnabled(); });
            return enabled;
        }, testsupport::scaledMs (20000)));
        // the window has the X input focus and the editor JUCE's keyboard focus, as after a click on it
        const auto id = std::to_string (nativeWindowOf (**window));
        ASSERT_TRUE (xdotool ("windowfocus --sync " + id));
        ASSERT_TRUE (onMessageThread ([this] { (*window)->grabKeyboardFocus(); }));
        ASSERT_TRUE (waitUntil ([this] { return focusedRow() == editorItself; }, testsupport::scaledMs (5000)));
    }

    void TearDown() override
    {
        window.reset();
        onMessageThread ([this] { wrapper.reset(); });
        processor.reset();
    }

    static constexpr int editorItself = -1;
    static constexpr int somethingElse = -2;

    // The focus row of the control with JUCE's keyboard focus, editorItself for the editor, else
    // somethingElse.
    int focusedRow()
    {
        int row = somethingElse;
        onMessageThread ([&] {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == window->get())
                row = editorItself;
            else if (auto* control = dynamic_cast<juce::QMXControl*> (focused))
                row = rowOfParameter (static_cast<int> (control->getIndex()));
        });
        return row;
    }

    // Types the key into the window and waits for the focus to reach the row.
    ::testing::AssertionResult press (const std::string& key, int expectedRow)
    {
        if (! xdotool ("key " + key))
            return ::testing::AssertionFailure() << "xdotool key " << key << " failed";
        if (! waitUntil ([&] { return focusedRow() == expectedRow; }, testsupport::scaledMs (5000)))
            return ::testing::AssertionFailure() << key << " left the focus on row " << focusedRow() << ", not " << expectedRow;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<juce::QMXAudioProcessor> processor;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<HostWrapper> wrapper;
};

// The rows whose controls are on screen now, in row order: the main panel, the sidebar, the page of the
// advanced pane in view and the pane's settings row. Controls on the pages slid out of view are not
// showing and are passed over.
std::vector<int> rowsOnScreen (juce::QMXAudioProcessorEditor& editor)
{
    std::vector<int> rows;
    onMessageThread ([&] {
        const auto& order = keyboardFocusOrder();
        for (std::size_t row = 0; row < order.size(); ++row)
        {
            const auto& control = *editor.mControls.at (static_cast<std::size_t> (order[row]));
            if (control.juce::Component::isShowing() && control.isEnabled())
                rows.push_back (static_cast<int> (row));
        }
    });
    return rows;
}

TEST_F (FocusWalk, TabVisitsTheRowsOnScreenInOrderAndWrapsBothWays)
{
    const auto rows = rowsOnScreen (**window);
    // page 0 of the pane is in view: its filter controls and the settings row are on screen, the
    // emphasis page's are not
    ASSERT_FALSE (rows.empty());
    const auto onScreen = [&] (int parameter) { return std::find (rows.begin(), rows.end(), rowOfParameter (parameter)) != rows.end(); };
    EXPECT_TRUE (onScreen (25));
    EXPECT_TRUE (onScreen (QMXAudioProcessorEditor::advancedPageParameter));
    EXPECT_FALSE (onScreen (34));

    for (const int row : rows)
        ASSERT_TRUE (press ("Tab", row));
    EXPECT_TRUE (press ("Tab", rows.front())) << "past the last row to the first";
    EXPECT_TRUE (press ("shift+Tab", rows.back())) << "before the first row to the last";
    EXPECT_TRUE (press ("shift+Tab", rows[rows.size() - 2]));
}

TEST_F (FocusWalk, AWalkWithNothingElseToStopAtKeepsTheFocus)
{
    const int driveRow = rowOfParameter (drive);
    ASSERT_TRUE (onMessageThread ([this] {
        for (const auto& control : (*window)->mControls)
            if (control->getIndex() != drive)
                control->setEnabled (false);
        (*window)->mControls.at (drive)->grabKeyboardFocus();
    }));
    ASSERT_TRUE (waitUntil ([&] { return focusedRow() == driveRow; }, testsupport::scaledMs (5000)));

    // Up after the walk steps the control that holds the focus: keys reach the window in order, so once
    // Drive's value moved, Tab and Shift+Tab have been handled and left the focus on Drive (had they
    // moved it, Up would have stepped nothing, every other control being disabled)
    const auto driveValue = [this] {
        float value = 0.0f;
        onMessageThread ([&] { value = (*window)->mControls.at (drive)->currentPlainValue(); });
        return value;
    };
    const float before = driveValue();
    ASSERT_TRUE (xdotool ("key Tab shift+Tab Up"));
    EXPECT_TRUE (waitUntil ([&] { return driveValue() != before; }, testsupport::scaledMs (5000)))
        << "Up stepped nothing: the walk took the focus off Drive";
    EXPECT_EQ (focusedRow(), driveRow);
    ASSERT_TRUE (onMessageThread ([this] {
        for (const auto& control : (*window)->mControls)
            control->setEnabled (true);
    }));
}

TEST_F (FocusWalk, DrivesFocusRingInEveryLook)
{
    const int driveRow = rowOfParameter (drive);
    const auto unfocused = window->capture();
    ASSERT_TRUE (unfocused.isValid());
    for (int row = 0; row <= driveRow; ++row)
        ASSERT_TRUE (press ("Tab", row));

    juce::Rectangle<int> area;
    ASSERT_TRUE (onMessageThread ([&] { area = (*window)->mControls.at (drive)->getScreenBounds() - wrapper->getScreenPosition(); }));
    for (const auto& look : pictureLooks)
    {
        const juce::String name = "focus-drive" + look.suffix();
        SCOPED_TRACE (name);
        ASSERT_TRUE (window->setLook (look));
        ASSERT_TRUE (window->waitForFrames (4));
        ASSERT_EQ (focusedRow(), driveRow);
        const auto image = window->capture (name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), QMXAudioProcessorEditor::designWidth * look.scale);
        if (look.scale != 1 || look.dark != 0)
            continue;

        // the first look against the window before Tab: the ring changes pixels around Drive and nothing
        // far from it
        ASSERT_EQ (image.getWidth(), unfocused.getWidth());
        const auto around = area.expanded (8).getIntersection (image.getBounds());
        int changedAround = 0;
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                changedAround += image.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (changedAround, 100) << "a ring round Drive's value";
        const juce::Rectangle<int> far (image.getWidth() - 120, image.getHeight() - 60, 100, 40);
        int changedFar = 0;
        for (int y = far.getY(); y < far.getBottom(); ++y)
            for (int x = far.getX(); x < far.getRight(); ++x)
                changedFar += image.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (changedFar, 0);
    }
    ASSERT_TRUE (window->setLook (pictureLooks[0]));
}
} // namespace
