/*
 * Each test drives a control through the same handlers JUCE would call (mouse, wheel, keys, typed
 * characters), then checks the parameter in owner, the begin and end events recorded by its host,
 * and the control's own state. The Controls fixture supplies the shared pieces: owner holds the
 * parameters, clock is a time source moved by hand, and the make helpers tie a control to both.
 * Plain values pass through setPlain and plain, while timed behaviour needs clock.now or the event
 * time to advance, and sometimes a call to updateAnimations. Tests needing an unusual record edit
 * a copy and build the control from that.
 */
#include "ControlFixture.h"

#include "gui/controls/QMXControlColours.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/core/QMXLookAndFeel.h"

#include <gtest/gtest.h>

using namespace controltest;
using juce::QMXControl;

namespace
{
// These indexes select both the record in QMXControlRecords and the parameter in owner, so each
// one must be valid in both.
constexpr int masterOnOff = 0;
constexpr int drive = 1;       // bipolar percent
constexpr int tubeAmount = 2;  // 0..200, default 100
constexpr int tubeMode = 3;    // 32 values, kind 13
constexpr int optoPosition = 14;
constexpr int filterFreqLow = 25;
constexpr int hqMode = 44;

// gtest builds a new fixture for each test, so parameter values and recorded host events don't
// carry over. Members are destroyed in reverse order, which keeps JUCE initialised until owner and
// clock are gone, and controls local to a test body go before all of them.
struct Controls : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;
    FakeClock clock;

    // The options come from both the control class and the record, so the same index can behave
    // differently under another class. Bounds are cut down to whole pixels from the record's size.
    std::unique_ptr<DragControl> make (int index, QMXControl::ControlClass cls = QMXControl::ControlClass::slider)
    {
        const auto& r = QMXControlRecords::at (static_cast<unsigned> (index));
        auto c = std::make_unique<DragControl> (owner[index], static_cast<unsigned> (index), QMXControl::optionsFor (cls, r));
        c->setClock (clock.function());
        c->setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        return c;
    }

    // The parameter is picked by r.index, so an edited copy of a record still drives the parameter
    // of the record it was copied from.
    std::unique_ptr<DragControl> makeWith (const QMXControlRecord& r, const QMXControl::Options& o)
    {
        auto c = std::make_unique<DragControl> (owner[r.index], r, o, QMXControlRecords::all());
        c->setClock (clock.function());
        c->setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        return c;
    }

    // The result of each character is dropped here. Tests that care whether a character was
    // consumed call handleTypedCharacter themselves.
    void type (QMXControl& c, const char* text)
    {
        for (const char* p = text; *p != 0; ++p)
            c.handleTypedCharacter (static_cast<juce::juce_wchar> (*p));
    }

    // Returns whether the control consumed the key; false means it is left for others to handle.
    bool press (QMXControl& c, int keyCode, juce::juce_wchar character = 0)
    {
        return c.handleFocusedKey (keyEvent (keyCode, 0, character));
    }
};
} // namespace

TEST_F (Controls, TypedFrequenciesSetTheParameter)
{
    auto c = make (filterFreqLow);
    ASSERT_EQ (c->options.entryMode, 3);
    struct Row { const char* text; float hz; };
    // A note without an octave reads as octave 4, so "a" equals "A4". The expected values are
    // rounded to whole hertz, for instance C#5 is 554.37 and Bb3 is 233.08, which the tolerance of
    // 0.6 covers. "C11" has to give the pitch of C4, 261.63 Hz, and not that of a literal octave
    // 11, about 33488 Hz.
    for (const Row& r : { Row { "1.5k", 1500.0f }, Row { "A4", 440.0f }, Row { "a", 440.0f }, Row { "C#5", 554.0f },
                          Row { "bb3", 233.0f }, Row { "C11", 262.0f } })
    {
        type (*c, r.text);
        EXPECT_TRUE (c->commitTypedValue()) << r.text;
        EXPECT_NEAR (owner.plain (filterFreqLow), r.hz, 0.6f) << r.text;
        EXPECT_TRUE (c->typedText.text.isEmpty());
    }
    owner.setPlain (filterFreqLow, 125.0f);
    // A true result from commitTypedValue means the entry was dealt with, not that the value
    // changed: this note is consumed and 125 Hz stays.
    type (*c, "B#10");
    EXPECT_TRUE (c->commitTypedValue());
    EXPECT_FLOAT_EQ (owner.plain (filterFreqLow), 125.0f);
    EXPECT_EQ (owner.host.count (HostEvent::begin), owner.host.count (HostEvent::end));
}

