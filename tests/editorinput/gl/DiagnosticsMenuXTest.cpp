// The diagnostics item in a real pop-up menu under Xvfb: live usage lines, the copy on click, the
// confirmation and the delayed close.
#include "GLHarness.h"
#include "editor/diagnostics/QMXDiagnostic.h"
#include "gui/core/QMXLookAndFeel.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using glharness::onMessageThread;
using glharness::waitOnMessageThread;

namespace
{
void sleepMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

// Builds a single left click without a drag: the press position equals the current one and both
// times are the same. The component is both the event's target and its originator.
juce::MouseEvent clickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

// A measuring thread: brackets simulated 1 ms of work per 10 ms block while running.
struct FakeAudio
{
    explicit FakeAudio (std::shared_ptr<QMXCPUUsage> r) : record (std::move (r)) {}
    // Destroying a std::thread that is still joinable terminates the program, so stopping here
    // also covers a test that leaves early.
    ~FakeAudio() { stop(); }
    void start()
    {
        thread = std::thread ([this] {
            while (! done)
            {
                record->start();
                sleepMs (1);
                // 480 samples at 48000 Hz last 10 ms, which matches the 1 ms and 9 ms sleeps of
                // one pass.
                record->stop (480, 48000.0);
                sleepMs (9);
            }
        });
    }
    // May be called again, as the destructor does after an explicit stop, because a joined thread
    // is no longer joinable. The flag stays set, so an object measures for one run only.
    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }
    std::shared_ptr<QMXCPUUsage> record;
    std::atomic<bool> done { false };
    std::thread thread;
};
} // namespace

TEST (DiagnosticsMenuX, LiveItemCopiesAndClosesLater)
{
    std::unique_ptr<juce::Component> focusHost;
    std::shared_ptr<juce::QMXLookAndFeel> look;
    onMessageThread ([&] {
        look = juce::QMXLookAndFeel::getShared();
        focusHost = std::make_unique<juce::Component>();
        focusHost->setWantsKeyboardFocus (true);
        focusHost->setBounds (600, 500, 60, 40);
        focusHost->addToDesktop (0);
        focusHost->setVisible (true);
    });
    // JUCE gives keyboard focus only to a component that is showing, so the window must be up
    // before the grab below.
    ASSERT_TRUE (waitOnMessageThread ([&] { return focusHost->isShowing() && focusHost->getPeer() != nullptr; }));
    onMessageThread ([&] { focusHost->grabKeyboardFocus(); });
    ASSERT_TRUE (waitOnMessageThread ([&] { return focusHost->hasKeyboardFocus (true); }));

    auto dsp = std::make_shared<QMXCPUUsage>();
    auto gpu = std::make_shared<QMXCPUUsage>();
    const QMXDiagnostic::InfoMap info { { "architecture", "x86_64" }, { "format", "VST3" }, { "version", "3.14.0" } };
    std::atomic<int> clicks { 0 };
    juce::PopupMenu menu;
    // keeps the row alive after the menu has let go of it
    juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> row;
    QMXDiagnostic::TextCaches* content = nullptr;
    onMessageThread ([&] {
        auto item = QMXDiagnostic::getPopupMenu (info, dsp, gpu, *look, [&] { ++clicks; });
        // Taken before the item is moved into the menu, which leaves the local pointer empty.
        // content is a plain pointer to the row's child, so it stays valid only while row holds
        // the component.
        row = item.get();
        content = dynamic_cast<QMXDiagnostic::TextCaches*> (row->getChildComponent (0));
        menu.addCustomItem (351, std::move (item), nullptr, "Diagnostics");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 80, 1, 1 }));
    });
    ASSERT_NE (content, nullptr);
    // making the item enabled both meters and restarted them
    EXPECT_TRUE (dsp->isEnabled());
    EXPECT_TRUE (gpu->isEnabled());
    EXPECT_GT (content->getWidth(), 100);
    EXPECT_GT (content->getHeight(), 100);

    // Reads the runs on the message thread, where the live item belongs, so the test thread can
    // poll the text.
    const auto text = [&] {
        juce::String joined;
        onMessageThread ([&] { joined = QMXDiagnostic::joinRuns (content->runs); });
        return joined;
    };
    // showMenuAsync returns at once, so the row may not be on screen yet.
    ASSERT_TRUE (waitOnMessageThread ([&] { return row->isShowing(); }));
    bool showing = true;
    // no audio has run yet
    EXPECT_TRUE (testsupport::waitFor ([&] { return text().contains ("DSP Usage: Loading..."); }, 5000, 20)) << text();
    glharness::saveScreenshot ("diagnostics-loading.png");

    FakeAudio dspAudio (dsp), gpuAudio (gpu);
    dspAudio.start();
    gpuAudio.start();
    // Both meters must have left the loading state, since one remaining "Loading..." in the joined
    // text fails the condition.
    EXPECT_TRUE (testsupport::waitFor ([&] {
        const auto now = text();
        return ! now.contains ("Loading...") && now.contains ("%\n");
    }, 4000, 100)) << text();
    glharness::saveScreenshot ("diagnostics.png");

    // Taken before the click, so the measured time includes handling the click, the sleep and the
    // screenshot. It can therefore exceed the close delay but not fall short of it when the menu
    // closes on time.
    const auto start = juce::Time::getMillisecondCounter();
    onMessageThread ([&] { content->mouseDown (clickOn (*content)); });
    EXPECT_EQ (clicks.load(), 1);
    // Long enough for the click to show its effect, yet short of the close delay, so the item must
    // be marked as copied while the menu is still open.
    sleepMs (300);
    bool copied = false;
    onMessageThread ([&] {
        copied = content->copied;
        showing = row->isShowing();
    });
    EXPECT_TRUE (copied);
    EXPECT_TRUE (showing);
    glharness::saveScreenshot ("diagnostics-copied.png");
    // Polls until the row disappears. The limit ends the loop if the menu stays open, and the
    // check on showing then fails.
    while (showing && juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32> (testsupport::scaledMs (4000)))
    {
        sleepMs (20);
        onMessageThread ([&] { showing = row->isShowing(); });
    }
    const auto closedAfter = static_cast<int> (juce::Time::getMillisecondCounter() - start);
    EXPECT_FALSE (showing);
    EXPECT_GE (closedAfter, QMXDiagnostic::closeDelayMs);
    // the upper bound leaves room for the screenshot taken above and a loaded machine (1430 ms seen)
    EXPECT_LE (closedAfter, testsupport::scaledMs (2500));

    dspAudio.stop();
    gpuAudio.stop();
    // Components are released on the message thread, and the row goes before the look it was
    // created with.
    onMessageThread ([&] {
        focusHost.reset();
        row = nullptr;
        look.reset();
    });
}
