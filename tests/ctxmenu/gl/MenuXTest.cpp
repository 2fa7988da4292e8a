// The editor's menus as real pop-up windows under Xvfb: driven with xdotool at 200 %, and pictured for
// the editor's screenshot list.
#include "EditorWindow.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;

constexpr unsigned drive = 1;

bool run (const juce::String& command) { return std::system (command.toRawUTF8()) == 0; }

// paces X input and lets a menu draw: longer on a loaded machine
void sleepMs (int ms) { std::this_thread::sleep_for (testsupport::scaled (std::chrono::milliseconds (ms))); }

// the open menu's window, or null (message thread)
juce::Component* openMenuWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? modal.getModalComponent (0) : nullptr;
}

bool menuIsOpen()
{
    bool open = false;
    onMessageThread ([&] { open = openMenuWindow() != nullptr && openMenuWindow()->isShowing(); });
    return open;
}

juce::Rectangle<int> menuBounds()
{
    juce::Rectangle<int> bounds;
    onMessageThread ([&] {
        if (auto* window = openMenuWindow())
            bounds = window->getScreenBounds();
    });
    return bounds;
}

void closeMenus()
{
    onMessageThread ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    waitUntil ([] { return ! menuIsOpen(); }, 3000);
}

// screen position of a content point
juce::Point<int> screenPoint (QMXAudioProcessorEditor& editor, juce::Point<int> contentPoint)
{
    juce::Point<int> p;
    onMessageThread ([&] { p = editor.mContent.localPointToGlobal (contentPoint); });
    return p;
}

juce::Point<int> controlCentre (QMXAudioProcessorEditor& editor, unsigned index)
{
    juce::Point<int> p;
    onMessageThread ([&] {
        auto& control = *editor.mControls.at (index);
        p = control.localPointToGlobal (control.getLocalBounds().getCentre());
    });
    return p;
}

bool xdo (const juce::String& arguments) { return run ("xdotool " + arguments + " >/dev/null 2>&1"); }

bool rightClickAt (juce::Point<int> p) { return xdo ("mousemove --sync " + juce::String (p.x) + " " + juce::String (p.y)) && xdo ("click 3"); }

// A right click that opens a menu. JUCE's menu takes a button release that it handles more than 250 ms
// after it opened as a press-drag-release choice of the row under the pointer and closes; on a loaded
// machine the release of a quick click can be handled that late, so a click whose menu did not stay
// open is tried again (a few times at most).
bool rightClickOpensMenuAt (juce::Point<int> p)
{
    for (int attempt = 0; attempt < 3; ++attempt)
        if (rightClickAt (p) && waitUntil (menuIsOpen, 5000))
            return true;
    return false;
}

int openMenuWindows()
{
    int count = 0;
    onMessageThread ([&] { count = juce::ModalComponentManager::getInstance()->getNumModalComponents(); });
    return count;
}

// A menu highlights the row under the pointer on its own timer, which would move the row the keys start
// from: the pointer goes to the screen's far corner, away from every menu, before keys are typed.
bool parkPointer() { return xdo ("mousemove --sync 3190 1190"); }

bool keys (const juce::String& names)
{
    for (const auto& key : juce::StringArray::fromTokens (names, " ", ""))
    {
        if (! xdo ("key " + key))
            return false;
        sleepMs (120);
    }
    return true;
}

struct MenuWindow : ::testing::Test
{
    MenuWindow()
    {
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
        window = std::make_unique<EditorWindow> (*processor);
        window->open();
    }
    ~MenuWindow() override
    {
        closeMenus();
        window->close();
    }
    QMXAudioProcessorEditor& editor() { return **window; }
    float plain (unsigned index) { return processor->getParameterArray()[index]->plainValue.load(); }

    std::unique_ptr<juce::QMXAudioProcessor> processor;
    std::unique_ptr<EditorWindow> window;
};

TEST_F (MenuWindow, BannerPreferencesWindowSizeLargeGives120Percent)
{
    ASSERT_TRUE (onMessageThread ([&] { editor().setUIScalePercent (200.0f); }));
    ASSERT_TRUE (window->waitForFrames (3));
    const auto& row = taskButtonLayout().at (12);
    const auto button = screenPoint (editor(), { static_cast<int> (row.x + row.width / 2), static_cast<int> (row.y + row.height / 2) });
    // Window Size is the last of the sorted entries; its third size is Large
    const auto chooseLarge = [&] {
        return xdo ("mousemove --sync " + juce::String (button.x) + " " + juce::String (button.y)) && xdo ("click 1")
               && waitUntil (menuIsOpen, 5000) && parkPointer() && keys ("Up Right")
               && waitUntil ([] { return openMenuWindows() == 2; }, 5000) && keys ("Down Down Return")
               && waitUntil ([&] { return editor().mPrefs.mUIScale.mValue == 120; }, 5000);
    };
    // JUCE closes its menus when, for a moment, no window of the program has the focus; on a loaded X
    // server that can happen between the keys, which then reach no menu. Such a run leaves the size
    // as it was and is made again, once: a wrong entry or a size other than Large still fails.
    bool chosen = chooseLarge();
    if (! chosen && editor().mPrefs.mUIScale.mValue == 200)
    {
        closeMenus();
        chosen = chooseLarge();
    }
    ASSERT_TRUE (chosen) << editor().mPrefs.mUIScale.mValue;
    EXPECT_FALSE (editor().mPopupMenuOpen);
}