TEST_F (Controls, AMinusAloneIsRejectedAndClearedOnReturn)
{
    auto c = make (drive);
    owner.setPlain (drive, 30.0f);
    // The minus is accepted as the possible start of a negative number, so only the commit can
    // find out that no number followed. Return is still consumed and the entry is emptied, so the
    // next one starts fresh.
    type (*c, "-");
    EXPECT_EQ (c->typedText.text, "-");
    EXPECT_TRUE (press (*c, juce::KeyPress::returnKey));
    EXPECT_TRUE (c->typedText.text.isEmpty());
    EXPECT_FLOAT_EQ (owner.plain (drive), 30.0f);
}

TEST_F (Controls, DivisionsByZeroChangeNothing)
{
    auto c = make (drive);
    owner.setPlain (drive, 30.0f);
    // The three texts cover a nonzero and a zero numerator over zero, and a division whose divisor
    // is absent.
    for (const char* text : { "1/0", "0/0", "1/" })
    {
        c->typedText.setText (text); // the percent pattern refuses "/", the commit must still be safe
        EXPECT_TRUE (c->commitTypedValue()) << text;
        EXPECT_FLOAT_EQ (owner.plain (drive), 30.0f) << text;
        EXPECT_TRUE (c->typedText.text.isEmpty());
    }
    // A commit without a usable number must not even open a gesture, or the host would see an edit
    // in which nothing was set.
    EXPECT_EQ (owner.host.count (HostEvent::begin), 0);
}

TEST_F (Controls, APercentControlRefusesSlashAndT)
{
    auto c = make (drive);
    EXPECT_FALSE (c->suffixMode);
    EXPECT_FALSE (c->handleTypedCharacter ('/')); // nothing typed yet: passed on
    EXPECT_FALSE (c->handleTypedCharacter ('t'));
    EXPECT_FALSE (c->handleTypedCharacter (' '));
    EXPECT_TRUE (c->typedText.text.isEmpty());
    // A pending entry changes the answer for the same characters: they now count as handled, yet
    // the text stays "5".
    type (*c, "5");
    EXPECT_TRUE (c->handleTypedCharacter ('/')); // swallowed during an entry
    EXPECT_TRUE (c->handleTypedCharacter ('t'));
    EXPECT_EQ (c->typedText.text, "5");
}

TEST_F (Controls, ChoiceDigitsWithFourValuesCommitAtOnce)
{
    auto c = make (optoPosition, QMXControl::ControlClass::toggle);
    ASSERT_EQ (c->options.entryMode, 2);
    // Typed digits count from 1 and values from 0, so "3" selects 2. "9" would be 8 and is held at
    // the last value, 3. With four values one digit is enough, so nothing stays pending.
    type (*c, "3");
    EXPECT_FLOAT_EQ (owner.plain (optoPosition), 2.0f);
    type (*c, "9");
    EXPECT_FLOAT_EQ (owner.plain (optoPosition), 3.0f);
    EXPECT_EQ (c->digitPending, 0);

    // 1 is not allowed: "2" lies midway between 0 and 2, the upper wins
    owner[optoPosition].excludedValues.insert (1.0f);
    type (*c, "2");
    EXPECT_FLOAT_EQ (owner.plain (optoPosition), 2.0f);
    // The same digit is tried again from 0, since the first try started at 3. Both must end at 2,
    // so the choice can't depend on the current value.
    owner.setPlain (optoPosition, 0.0f);
    type (*c, "2");
    EXPECT_FLOAT_EQ (owner.plain (optoPosition), 2.0f);
}

