/*
 * Checks that each gesture a control begins on a parameter is also ended, whatever order input
 * arrives in. Four players each own one control and feed it random mouse, wheel, key, focus,
 * visibility and rebuild events, while sharing one parameter owner, one clock and one random
 * generator. After the last step release must run for each player before the event log is judged,
 * because gestures may still be open. A second test ends a drag by destroying, hiding or disabling
 * the control without any mouse release.
 */
#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace controltest;
using juce::QMXControl;

namespace
{
// Per parameter, the host must see begin, end, begin, end ... and never an end first.
void expectAlternating (const RecordingHost& host, int seed)
{
    // A parameter not seen before starts as false, so an end that arrives first fails. A gesture
    // left open after the last event is not reported here, which is why the random test also
    // compares counts and asks the parameters.
    std::map<int, bool> open;
    for (const auto& e : host.events)
    {
        if (e.kind == HostEvent::begin)
        {
            EXPECT_FALSE (open[e.index]) << "second begin, parameter " << e.index << ", seed " << seed;
            open[e.index] = true;
        }
        else if (e.kind == HostEvent::end)
        {
            EXPECT_TRUE (open[e.index]) << "end without begin, parameter " << e.index << ", seed " << seed;
            open[e.index] = false;
        }
    }
}

// Players are filled from a brace list, so the first six members must keep this order. The
// generator is shared, so adding or removing a single draw changes all that follows for a given
// seed.
struct Player
{
    ParameterOwner& owner;
    FakeClock& clock;
    std::mt19937& random;
    int index;
    QMXControl::ControlClass cls;
    std::unique_ptr<DragControl> control;
    // Each player keeps its own time and copies it into the shared clock before acting, so its
    // control sees time move forward although the players take turns. It carries on when the
    // control is rebuilt.
    double time = 0.0;

    void create()
    {
        const auto& r = QMXControlRecords::at (static_cast<unsigned> (index));
        // The new control is complete before the assignment destroys the old one, so for a moment
        // both are attached to the same parameter.
        control = std::make_unique<DragControl> (owner[index], static_cast<unsigned> (index), QMXControl::optionsFor (cls, r));
        control->setClock (clock.function());
        control->setBounds (0, 0, 60, 60);
        control->scrollEnabled = 1;
    }

    // Both bounds of the distribution are inclusive, so the result runs from 0 to n - 1.
    int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }

    juce::ModifierKeys randomMods (bool button)
    {
        static const int choices[] = { 0, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier,
                                       juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier };
        return juce::ModifierKeys (choices[pick (5)] | (button ? juce::ModifierKeys::leftButtonModifier : 0));
    }

    void step()
    {
        auto& c = *control;
        // Time advances by 1 to 200 ms, so two events for one control never share a millisecond,
        // and the gaps fall on both sides of the list's 150 ms wheel interval.
        time += 1 + pick (200);
        clock.now = time;
        const juce::Point<float> p (static_cast<float> (pick (60)), static_cast<float> (pick (60)));
        // The argument must match the number of cases, 0 to 18. Events come without regard to
        // sense, such as a drag without a press or a second press without a release, and a drag is
        // twice as likely as a press of one kind.
        switch (pick (19))
        {
            case 0: c.mouseDown (mouseEvent (c, p, randomMods (true), 1, time, false, p)); break;
            case 1: c.mouseDown (mouseEvent (c, p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1, time)); break;
            case 2: c.mouseDown (mouseEvent (c, p, leftButton(), 2, time)); break;
            case 3:
            case 4: c.mouseDrag (mouseEvent (c, p, randomMods (true), 1, time, true, {})); break;
            case 5: c.mouseUp (mouseEvent (c, p, randomMods (false), 1, time, pick (2) == 0)); break;
            case 6: c.mouseWheelMove (mouseEvent (c, p, randomMods (false), 1, time), { 0.0f, pick (2) ? 0.5f : -0.5f, false, false, false }); break;
            case 7: c.handleFocusedKey (keyEvent (pick (2) ? juce::KeyPress::upKey : juce::KeyPress::leftKey, 0, 0, false)); break;
            case 8: c.handleFocusedKey (keyEvent (juce::KeyPress::downKey, 0, 0, true)); break;
            case 9:
            {
                auto up = keyEvent (pick (2) ? juce::KeyPress::upKey : juce::KeyPress::downKey);
                c.handleKeyUp (up);
                break;
            }
            case 10: c.handleFocusedKey (keyEvent (juce::KeyPress::returnKey)); break;
            case 11: c.handleFocusedKey (keyEvent (juce::KeyPress::tabKey)); break;
            case 12: c.handleFocusedKey (keyEvent (juce::KeyPress::escapeKey)); break;
            case 13: c.handleTypedCharacter (0x60); break;
            case 14: c.handleTypedCharacter (static_cast<juce::juce_wchar> ("12.5k-/t"[pick (8)])); break;
            // The string has eight characters, so the pick never reaches its terminating zero.
            case 15: c.focusLost (juce::Component::focusChangedDirectly); break;
            case 16:
                // The control is shown again at once so that later steps still have a visible one
                // to act on; the enabled state below is treated likewise.
                c.setVisible (false);
                c.setVisible (true);
                break;
            case 17:
                c.setEnabled (false);
                c.setEnabled (true);
                break;
            case 18: create(); break; // destroys the old control first
            default: break;
        }
        // Goes through control and not c, because a rebuild in the switch leaves c referring to a
        // destroyed object. This call also lets typed digits that have waited long enough commit.
        control->updateAnimations (true);
    }

