// Real pop-up menus, a tooltip, the X clipboard and delayed calls, under Xvfb.
#include "GLHarness.h"
#include "MouseEvents.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/textedit/QMXTextEditor.h"
#include "gui/widgets/QMXDrawableCustomComponent.h"
#include "gui/widgets/QMXHelpers.h"
#include "gui/widgets/QMXPopupMenu.h"
#include "gui/widgets/QMXTooltipClient.h"
#include "gui/widgets/QMXTooltipWindow.h"

#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using glharness::onMessageThread;
using glharness::waitOnMessageThread;

namespace
{
// Called from the test thread, outside onMessageThread, so that timers and window events go on
// being handled during the wait.
void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

// JUCE components are read on the message thread only. The result travels back through a local
// captured by reference, which relies on onMessageThread returning after the call has run.
bool isShowing (juce::Component* c)
{
    bool showing = false;
    onMessageThread ([&] { showing = c->isShowing(); });
    return showing;
}

// Touches JUCE's modal stack directly, so it has to run on the message thread; callers hand it to
// waitOnMessageThread. The count is checked first because an empty stack has no component 0 to
// ask.
bool menuIsOpen()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 && modal.getModalComponent (0)->isShowing();
}

struct MenusX : ::testing::Test
{
    // JUCE shows menus and tooltips only while one of its windows has had the keyboard focus: a small
    // focused window stands in for the editor
    static void SetUpTestSuite()
    {
        onMessageThread ([] {
            focusHost = std::make_unique<juce::Component>();
            focusHost->setWantsKeyboardFocus (true);
            focusHost->setBounds (600, 500, 60, 40);
            focusHost->addToDesktop (0);
            focusHost->setVisible (true);
        });
        // A component can take the focus only once it is on screen, and the window system grants
        // the focus later still. That is why there is one wait before the grab and another after
        // it.
        ASSERT_TRUE (waitOnMessageThread ([] { return focusHost->isShowing() && focusHost->getPeer() != nullptr; }));
        onMessageThread ([] { focusHost->grabKeyboardFocus(); });
        ASSERT_TRUE (waitOnMessageThread ([] { return focusHost->hasKeyboardFocus (true); }));
    }
    static void TearDownTestSuite()
    {
        onMessageThread ([] { focusHost.reset(); });
    }
    // Static, so one focused window serves the whole suite. It is released in TearDownTestSuite
    // because a component must be deleted on the message thread.
    static inline std::unique_ptr<juce::Component> focusHost;

    MenusX()
    {
        onMessageThread ([] { ASSERT_TRUE (juce::Process::isForegroundProcess()); });
        onMessageThread ([this] { look = juce::QMXLookAndFeel::getShared(); });
    }
    ~MenusX() override
    {
        onMessageThread ([this] {
            juce::PopupMenu::dismissAllActiveMenus();
            look.reset();
        });
        // Dismissed menus close later, from the message loop. Waiting here keeps a menu of this
        // test from being taken for one of the next test by menuIsOpen().
        EXPECT_TRUE (waitOnMessageThread ([] { return ! menuIsOpen(); }));
    }

    // Opens the menu at a fixed one-pixel target and returns once its window is showing. The wait
    // is needed because showMenuAsync comes back before that.
    void show (juce::PopupMenu& menu)
    {
        onMessageThread ([&] {
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 150, 1, 1 }).withMinimumWidth (30));
        });
        EXPECT_TRUE (waitOnMessageThread (menuIsOpen));
    }

    std::shared_ptr<juce::QMXLookAndFeel> look;
};

QMXDrawingList circleDrawing (std::uint32_t argb)
{
    kyr::canvas::QMXPath path;
    path.addCircle (20.0f, 10.0f, 8.0f);
    QMXDrawingList list;
    list.mItems.push_back (QMXDrawingItem::fromPath (path, argb));
    return list;
}
} // namespace