TEST_F (Controls, TwoDigitChoicesWaitForASecondDigit)
{
    // a choice record of 32 values, none disabled, over a parameter that allows every index
    auto r = QMXControlRecords::at (tubeAmount);
    r.maximum = 31.0f;
    auto c = makeWith (r, QMXControl::optionsFor (QMXControl::ControlClass::toggle, r));
    // This local hides the constant of the same name above: in this test it is parameter 2, the
    // one that the edited record drives.
    const int tubeMode = tubeAmount;
    owner.setPlain (tubeMode, 5.0f);

    // With 32 values a "1" may still become 10 to 19, so it can't be committed at once. "2"
    // follows 100 ms later and the value remains 5 even then. After another 251 ms
    // updateAnimations commits "12", which is value 11 when counted from 0. The clock alone
    // changes nothing; the commit happens in that call.
    type (*c, "1");
    EXPECT_EQ (c->digitPending, 1);
    clock.now += 100.0;
    type (*c, "2");
    c->updateAnimations (true);
    EXPECT_FLOAT_EQ (owner.plain (tubeMode), 5.0f); // still waiting
    clock.now += 251.0;
    c->updateAnimations (true);
    EXPECT_FLOAT_EQ (owner.plain (tubeMode), 11.0f);
    EXPECT_EQ (c->digitPending, 0);

    // A lone digit also waits: nothing is set after 200 ms, and by 260 ms "1" is committed as
    // value 0.
    type (*c, "1");
    clock.now += 200.0;
    c->updateAnimations (true);
    EXPECT_FLOAT_EQ (owner.plain (tubeMode), 11.0f);
    clock.now += 60.0;
    c->updateAnimations (true);
    EXPECT_FLOAT_EQ (owner.plain (tubeMode), 0.0f);
}

TEST_F (Controls, BackspaceOnAnEmptyEntryIsNotConsumed)
{
    auto c = make (drive);
    // With nothing to delete the key is reported as unhandled. Once text exists, Backspace removes
    // one character and Escape drops the rest, and both are consumed.
    EXPECT_FALSE (press (*c, juce::KeyPress::backspaceKey));
    type (*c, "12");
    EXPECT_TRUE (press (*c, juce::KeyPress::backspaceKey));
    EXPECT_EQ (c->typedText.text, "1");
    EXPECT_TRUE (press (*c, juce::KeyPress::escapeKey));
    EXPECT_TRUE (c->typedText.text.isEmpty());
}

TEST_F (Controls, ShiftPressedMidDragDoesNotJumpAndTheDragGoesOnCoarse)
{
    auto c = make (drive); // vertical fader, -100..100
    ASSERT_EQ (c->record.horizontalDrag, 0);
    owner.setPlain (drive, 0.0f);
    // The value area's height stands for the whole range of 200 units, so moving up by a tenth of
    // it adds about 20 to the starting 0. Up is a smaller y, hence the negative offsets.
    const float h = c->record.valueArea.height;
    const juce::Point<float> down (10.0f, 100.0f);
    c->mouseDown (mouseEvent (*c, down, leftButton(), 1, 0.0, false, down));
    c->mouseDrag (mouseEvent (*c, down.translated (0.0f, -h / 10.0f), leftButton(), 1, 10.0, true, down));
    const float beforeShift = owner.plain (drive);
    EXPECT_NEAR (beforeShift, 20.0f, 1.0f);

    // Shift goes down without moving: nothing changes, the anchor moves here
    const auto here = down.translated (0.0f, -h / 10.0f);
    // The pointer stays put and only the modifier changes. If the old anchor were kept, the whole
    // distance since the press would be measured again at the new granularity and the value could
    // jump.
    c->mouseDrag (mouseEvent (*c, here, leftButton (juce::ModifierKeys::shiftModifier), 1, 20.0, true, down));
    EXPECT_FLOAT_EQ (owner.plain (drive), beforeShift);

    // then the drag continues from the new anchor at coarse granularity (steps of 10)
    c->mouseDrag (mouseEvent (*c, here.translated (0.0f, -h * 0.033f), leftButton (juce::ModifierKeys::shiftModifier), 1, 30.0, true, down));
    const float after = owner.plain (drive);
    EXPECT_GT (after, beforeShift);
    EXPECT_FLOAT_EQ (std::fmod (after, 10.0f), 0.0f);
    c->mouseUp (mouseEvent (*c, here, leftButton(), 1, 40.0, true, down));
    EXPECT_FALSE (owner[drive].isGestureActive());
}