    // releases every button and key and takes the focus away
    void release()
    {
        auto& c = *control;
        c.mouseUp (mouseEvent (c, {}, juce::ModifierKeys(), 1, time + 1000.0));
        for (int key : { juce::KeyPress::upKey, juce::KeyPress::downKey })
        {
            auto up = keyEvent (key);
            c.handleKeyUp (up);
        }
        // Steps may press Left as well, which gets no key release above, so losing the focus has
        // to close whatever is still held.
        c.focusLost (juce::Component::focusChangedDirectly);
    }
};
} // namespace

TEST (ControlGestures, RandomInputKeepsTheHostsGesturesBalanced)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The seed is part of the failure messages, so a failing sequence can be played again by
    // itself.
    for (int seed = 1; seed <= 12; ++seed)
    {
        ParameterOwner owner;
        FakeClock clock;
        std::mt19937 random (static_cast<std::mt19937::result_type> (seed));
        std::vector<Player> players;
        // The four parameters differ, so gestures on one of them come from one player's controls
        // only.
        players.push_back ({ owner, clock, random, 1, QMXControl::ControlClass::slider, {} });          // bipolar fader
        players.push_back ({ owner, clock, random, 25, QMXControl::ControlClass::slider, {} });         // note entry
        players.push_back ({ owner, clock, random, 3, QMXControl::ControlClass::indexedControl, {} });  // wrapping list
        players.push_back ({ owner, clock, random, 14, QMXControl::ControlClass::toggle, {} });         // choice digits
        for (auto& p : players)
            p.create();

        for (int n = 0; n < 400; ++n)
            players[static_cast<std::size_t> (std::uniform_int_distribution<int> (0, 3) (random))].step();
        for (auto& p : players)
            p.release();

        expectAlternating (owner.host, seed);
        EXPECT_EQ (owner.host.count (HostEvent::begin), owner.host.count (HostEvent::end)) << "seed " << seed;
        // Balanced counts would also hold with no gestures at all, so this makes sure that the
        // random input really opened some.
        EXPECT_GT (owner.host.count (HostEvent::begin), 10) << "seed " << seed;
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_FALSE (owner[i].isGestureActive()) << "parameter " << i << " seed " << seed;
        // The totals could agree while a single control still counted a gesture as open, so each
        // of the three sources is checked too.
        for (auto& p : players)
            for (int source : { 0, 1, 2 })
                EXPECT_EQ (p.control->openGestures (source), 0);
    }
}

TEST (ControlGestures, DestroyingOrHidingAControlMidDragEndsItsGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;
    const auto& r = QMXControlRecords::at (1);
    const auto options = QMXControl::optionsFor (QMXControl::ControlClass::slider, r);
    // The loop destroys the control, then hides it, then disables it. In the first case c is empty
    // afterwards, so the result is read from the parameter.
    for (int how = 0; how < 3; ++how)
    {
        auto c = std::make_unique<DragControl> (owner[1], 1u, options);
        c->setBounds (0, 0, 63, 284);
        c->mouseDown (mouseEvent (*c, { 5.0f, 50.0f }, leftButton(), 1, 0.0, false, { 5.0f, 50.0f }));
        c->mouseDrag (mouseEvent (*c, { 5.0f, 40.0f }, leftButton(), 1, 5.0, true, { 5.0f, 50.0f }));
        EXPECT_TRUE (owner[1].isGestureActive());
        if (how == 0)
            c.reset();
        else if (how == 1)
            c->setVisible (false);
        else
            c->setEnabled (false);
        EXPECT_FALSE (owner[1].isGestureActive()) << how;
    }
    // a fresh control's gesture reaches the host again
    DragControl again (owner[1], 1u, options);
    // The count is taken after the interrupted drags, so exactly one more begin shows that none of
    // them left the parameter blocked.
    const int begins = owner.host.count (HostEvent::begin);
    again.mouseDown (mouseEvent (again, {}, leftButton()));
    EXPECT_EQ (owner.host.count (HostEvent::begin), begins + 1);
    again.mouseUp (mouseEvent (again, {}, leftButton()));
    // Nothing is random here; the 0 only fills the seed in the messages.
    expectAlternating (owner.host, 0);
}
