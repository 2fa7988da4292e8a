// The clickable link and the rectangle split.
#include "gui/widgets/QMXClickableLink.h"
#include "gui/widgets/QMXHelpers.h"
#include "MouseEvents.h"
#include "support/TextTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace
{
// Swaps the link's opener for one that records addresses, so a click never reaches a browser. The
// opener is static and captures this fixture, so the destructor has to clear it before the next
// test.
struct Link : ::testing::Test
{
    Link()
    {
        // Passing false leaves GET parameters out of the recorded text.
        juce::QMXClickableLink::setOpener ([this] (const juce::URL& url) { opened.push_back (url.toString (false)); });
    }
    ~Link() override { juce::QMXClickableLink::setOpener ({}); }

    void click (juce::QMXClickableLink& link)
    {
        // A press alone counts as the click; no mouseUp is sent.
        link.mouseDown (kyr::menus::test::mouseEvent (link, { 5.0f, 5.0f }));
    }

    // Declared first so that JUCE is running before the other members exist and shuts down after
    // they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<juce::String> opened;
};
} // namespace

TEST_F (Link, EmptyUrlOpensNothingAndAnAddressOpensOnce)
{
    // The first click comes before any setLink, the second after one with a text but no address.
    // Neither may reach the opener.
    juce::QMXClickableLink link;
    click (link);
    link.setLink ("Manual", "");
    click (link);
    EXPECT_TRUE (opened.empty());

    link.setLink ("Manual", "https://example.com/manual");
    link.mouseMove (kyr::menus::test::mouseEvent (link, { 5.0f, 5.0f }));
    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    click (link);
    // Stops the test here on a wrong count, since opened[0] must not be read from an empty vector.
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://example.com/manual");
}

TEST_F (Link, NewTextIsShapedOnceAndRepaintsReuseIt)
{
    juce::QMXClickableLink link;
    // The painter is driven directly, without a window, so the bounds it centres the text in are
    // set by hand.
    link.getScaffold()->mBounds = { 0, 0, 200, 40 };
    auto& painter = *link.getPainter();
    auto surface = kyr::gui::test::makeSurface (200, 40);

    painter.paint (surface->getCanvas());
    // Without a text, painting must neither shape a line nor leave ink.
    EXPECT_EQ (painter.getShapeCount(), 0);
    EXPECT_EQ (kyr::gui::test::inkedPixels (*surface), 0);

    link.setLink ("Open the manual", "https://example.com");
    painter.paint (surface->getCanvas());
    painter.paint (surface->getCanvas());
    EXPECT_EQ (painter.getShapeCount(), 1);
    EXPECT_EQ (painter.getLine().text(), "Open the manual");
    EXPECT_GT (kyr::gui::test::inkedPixels (*surface), 100);

    // the text is centred: its ink (with the underline) spans the middle symmetrically
    int minX = 200, maxX = -1;
    // Both limits start outside the surface, so the first inked pixel sets them. Ink from 50 to
    // 149, for example, has its middle at 99.5, within the 3 pixels allowed.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if ((surface->getPixel (x, y) >> 24) != 0)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
            }
    EXPECT_NEAR ((minX + maxX) * 0.5, 100.0, 3.0);

    // The address stays the same, so it is the new text that must cause the second shaping.
    link.setLink ("Other", "https://example.com");
    painter.paint (surface->getCanvas());
    EXPECT_EQ (painter.getShapeCount(), 2);
    EXPECT_EQ (painter.getLine().text(), "Other");
}