TEST_F (Controls, ResetAndSignFlipClicks)
{
    auto bip = make (drive);
    ASSERT_TRUE (bip->bipolar);
    owner.setPlain (drive, 6.0f);
    // The control keeps a value of its own beside the parameter's. Setting both makes the flip
    // start from 6 whichever one is read.
    bip->value.store (owner[drive].getValue());
    bip->mouseDown (mouseEvent (*bip, {}, leftButton (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier)));
    bip->mouseUp (mouseEvent (*bip, {}, leftButton()));
    EXPECT_FLOAT_EQ (owner.plain (drive), -6.0f);
    // Alt alone resets to the default, which is 0 here, while Shift with Alt above negated the
    // value.
    bip->mouseDown (mouseEvent (*bip, {}, leftButton (juce::ModifierKeys::altModifier)));
    bip->mouseUp (mouseEvent (*bip, {}, leftButton()));
    EXPECT_FLOAT_EQ (owner.plain (drive), 0.0f);

    auto uni = make (tubeAmount);
    ASSERT_FALSE (uni->bipolar);
    // A control that isn't bipolar has no sign to flip, so adding Shift or Ctrl to Alt still
    // resets it, from 40 to its default of 100.
    for (int extra : { 0, static_cast<int> (juce::ModifierKeys::shiftModifier), static_cast<int> (juce::ModifierKeys::ctrlModifier) })
    {
        owner.setPlain (tubeAmount, 40.0f);
        uni->mouseDown (mouseEvent (*uni, {}, leftButton (juce::ModifierKeys::altModifier | extra)));
        uni->mouseUp (mouseEvent (*uni, {}, leftButton()));
        EXPECT_FLOAT_EQ (owner.plain (tubeAmount), 100.0f) << extra;
    }
    EXPECT_EQ (owner.host.count (HostEvent::begin), owner.host.count (HostEvent::end));
}

TEST_F (Controls, DoubleClickResetsOrOnlyFocuses)
{
    auto c = make (tubeAmount);
    owner.setPlain (tubeAmount, 40.0f);
    c->mouseDown (mouseEvent (*c, {}, leftButton(), 2));
    EXPECT_FLOAT_EQ (owner.plain (tubeAmount), 100.0f);

    owner.setPlain (tubeAmount, 40.0f);
    // In this mode a double click leaves the value alone, and pressed stays 0, so no drag can grow
    // out of that click.
    c->keyEntryMode = 1;
    c->mouseDown (mouseEvent (*c, {}, leftButton(), 2));
    EXPECT_FLOAT_EQ (owner.plain (tubeAmount), 40.0f);
    EXPECT_EQ (c->pressed, 0);
}

TEST_F (Controls, DuringMidiLearnAClickOnlyFocuses)
{
    for (int index : { tubeAmount, hqMode })
    {
        auto c = make (index);
        c->midiLearnActive = 1;
        const float before = owner.plain (index);
        c->mouseDown (mouseEvent (*c, {}, leftButton (juce::ModifierKeys::altModifier)));
        c->mouseDown (mouseEvent (*c, {}, leftButton(), 2));
        EXPECT_EQ (c->pressed, 0);
        EXPECT_FLOAT_EQ (owner.plain (index), before);
        // Scrolling is switched on first, so that the unchanged value is due to MIDI learn and not
        // to a disabled wheel.
        c->scrollEnabled = 1;
        juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
        c->mouseWheelMove (mouseEvent (*c, {}, juce::ModifierKeys(), 1, 50.0), wheel);
        EXPECT_FLOAT_EQ (owner.plain (index), before);
    }
    EXPECT_EQ (owner.host.count (HostEvent::begin), 0);
}

