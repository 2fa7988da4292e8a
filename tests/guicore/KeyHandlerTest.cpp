/*
 * Drives the key handler through a component that is its own handler, with a settable clock and a
 * set of keys that count as physically down. A press goes through keyPressed, which calls
 * handleKeyDown and remembers the key in heldKeys if it was accepted. A release goes through
 * keyStateChanged, which compares heldKeys with the set of keys still down and offers the missing
 * ones to handleKeyUp. The tests read heldKeys and the recorded events to check both directions.
 */
#include "gui/core/QMXKeyHandler.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// a key-handling component as the controls are: the component is its own handler
struct KeyTarget : juce::Component, juce::QMXKeyHandler
{
    KeyTarget()
    {
        // Both hooks replace the real clock and keyboard, so time moves and keys go up only when a
        // test says so.
        setClock ([this] { return clockMs; });
        setKeyStateQuery ([this] (int code) { return down.contains (code); });
    }

    bool handleKeyDown (QMXKeyEvent& event) override
    {
        downs.push_back (event);
        return acceptDown;
    }
    bool handleKeyUp (QMXKeyEvent& event) override
    {
        ups.push_back (event);
        return acceptUp;
    }

    // JUCE's sequence for a key that goes down (and repeats while held)
    bool press (int code)
    {
        down.insert (code);
        // The qualified name is needed: juce::Component has a keyPressed of its own, and an
        // unqualified call would be ambiguous between the two bases.
        return QMXKeyHandler::keyPressed (juce::KeyPress (code), this);
    }
    bool release (std::initializer_list<int> codes)
    {
        // The codes must leave the set before the call, because JUCE reports only that some key
        // changed and the handler finds out which by asking the key state query.
        for (int code : codes)
            down.erase (code);
        return QMXKeyHandler::keyStateChanged (false, this);
    }

    std::int64_t clockMs = 1000;
    std::set<int> down;
    std::vector<QMXKeyEvent> downs, ups;
    bool acceptDown = true;
    bool acceptUp = true;
};

TEST (KeyHandler, RepeatsAreMarkedOrConsumed)
{
    for (const bool ignoreRepeats : { false, true })
    {
        KeyTarget target;
        target.ignoreRepeats = ignoreRepeats ? 1 : 0;
        EXPECT_TRUE (target.press ('A'));
        // Moving the clock between the presses lets the checks tell the time of a repeat, 1500,
        // from that of the first press, 1000.
        target.clockMs = 1500;
        EXPECT_TRUE (target.press ('A'));
        EXPECT_TRUE (target.press ('A'));
        if (ignoreRepeats)
        {
            // Ignored repeats still return true from press, so they are consumed and do not travel
            // on to other components, but the handler is not called for them.
            ASSERT_EQ (target.downs.size(), 1u);
        }
        else
        {
            ASSERT_EQ (target.downs.size(), 3u);
            EXPECT_EQ (target.downs[0].isRepeat, 0);
            EXPECT_EQ (target.downs[1].isRepeat, 1);
            EXPECT_EQ (target.downs[2].isRepeat, 1);
            EXPECT_EQ (target.downs[2].eventTimeMs, 1500);
        }
        EXPECT_EQ (target.downs[0].eventTimeMs, 1000);
        EXPECT_EQ (target.downs[0].pressTimeMs, 1000);
        EXPECT_EQ (target.downs[0].originator, &target);
        // Repeats do not add entries: three presses of one key leave one held key.
        EXPECT_EQ (target.heldKeys.size(), 1u);

        target.clockMs = 2000;
        EXPECT_TRUE (target.release ({ 'A' }));
        ASSERT_EQ (target.ups.size(), 1u);
        EXPECT_EQ (target.ups[0].key.getKeyCode(), 'A');
        EXPECT_EQ (target.ups[0].eventTimeMs, 2000);
        EXPECT_TRUE (target.heldKeys.empty());
    }
}

TEST (KeyHandler, AKeyDownThatIsNotHandledIsNotRemembered)
{
    KeyTarget target;
    target.acceptDown = false;
    EXPECT_FALSE (target.press ('B'));
    EXPECT_TRUE (target.heldKeys.empty());
    // With nothing remembered there is no release to report, so the key-up is left for others,
    // just as the key-down was.
    EXPECT_FALSE (target.release ({ 'B' }));
    EXPECT_TRUE (target.ups.empty());
    // and its next press is no repeat
    target.acceptDown = true;
    EXPECT_TRUE (target.press ('B'));
    EXPECT_EQ (target.downs.back().isRepeat, 0);
}