TEST_F (MenusX, PopupWithHeaderDrawableRowAndDisabledRow)
{
    juce::PopupMenu menu;
    // A counted reference of the test's own, so the row can still be queried whatever the menu
    // does with its reference.
    juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> drawable;
    onMessageThread ([&] {
        juce::QMXPopupMenu::addHeader (menu, "Tape Mode");
        const auto red = circleDrawing (0xffd22d72u);
        const auto white = circleDrawing (0xffffffffu);
        juce::PopupMenu::Item item ("Drawn");
        item.itemID = 2;
        drawable = new juce::QMXDrawableCustomComponent (item, red, white);
        // The unique_ptr only carries the row into addCustomItem, where the menu takes it over
        // into a counted reference. The count is shared with the pointer above, so the row is
        // deleted once.
        menu.addCustomItem (2, std::unique_ptr<juce::PopupMenu::CustomComponent> (drawable.get()), nullptr, "Drawn");
        menu.addItem (3, "Disabled Row", false);
        menu.addItem (4, "Preferences");
        menu.addItem (5, "Ticked Row", true, true);
    });
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    // This raw pointer stays valid to the end of the test because the menu declared above keeps
    // its reference to the header row.
    auto* header = it.getItem().customComponent.get();
    ASSERT_NE (header, nullptr);

    show (menu);
    EXPECT_TRUE (isShowing (header));
    EXPECT_TRUE (isShowing (drawable.get()));
    int headerHeight = 0, idealW = 0, idealH = 0;
    onMessageThread ([&] {
        headerHeight = header->getHeight();
        look->getIdealMenuItemSize ("Tape Mode", false, idealW, idealH, juce::PopupMenu::Options(), true);
    });
    // The open menu must give the header the height its look and feel asks for, not that of an
    // ordinary row.
    EXPECT_EQ (headerHeight, idealH);
    glharness::saveScreenshot ("popup-menu.png");

    onMessageThread ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    EXPECT_TRUE (waitOnMessageThread ([&] { return ! header->isShowing(); }));
}

TEST_F (MenusX, CustomRowClosesTheMenuAfterItsDelayOnly)
{
    // 850 is a row that closes the menu after that many milliseconds, 0 one that leaves it open.
    for (const int delay : { 850, 0 })
    {
        SCOPED_TRACE (delay);
        juce::PopupMenu menu;
        juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> row;
        onMessageThread ([&] {
            auto label = std::make_unique<juce::Label> ("diag", "CPU 3 %");
            label->setSize (120, 20);
            row = new juce::QMXPopupMenu::CustomComponent (std::move (label), 120, 20, delay);
            menu.addCustomItem (1, std::unique_ptr<juce::PopupMenu::CustomComponent> (row.get()), nullptr, "diag");
            menu.addItem (2, "Other");
        });
        show (menu);
        ASSERT_TRUE (isShowing (row.get()));
        // The click is delivered by a direct call, so the delay starts here and does not depend on
        // X input.
        onMessageThread ([&] { row->mouseDown (kyr::menus::test::mouseEvent (*row, { 5.0f, 5.0f })); });
        // not before its delay (an unscaled lower bound)
        sleepMs (400);
        EXPECT_TRUE (isShowing (row.get()));
        if (delay == 0)
        {
            // a row without a delay keeps the menu open: give a close every chance to show
            sleepMs (1100);
            EXPECT_TRUE (isShowing (row.get()));
        }
        else
        {
            EXPECT_TRUE (waitOnMessageThread ([&] { return ! row->isShowing(); }));
        }
        // Needed for the row that kept its menu open, so that each round ends without a menu on
        // screen.
        onMessageThread ([] { juce::PopupMenu::dismissAllActiveMenus(); });
        EXPECT_TRUE (waitOnMessageThread ([] { return ! menuIsOpen(); }));
    }
}

namespace
{
// Component and client in one object, since a JUCE tooltip window looks for the client interface
// on the component under the mouse.
struct TipComponent : juce::Component, juce::QMXTooltipClient
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
};
} // namespace