TEST_F (Controls, WheelDropsEventsOfTheSameMillisecondAndKind13StepsAtMostEvery150ms)
{
    auto c = make (tubeAmount);
    c->scrollEnabled = 1;
    owner.setPlain (tubeAmount, 100.0f);
    const juce::MouseWheelDetails up { 0.0f, 1.0f, false, false, false };
    // The event's own time decides, not the fixture's clock: the second event also carries 1000
    // and is dropped, whereas the one at 1001 counts.
    c->mouseWheelMove (mouseEvent (*c, {}, juce::ModifierKeys(), 1, 1000.0), up);
    const float once = owner.plain (tubeAmount);
    EXPECT_GT (once, 100.0f);
    c->mouseWheelMove (mouseEvent (*c, {}, juce::ModifierKeys(), 1, 1000.0), up);
    EXPECT_FLOAT_EQ (owner.plain (tubeAmount), once);
    // Ctrl moves a quarter as far
    c->mouseWheelMove (mouseEvent (*c, {}, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 1, 1001.0), up);
    // A Ctrl step is compared with the first step's size: had that been 8 units, this one should
    // be near 2. The tolerance of 1.01 leaves room for rounding to whole units.
    EXPECT_NEAR (owner.plain (tubeAmount) - once, (once - 100.0f) * 0.25f, 1.01f);

    auto list = make (tubeMode, QMXControl::ControlClass::indexedControl);
    list->scrollEnabled = 1;
    owner.setPlain (tubeMode, 0.0f);
    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false }; // the list inverts the wheel
    // The event at 2000 steps to 1, those at 2050 and 2100 come too soon, 2151 steps to 2, and
    // 2160 is again too soon. As 2151 is only 51 ms after the dropped event at 2100, the interval
    // must run from the last step taken and not from the last event received.
    for (double t : { 2000.0, 2050.0, 2100.0, 2151.0, 2160.0 })
        list->mouseWheelMove (mouseEvent (*list, {}, juce::ModifierKeys(), 1, t), down);
    EXPECT_FLOAT_EQ (owner.plain (tubeMode), 2.0f);
}

TEST_F (Controls, ArrowKeysStepInsideOneGesturePerHold)
{
    auto c = make (tubeAmount);
    owner.setPlain (tubeAmount, 100.0f);
    // Earlier events are cleared so that the counts below belong to the key hold alone.
    owner.host.events.clear();
    EXPECT_TRUE (press (*c, juce::KeyPress::upKey));
    // These calls act as key repeats. With the first press they make four steps of 1, from 100 to
    // 104, all inside the gesture that the press opened, and handleKeyUp closes it.
    for (int i = 0; i < 3; ++i)
        c->handleFocusedKey (keyEvent (juce::KeyPress::upKey, 0, 0, true));
    EXPECT_FLOAT_EQ (owner.plain (tubeAmount), 104.0f);
    EXPECT_EQ (owner.host.count (HostEvent::begin), 1);
    auto release = keyEvent (juce::KeyPress::upKey);
    c->handleKeyUp (release);
    EXPECT_EQ (owner.host.count (HostEvent::end), 1);
    // Left lowers the value just as Down does, so 104 becomes 102. Neither key is released, which
    // leaves it to focusLost to end the gesture.
    press (*c, juce::KeyPress::leftKey);
    press (*c, juce::KeyPress::downKey);
    EXPECT_FLOAT_EQ (owner.plain (tubeAmount), 102.0f);
    c->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (owner[tubeAmount].isGestureActive());
}