// The right click reaches the menus only through the editor's mouse handling.
TEST_F (MenuWindow, RightClickOpensTheMenuAtThePointer)
{
    ASSERT_TRUE (onMessageThread ([&] { editor().setUIScalePercent (200.0f); }));
    ASSERT_TRUE (window->waitForFrames (3));
    const auto point = screenPoint (editor(), { 300, 10 });
    ASSERT_TRUE (rightClickOpensMenuAt (point));
    const auto bounds = menuBounds();
    EXPECT_LE (std::abs (bounds.getX() - point.x), 24) << bounds.toString();
    EXPECT_LE (std::abs (bounds.getY() - point.y), 24) << bounds.toString();
}

TEST_F (MenuWindow, RightClickOnDriveResetsIt)
{
    ASSERT_TRUE (onMessageThread ([&] {
        editor().setUIScalePercent (200.0f);
        auto& p = *processor->getParameterArray()[drive];
        p.setValueNotifyingHost (normaliseParameterValue (drive, parameterInfos[drive].maxValue));
    }));
    ASSERT_TRUE (window->waitForFrames (3));
    ASSERT_NE (plain (drive), parameterDefaultValue (drive));
    ASSERT_TRUE (rightClickOpensMenuAt (controlCentre (editor(), drive)));
    ASSERT_TRUE (parkPointer());
    // the name row is a title; the second entry is the reset
    ASSERT_TRUE (keys ("Down Down Return"));
    EXPECT_TRUE (waitUntil ([&] { return plain (drive) == parameterDefaultValue (drive); }, 5000));
}

TEST_F (MenuWindow, ClosingTheEditorWithAMenuOpen)
{
    ASSERT_TRUE (window->waitForFrames (3));
    ASSERT_TRUE (onMessageThread ([&] { editor().taskButtonClicked (2, 0); }));
    ASSERT_TRUE (waitUntil (menuIsOpen, 5000));
    window->close();
    // the menu goes with the editor (JUCE's menu timer finds its target gone); its result then reaches a
    // handler without an editor
    EXPECT_TRUE (waitUntil ([] { return ! menuIsOpen(); }, 5000));
}

// <state>-<light|dark>-s<1|2>.png of each menu, for the editor's screenshot list.
TEST_F (MenuWindow, Screenshots)
{
    ASSERT_TRUE (window->waitForFrames (3));
    struct State
    {
        const char* name;
        std::function<void (QMXAudioProcessorEditor&)> open;
    };
    const State states[] = {
        { "context-menu", [] (auto& e) { e.showContextMenu ({ { 300, 10 }, &e.mContent }); } },
        { "context-menu-control",
          [] (auto& e) {
              auto& control = *e.mControls.at (drive);
              e.showContextMenu ({ e.mContent.getLocalPoint (&control, control.getLocalBounds().getCentre()), &e.mContent });
          } },
        { "preferences-menu", [] (auto& e) { e.toolbarButtonClicked (12, 1); } },
        { "midi-learn-menu",
          [this] (auto& e) {
              auto map = processor->getPluginState().getMidiMap();
              map.set (QMXMidiMessageType::controller, 7, 1);
              map.set (QMXMidiMessageType::note, 60, 2);
              processor->getPluginState().setMidiMap (map);
              e.midiMapChanged();
              e.toolbarButtonClicked (19, 1);
          } },
    };
    for (const auto& look : pictureLooks)
        for (const auto& state : states)
        {
            const juce::String name = state.name + look.suffix();
            SCOPED_TRACE (name);
            ASSERT_TRUE (window->setLook (look));
            ASSERT_TRUE (window->waitForFrames (2));
            ASSERT_TRUE (onMessageThread ([&] { state.open (editor()); }));
            ASSERT_TRUE (waitUntil (menuIsOpen, 5000));
            sleepMs (300);
            unsigned long native = 0;
            ASSERT_TRUE (onMessageThread ([&] { native = nativeWindowOf (*openMenuWindow()); }));
            const auto image = captureWindow (native, artefactFolder().getChildFile (name));
            EXPECT_TRUE (image.isValid());
            closeMenus();
        }
}
} // namespace
