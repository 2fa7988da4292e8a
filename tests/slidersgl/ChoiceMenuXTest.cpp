// The kind-13 choice menu of an indexed control as a real pop-up menu under Xvfb: it opens over its
// control with the current mode ticked, and a click synthesised through the X server on a row sets that
// mode in one gesture.

#include "SliderFixture.h"
#include "GLHarness.h"
#include "XClick.h"

#include "gui/core/QMXLookAndFeel.h"
#include "gui/sliders/QMXIndexedControl.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using glharness::onMessageThread;
using glharness::waitOnMessageThread;

namespace
{
constexpr int tubeMode = 3;

// the pop-up menu's window (JUCE names it "menu")
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getName() == "menu")
            return c;
    return nullptr;
}

// the menu's rows: the menu window's children, top to bottom
std::vector<juce::Component*> rowsOf (juce::Component& menuWindow)
{
    std::vector<juce::Component*> rows;
    for (auto* child : menuWindow.getChildren())
        if (child->isShowing() && child->getHeight() > 0)
            rows.push_back (child);
    std::sort (rows.begin(), rows.end(), [] (auto* x, auto* y) { return x->getScreenY() < y->getScreenY(); });
    return rows;
}
} // namespace

TEST (ChoiceMenuX, TheMenuOpensOverItsControlTickedAndAClickedRowSetsTheMode)
{
    std::unique_ptr<juce::Component> focusHost;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<controltest::ParameterOwner> owner;
    std::unique_ptr<juce::QMXIndexedControl> control;
    std::shared_ptr<juce::QMXLookAndFeel> look;
    slidertest::MenuSignals counter;

    // JUCE shows menus only while one of its windows has had the keyboard focus
    ASSERT_TRUE (onMessageThread ([&] {
        look = juce::QMXLookAndFeel::getShared();
        owner = std::make_unique<controltest::ParameterOwner>();
        owner->setPlain (tubeMode, 2.0f);
        control = std::make_unique<juce::QMXIndexedControl> ((*owner)[tubeMode], static_cast<unsigned> (tubeMode));
        control->value.store ((*owner)[tubeMode].getValue());
        control->onMenuOpen.connect (&counter, &slidertest::MenuSignals::onMenu);
        const auto& r = control->getRecord();
        control->setBounds (20, 20, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        window = std::make_unique<juce::Component>();
        window->setLookAndFeel (look.get());
        window->setWantsKeyboardFocus (true);
        window->setBounds (100, 100, 300, 120);
        window->addAndMakeVisible (*control);
        window->addToDesktop (0);
        window->setVisible (true);
        focusHost = std::make_unique<juce::Component>();
        focusHost->setWantsKeyboardFocus (true);
        focusHost->setBounds (600, 500, 60, 40);
        focusHost->addToDesktop (0);
        focusHost->setVisible (true);
    }));
    ASSERT_TRUE (waitOnMessageThread ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    ASSERT_TRUE (onMessageThread ([&] { window->grabKeyboardFocus(); }));
    ASSERT_TRUE (waitOnMessageThread ([&] { return window->hasKeyboardFocus (true); }));

    // a click on the label opens the menu
    juce::Rectangle<int> anchor;
    ASSERT_TRUE (onMessageThread ([&] {
        const auto& v = control->getRecord().valueArea;
        const juce::Point<float> label (v.x + v.width / 2.0f, v.y + v.height / 2.0f);
        const auto now = static_cast<double> (juce::Time::currentTimeMillis());
        control->mouseDown (controltest::mouseEvent (*control, label, controltest::leftButton(), 1, now));
        control->mouseUp (controltest::mouseEvent (*control, label, controltest::leftButton(), 1, now));
        anchor = control->getMenuAnchor().getScreenBounds();
    }));
    // the menu window appears on a later message-loop pass; its rows are laid out once it shows
    ASSERT_TRUE (waitOnMessageThread ([] { auto* m = findMenuWindow(); return m != nullptr && rowsOf (*m).size() >= 5; }));

    juce::Component* menuWindow = nullptr;
    juce::Rectangle<int> menuBounds;
    std::vector<juce::Component*> rows;
    ASSERT_TRUE (onMessageThread ([&] {
        menuWindow = findMenuWindow();
        if (menuWindow == nullptr)
            return;
        menuBounds = menuWindow->getScreenBounds();
        rows = rowsOf (*menuWindow);
    }));
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (counter.opened, 1);
    EXPECT_EQ (control->getMenuOpenCount(), 1);
    // over its control: the menu is at least as wide as the value area and overlaps the anchor's column
    EXPECT_GE (menuBounds.getWidth(), juce::roundToInt (control->getRecord().valueArea.width));
    EXPECT_TRUE (menuBounds.getHorizontalRange().intersects (anchor.getHorizontalRange()));
    EXPECT_LT (std::abs (menuBounds.getCentreX() - anchor.getCentreX()), menuBounds.getWidth());
    ASSERT_GE (rows.size(), 5u);

    // the current mode (value 2, the third row) is ticked in the menu the control built
    int ticked = 0;
    ASSERT_TRUE (onMessageThread ([&] {
        const auto menu = control->buildChoiceMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;
    }));
    EXPECT_EQ (ticked, 3);
    glharness::saveScreenshot ("choice-menu.png");

    // a synthesised click on the fifth row (value 4): the pointer moves there, then presses and releases
    owner->host.events.clear();
    juce::Point<int> target;
    ASSERT_TRUE (onMessageThread ([&] { target = rows[4]->getScreenBounds().getCentre(); }));
    // the menu highlights the row under the pointer and watches the button on a timer: the pointer
    // settles before the press, and the press lasts a few of its ticks
    const auto clickTarget = [&] { return xclick::clickAt (target.x, target.y, testsupport::scaledMs (300), testsupport::scaledMs (600)); };
    const auto taken = [&] { return control->getMenuOpenCount() == 0 && owner->plain (tubeMode) == 4.0f; };
    ASSERT_TRUE (clickTarget());
    // (a wrong row times out here and shows below)
    bool took = waitOnMessageThread (taken, 5000);
    // The menu highlights a row only when its own mouse handling has seen the pointer over it; on a
    // loaded machine the press can come before that, and the menu then stays open with nothing
    // chosen. Such a click is made again, once: a wrong row, a second gesture or a menu that closed
    // without choosing still fails below.
    bool untouched = false;
    ASSERT_TRUE (onMessageThread ([&] { untouched = ! took && control->getMenuOpenCount() == 1 && owner->plain (tubeMode) == 2.0f && owner->host.events.empty(); }));
    if (untouched)
    {
        ASSERT_TRUE (clickTarget());
        took = waitOnMessageThread (taken);
    }
    EXPECT_TRUE (took);

    EXPECT_FLOAT_EQ (owner->plain (tubeMode), 4.0f);
    int begins = 0, ends = 0;
    for (const auto& e : owner->host.events)
    {
        begins += (e.kind == controltest::HostEvent::begin && e.index == tubeMode) ? 1 : 0;
        ends += (e.kind == controltest::HostEvent::end && e.index == tubeMode) ? 1 : 0;
    }
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (control->getMenuOpenCount(), 0);
    EXPECT_EQ (counter.closed, 1);

    ASSERT_TRUE (onMessageThread ([&] {
        juce::PopupMenu::dismissAllActiveMenus();
        window->removeFromDesktop();
        window->setLookAndFeel (nullptr);
        control.reset();
        window.reset();
        focusHost.reset();
        owner.reset();
        look.reset();
    }));
}