TEST_F (Controls, TapsOnATestRecordSetTheFrequency)
{
    auto r = QMXControlRecords::at (filterFreqLow);
    // A nonzero tap factor is what makes optionsFor enable tapping here, and the lowered minimum
    // keeps 2 Hz inside the record's own range.
    r.tapFactor = 1.0f;
    r.minimum = 0.1f;
    r.controlKind = QMXControlKind::slider;
    const auto o = QMXControl::optionsFor (QMXControl::ControlClass::slider, r);
    ASSERT_EQ (o.tapEnabled, 1);
    EXPECT_EQ (o.tapOnClick, 0); // a slider taps by key only
    auto c = makeWith (r, o);
    ASSERT_NE (c->tapState, nullptr);
    clock.now = 10'000.0;
    EXPECT_TRUE (c->handleTypedCharacter ('t'));
    // Two taps 500 ms apart give 1000 / 500 = 2 Hz. A single tap has no interval to measure, so
    // the frequency needs the second one, and either case of the letter counts as a tap.
    clock.now = 10'500.0;
    EXPECT_TRUE (c->handleTypedCharacter ('T'));
    // 2 Hz, snapped and clamped by the parameter's own range (20 Hz and up)
    EXPECT_FLOAT_EQ (owner.plain (filterFreqLow), snapParameterValue (filterFreqLow, 2.0f));
    EXPECT_TRUE (c->typedText.text.isEmpty());
    EXPECT_FALSE (owner[filterFreqLow].isGestureActive());

    // without a tap factor "t" is ordinary typed input
    auto plain = make (filterFreqLow);
    EXPECT_EQ (plain->tapState, nullptr);
    EXPECT_FALSE (plain->handleTypedCharacter ('t'));
}

TEST_F (Controls, GateModeFollowsTheLinkedParameters)
{
    // The table is a copy, so its links can be edited without touching the shared records. It is
    // declared before the control and therefore outlives it.
    std::vector<QMXControlRecord> table (QMXControlRecords::all().begin(), QMXControlRecords::all().end());
    table[16].gateLinks = { 45 };
    table[17].gateLinks = { 45 };
    table[45].gateMode = 1;
    auto c = std::make_unique<DragControl> (owner[45], table[45], QMXControl::Options {}, table);
    // The control gathers the records that point at it, here 16 and 17. In gate mode it turns
    // inactive only when both of them have a reason set, so a single one isn't enough.
    ASSERT_EQ (c->links.size(), 2u);

    c->updateInactiveState();
    EXPECT_EQ (c->inactive.load(), 0);
    c->inactiveReasons[16].store (1);
    c->updateInactiveState();
    EXPECT_EQ (c->inactive.load(), 0); // 17 still keeps it active
    c->inactiveReasons[17].store (1);
    c->updateInactiveState();
    EXPECT_EQ (c->inactive.load(), 1);
    // Reason 17 is cleared first, so the links alone would make the control active again. Index 0
    // must override that by itself.
    c->inactiveReasons[17].store (0);
    c->inactiveReasons[0].store (1);
    c->updateInactiveState();
    EXPECT_EQ (c->inactive.load(), 1); // the master switch
    c->inactiveReasons[0].store (0);
    c->updateInactiveState();
    EXPECT_EQ (c->inactive.load(), 0);

    // any reason makes an ordinary control inactive
    auto plain = make (tubeAmount);
    plain->inactiveReasons[30].store (1);
    plain->updateInactiveState();
    EXPECT_EQ (plain->inactive.load(), 1);
}

TEST_F (Controls, AHiddenParameterKeepsItsControlInvisible)
{
    auto c = make (tubeAmount);
    owner[tubeAmount].layoutOverrideFlag.store (true);
    c->setVisible (true);
    // The request to show is remembered in requestedVisible although the control stays hidden.
    // Clearing the flag does not reveal it; setVisible has to be called again with the remembered
    // value.
    EXPECT_FALSE (c->isVisible());
    owner[tubeAmount].layoutOverrideFlag.store (false);
    c->setVisible (c->requestedVisible);
    EXPECT_TRUE (c->isVisible());
}