TEST (KeyHandler, TwoReleasedKeysReportTheLowerCodeAndDropTheOther)
{
    KeyTarget target;
    // Pressed in an order that differs from the code order, so the result shows that the codes
    // decide: 'C' is 67, 'M' 77 and 'Z' 90.
    target.press ('Z');
    target.press ('C');
    target.press ('M');
    // a press still held stays; the two released go, the lower code reported first
    EXPECT_TRUE (target.release ({ 'Z', 'C' }));
    // The first accepted release ends the reporting. 'Z' gets no key-up of its own, yet it leaves
    // heldKeys, otherwise its next press would look like a repeat.
    ASSERT_EQ (target.ups.size(), 1u);
    EXPECT_EQ (target.ups[0].key.getKeyCode(), 'C');
    EXPECT_EQ (target.heldKeys.size(), 1u);
    EXPECT_TRUE (target.heldKeys.contains ('M'));

    // when the first release is not handled, the next released key is offered
    target.ups.clear();
    // 'M' is still held from the first part, so 'C' and 'M' are now the two keys to release.
    target.press ('C');
    target.acceptUp = false;
    EXPECT_FALSE (target.release ({ 'C', 'M' }));
    ASSERT_EQ (target.ups.size(), 2u);
    EXPECT_EQ (target.ups[0].key.getKeyCode(), 'C');
    EXPECT_EQ (target.ups[1].key.getKeyCode(), 'M');
    // Refused releases are forgotten as well; the return value only tells whether a handler took
    // one.
    EXPECT_TRUE (target.heldKeys.empty());
}

TEST (KeyHandler, OnlyItsOwnComponentAndReleasesCount)
{
    KeyTarget target;
    juce::Component other;
    EXPECT_FALSE (target.QMXKeyHandler::keyPressed (juce::KeyPress ('A'), &other));
    EXPECT_FALSE (target.QMXKeyHandler::keyPressed (juce::KeyPress ('A'), nullptr));
    EXPECT_TRUE (target.downs.empty());
    target.press ('A');
    // Erased directly and not through release(), so a real release is pending. The two calls below
    // must turn it down for their arguments alone: a foreign component, then a change that reports
    // a key going down.
    target.down.erase ('A');
    EXPECT_FALSE (target.QMXKeyHandler::keyStateChanged (false, &other));
    EXPECT_FALSE (target.QMXKeyHandler::keyStateChanged (true, &target));
    EXPECT_TRUE (target.ups.empty());
    EXPECT_TRUE (target.isHandlerFor (&target));
    EXPECT_FALSE (target.isHandlerFor (&other));
}

TEST (KeyHandler, ClearingHeldKeysDuringAHandlerForgetsThePress)
{
    struct Clearing : KeyTarget
    {
        bool handleKeyDown (QMXKeyEvent& event) override
        {
            KeyTarget::handleKeyDown (event);
            // The handler returns true after clearing, so the press counts as handled, but the
            // caller must not put the key back into heldKeys.
            clearHeldKeys();
            return true;
        }
        bool handleKeyUp (QMXKeyEvent& event) override
        {
            KeyTarget::handleKeyUp (event);
            clearHeldKeys(); // while the release walk is running
            return false;
        }
    };
    Clearing target;
    EXPECT_TRUE (target.press ('A'));
    EXPECT_TRUE (target.heldKeys.empty());

    // a release handler that clears the keys ends the walk safely
    target.heldKeys['B'] = QMXKeyEvent { juce::KeyPress ('B'), 0, 0, 0, &target };
    // Both entries are set by hand, since a press would be cleared again by handleKeyDown. Neither
    // code is in the down set, so both count as released even though release() is given no codes.
    target.heldKeys['C'] = QMXKeyEvent { juce::KeyPress ('C'), 0, 0, 0, &target };
    EXPECT_FALSE (target.release ({}));
    // Returning false would normally pass the walk on to 'C', but the map was emptied under it, so
    // it must stop after 'B'.
    EXPECT_EQ (target.ups.size(), 1u);
    EXPECT_TRUE (target.heldKeys.empty());
}
} // namespace