TEST_F (MenusX, TooltipAppearsOverAComponentAfterTheDelay)
{
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<TipComponent> tip;
    std::unique_ptr<juce::QMXTooltipWindow> tipWindow;
    onMessageThread ([&] {
        window = std::make_unique<juce::Component>();
        tip = std::make_unique<TipComponent>();
        window->setBounds (100, 100, 300, 200);
        tip->setBounds (50, 50, 120, 60);
        window->addAndMakeVisible (*tip);
        window->addToDesktop (0);
        window->setVisible (true);
        // The order matters: show() does nothing unless the client is hovered, so text and hover
        // state come first.
        tip->setTooltipText ("Drive: 3.5 dB");
        tip->setHovered (true);
        tip->show();
        tipWindow = std::make_unique<juce::QMXTooltipWindow>();
        tipWindow->setOpaque (false);
    });
    ASSERT_TRUE (waitOnMessageThread ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    // the pointer is moved, and the move is handed to the window as X would (Xvfb sends no motion event
    // for a warped pointer)
    onMessageThread ([&] {
        // Window origin, component origin and an offset inside the component add up to the screen
        // point 180, 170. The event below carries the same point relative to the window: 180 - 100
        // = 80 and 170 - 100 = 70.
        juce::Desktop::setMousePosition ({ 100 + 50 + 30, 100 + 50 + 20 });
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 80.0f, 70.0f }, {},
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
    });
    // Shorter than the tooltip's delay, so the window must still be hidden when it is read.
    sleepMs (300);
    bool early = true;
    onMessageThread ([&] { early = tipWindow->isVisible(); });
    EXPECT_FALSE (early);

    EXPECT_TRUE (waitOnMessageThread ([&] { return tipWindow->isVisible(); }));
    juce::Rectangle<int> tipBounds;
    onMessageThread ([&] { tipBounds = tipWindow->getScreenBounds(); });
    // below right of the mouse
    EXPECT_EQ (tipBounds.getX(), 180 + 8);
    EXPECT_EQ (tipBounds.getY(), 170 + 18);
    glharness::saveScreenshot ("tooltip.png");

    onMessageThread ([&] {
        // The tooltip window goes first, while the component it shows a tip for still exists, then
        // the child before its parent.
        tipWindow.reset();
        tip.reset();
        window.reset();
    });
}

TEST_F (MenusX, ClipboardRoundTripAndAnAllSpacePasteInsertsNothing)
{
    onMessageThread ([] {
        // Empties the clipboard first, so the text pasted below can only come from copy().
        juce::QMXTextEditor::setClipboard ({}, {});
        juce::QMXTextEditor from, to;
        from.setSize (200, 24);
        to.setSize (200, 24);
        from.setText (juce::String::fromUTF8 ("Grüße aus Köln"));
        from.selectAll();
        from.copy();
        to.paste();
        EXPECT_EQ (to.getText(), juce::String::fromUTF8 ("Grüße aus Köln"));
        // The caret counts characters, not bytes: the text has 14 characters but 17 bytes in
        // UTF-8, as ü, ß and ö take two each.
        EXPECT_EQ (to.getCaretPosition(), 14);

        juce::SystemClipboard::copyTextToClipboard ("   ");
        to.paste();
        EXPECT_EQ (to.getText(), juce::String::fromUTF8 ("Grüße aus Köln"));
    });
}

TEST_F (MenusX, AsyncFunctionRunsOnceAndNeverAfterItIsDestroyed)
{
    // Atomic because the calls add to it on the message thread while the test thread polls it.
    std::atomic<int> runs { 0 };
    std::unique_ptr<juce::QMXHelpers::AsyncFunction> once, dropped;
    onMessageThread ([&] {
        once = std::make_unique<juce::QMXHelpers::AsyncFunction> ([&] { ++runs; });
        once->start (30);
        // Adding 100 instead of 1 tells the two calls apart: 101 would mean that the dropped one
        // ran, 2 that the other ran twice.
        dropped = std::make_unique<juce::QMXHelpers::AsyncFunction> ([&] { runs += 100; });
        dropped->start (30);
        // Dropped within the same message-thread call that started it, so its timer has no chance
        // to fire in between.
        dropped.reset();
    });
    EXPECT_TRUE (testsupport::waitFor ([&] { return runs.load() > 0; }, 5000));
    // both were due at the same time: a dropped call that still ran would have by now
    sleepMs (100);
    EXPECT_EQ (runs.load(), 1);
    onMessageThread ([&] { EXPECT_FALSE (once->isTimerRunning()); once.reset(); });
}