TEST_F (Controls, ClicksInsideAHoleAreNotTaken)
{
    auto r = QMXControlRecords::at (tubeAmount);
    // The first hole spans 10 to 30 on both axes, so (30, 30) is still inside it and (31, 30) is
    // not. The point (40, 45) lies on the line of the second hole, where an inclusive edge test
    // without a check for zero width would wrongly match.
    r.clickHoles = { QMXRect4 { 10.0f, 10.0f, 20.0f, 20.0f }, QMXRect4 { 40.0f, 40.0f, 0.0f, 10.0f } };
    auto c = makeWith (r, {});
    EXPECT_FALSE (c->hitTest (10, 10));
    EXPECT_FALSE (c->hitTest (30, 30)); // edges included
    EXPECT_TRUE (c->hitTest (31, 30));
    EXPECT_TRUE (c->hitTest (40, 45)); // a hole without width takes nothing
}

TEST_F (Controls, ALanguageWithoutAnOffsetKeepsTheTransform)
{
    auto r = QMXControlRecords::at (tubeAmount);
    // The offset is stored with y first, so { 3, 7 } moves the control 7 to the right and 3 down.
    r.languageOffsets["ko"] = { 3.0f, 7.0f };
    auto c = makeWith (r, {});
    c->setLanguage ({ 1, 0, 1 }); // Korean: x 7, y 3
    EXPECT_EQ (c->getTransform(), juce::AffineTransform::translation (7.0f, 3.0f));
    c->setLanguage ({ 2, 0, 1 });
    EXPECT_EQ (c->getTransform(), juce::AffineTransform::translation (7.0f, 3.0f));
    // The new language still reaches the painter's staged data, even though the position is kept.
    EXPECT_EQ (c->getPainter()->dataMover.getStaged().language, 2);
}

TEST_F (Controls, ControlColourIsTheAccentOfTheTheme)
{
    auto c = make (tubeAmount);
    juce::QMXLookAndFeel lf;
    lf.themeMode.store (0);
    // Mode 0 takes the record's light colour and mode 1 its dark one, both with full alpha.
    const auto& r = c->record;
    EXPECT_EQ (lf.getControlColour (*c), juce::Colour::fromFloatRGBA (r.lightColour.r, r.lightColour.g, r.lightColour.b, 1.0f));
    lf.themeMode.store (1);
    EXPECT_EQ (lf.getControlColour (*c), juce::Colour::fromFloatRGBA (r.darkColour.r, r.darkColour.g, r.darkColour.b, 1.0f));
    // no control can stand for an index of 62 or more
    auto bad = QMXControlRecords::at (tubeAmount);
    bad.index = 62;
    EXPECT_THROW (makeWith (bad, {}), std::out_of_range);
    // The parameter passed here is a valid one, so this exception can only come from the index
    // check and not from a lookup in owner.
    EXPECT_THROW (QMXControl (owner[1], 62u, {}), std::out_of_range);
}

TEST_F (Controls, ValueTextsUseWhiteOrTheAccent)
{
    auto r = QMXControlRecords::at (60); // number control, style 9
    EXPECT_EQ (QMXControlColours::accentTextColourForParameter (r, 0, false),
               QMXControlColours::accentColour (r, 0).getARGB());
    // The shift leaves the alpha byte: with the last argument true the text is fully transparent,
    // while false gives the accent.
    EXPECT_EQ (QMXControlColours::accentTextColourForParameter (r, 0, true) >> 24, 0u);
    EXPECT_EQ (QMXControlColours::accentTextColourForParameter (QMXControlRecords::at (drive), 1, false), 0xffffffffu);
}