// Sides 0 to 3 are top, right, bottom and left; other values give two empty rectangles, not the
// input back. The amount is not clamped: taking 80 from the top of a height of 50 leaves y = 20 +
// 80 = 100 and height 50 - 80 = -30.
TEST (RectSplit, RemoveFromSideTable)
{
    using QMXRect::Rect;
    const Rect r { 10.0f, 20.0f, 100.0f, 50.0f };
    struct Case
    {
        int side;
        float amount;
        Rect removed;
        Rect remaining;
    };
    const Case cases[] = {
        { 0, 5.0f, { 10, 20, 100, 5 }, { 10, 25, 100, 45 } },
        { 1, 5.0f, { 105, 20, 5, 50 }, { 10, 20, 95, 50 } },
        { 2, 5.0f, { 10, 65, 100, 5 }, { 10, 20, 100, 45 } },
        { 3, 5.0f, { 10, 20, 5, 50 }, { 15, 20, 95, 50 } },
        { 4, 5.0f, {}, {} },
        { -1, 5.0f, {}, {} },
        { 0, 80.0f, { 10, 20, 100, 80 }, { 10, 100, 100, -30 } },
        { 3, 130.0f, { 10, 20, 130, 50 }, { 140, 20, -30, 50 } },
    };
    for (const auto& c : cases)
    {
        const auto split = QMXRect::removeFromSide (r, c.amount, c.side);
        EXPECT_EQ (split.removed, c.removed) << "side " << c.side << " amount " << c.amount;
        EXPECT_EQ (split.remaining, c.remaining) << "side " << c.side << " amount " << c.amount;
    }
}

namespace
{
// Both delayed calls are started right after the message thread sat busy while JUCE's timer thread
// waited for it to take a tick; JUCE counts that wait against a timer started next, so a plain
// timer of 300 ms would fire after about 50.
struct DelayedCall : ::testing::Test
{
    // Does nothing itself; a running timer is what gives JUCE's timer thread a tick to wait on
    // during the stall.
    struct Tick : juce::Timer
    {
        void timerCallback() override {}
    };

    DelayedCall()
    {
        tick.startTimer (16);
        testsupport::pumpMessagesFor (40);
    }

    // starts the call with `start` after stalling the message thread; the time until it ran
    std::chrono::steady_clock::duration runAfterAStall (const std::function<void (std::function<void()>)>& start)
    {
        // Blocks the message thread, so a tick that falls due cannot be taken until pumping
        // resumes. The clock starts after this, which keeps the stall out of the measured time.
        juce::Thread::sleep (250);
        const auto begun = std::chrono::steady_clock::now();
        // Starting at begun means a call that never runs yields a duration of 0, which also fails
        // the callers' lower bound.
        auto ranAt = begun;
        bool ran = false;
        start ([&] { ran = true; ranAt = std::chrono::steady_clock::now(); });
        testsupport::pumpMessagesUntil ([&] { return ran; }, 3000);
        EXPECT_TRUE (ran);
        return ranAt - begun;
    }

    // Declared before tick, so the timer is destroyed while JUCE is still up.
    juce::ScopedJuceInitialiser_GUI gui;
    Tick tick;
};

TEST_F (DelayedCall, AsyncFunctionWaitsItsWholeDelay)
{
    juce::QMXHelpers::AsyncFunction call;
    const auto took = runAfterAStall ([&] (std::function<void()> f) {
        call.function = std::move (f);
        call.start (300);
    });
    // This is the bound that catches a delay shortened by the stall: firing after about 50 ms
    // fails it. The upper bound is loose, as it depends on the machine's speed.
    EXPECT_GE (took, std::chrono::milliseconds (300));
    EXPECT_LT (took, testsupport::scaled (std::chrono::milliseconds (1500)));
}

TEST_F (DelayedCall, CallAfterDelayWaitsItsWholeDelay)
{
    // Here the helper is handed the function outright, whereas the test above keeps an
    // AsyncFunction alive while it waits.
    const auto took = runAfterAStall ([] (std::function<void()> f) { juce::QMXHelpers::callAfterDelay (300, std::move (f)); });
    EXPECT_GE (took, std::chrono::milliseconds (300));
    EXPECT_LT (took, testsupport::scaled (std::chrono::milliseconds (1500)));
}
} // namespace