TEST_F (Controls, ADragAfterAResetClickAnchorsInsteadOfFailing)
{
    auto c = make (drive);
    owner.setPlain (drive, 6.0f);
    const auto flip = leftButton (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    // what a derived control does: press, the reset click takes it, so no anchor is set
    ASSERT_FALSE (c->handleMouseDown (mouseEvent (*c, { 5.0f, 100.0f }, flip)));
    ASSERT_TRUE (c->handleResetClick (mouseEvent (*c, { 5.0f, 100.0f }, flip)));
    EXPECT_FLOAT_EQ (owner.plain (drive), -6.0f);
    // True means the anchor was set by this very event, so there is no distance to apply yet. The
    // next call finds a valid anchor and returns false.
    EXPECT_TRUE (c->updateDragAnchor (mouseEvent (*c, { 5.0f, 90.0f }, flip, 1, 5.0, true), { 5.0f, 90.0f }));
    EXPECT_EQ (c->anchorValid, 1);
    // The anchor takes the value after the flip, so the drag goes on from -6 and not from the 6
    // before the click.
    EXPECT_FLOAT_EQ (c->anchorValue.get(), owner[drive].getValue());
    EXPECT_FALSE (c->updateDragAnchor (mouseEvent (*c, { 5.0f, 80.0f }, flip, 1, 6.0, true), { 5.0f, 80.0f }));
    c->mouseUp (mouseEvent (*c, {}, leftButton()));
    EXPECT_FALSE (owner[drive].isGestureActive());
}

TEST_F (Controls, AvailabilityEnablesTheControlAndSetsItsOwnInactiveReason)
{
    auto c = make (tubeAmount);
    c->refresh();
    EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (c->inactive.load(), 0);
    EXPECT_EQ (c->getPainter()->dataMover.getStaged().lockable, 1);

    owner[tubeAmount].available.store (false);
    c->updateAvailability();
    // Losing availability has four effects: the control is disabled, the reason stored under its
    // own index is set, the combined inactive state follows, and the fade animation starts.
    EXPECT_FALSE (c->isEnabled());
    EXPECT_EQ (c->inactiveReasons[tubeAmount].load(), 1);
    EXPECT_EQ (c->inactive.load(), 1);
    EXPECT_EQ (c->getPainter()->animators[QMXControl::Painter::inactiveFade].running.load(), 1);

    // without a DSP host the parameter counts as unavailable too
    owner[tubeAmount].available.store (true);
    owner[tubeAmount].dspHost.reset();
    c->updateAvailability();
    EXPECT_FALSE (c->isEnabled());

    auto master = make (masterOnOff);
    master->refresh();
    EXPECT_EQ (master->getPainter()->dataMover.getStaged().lockable, 0); // the master switch never locks
}

TEST_F (Controls, DimmingStartsItsAnimatorOncePerChange)
{
    auto c = make (tubeAmount);
    auto& dim = c->getPainter()->animators[QMXControl::Painter::dimming];
    c->setDimmed (true);
    EXPECT_EQ (c->getPainter()->dataMover.getStaged().dimmed, 1);
    EXPECT_EQ (dim.running.load(), 1);
    // Clearing the flag stands in for an animation that has finished. Setting the same state again
    // must not restart it; only a real change may.
    dim.running.store (0);
    c->setDimmed (true);
    EXPECT_EQ (dim.running.load(), 0);
    c->setDimmed (false);
    EXPECT_EQ (dim.running.load(), 1);
}

TEST_F (Controls, TooltipShowsOverTheValueAreaOnlyWhenEnabled)
{
    auto c = make (tubeAmount);
    const auto& v = c->record.valueArea;
    const juce::Point<float> inside (v.x + 2.0f, v.y + 2.0f);
    c->mouseEnter (mouseEvent (*c, inside, juce::ModifierKeys()));
    c->mouseMove (mouseEvent (*c, inside, juce::ModifierKeys()));
    // The call is qualified because juce::Component has an isShowing of its own, which tells
    // whether the component is on screen and not whether the tooltip is.
    EXPECT_FALSE (c->juce::QMXTooltipClient::isShowing());
    c->tooltipsEnabled = 1;
    c->mouseMove (mouseEvent (*c, inside, juce::ModifierKeys()));
    EXPECT_TRUE (c->juce::QMXTooltipClient::isShowing());
    EXPECT_EQ (c->getTooltip(), "Tube Amount");
    // A press hides the tooltip and also empties its text, so it can't come back while the button
    // is held.
    c->mouseDown (mouseEvent (*c, inside, leftButton()));
    EXPECT_FALSE (c->juce::QMXTooltipClient::isShowing());
    EXPECT_TRUE (c->getTooltip().isEmpty());
    c->mouseUp (mouseEvent (*c, inside, leftButton()));
}
