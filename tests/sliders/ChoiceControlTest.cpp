/*
 * Drives the toggle, the indexed control and the number control with made-up mouse and key events,
 * then checks the parameter values, host events and menus that come out. The fixture owns the
 * parameters, sizes a control from its record and plays the editor's tick by hand. A value written
 * to the owner reaches the control's own value word through publish, so the helpers pair the two.
 * Menus are captured together with their callbacks and the clock is a number the test moves, so a
 * test decides when and how a menu closes.
 */
#include "SliderFixture.h"

#include "gui/sliders/QMXIndexedControl.h"
#include "gui/sliders/QMXNumberControl.h"
#include "gui/sliders/QMXToggle.h"
#include "gui/widgets/QMXDrawableCustomComponent.h"
#include "platform/canvas/QMXSurface.h"

using namespace slidertest;
using juce::QMXIndexedControl;
using juce::QMXNumberControl;
using juce::QMXToggle;

namespace
{
constexpr int masterOnOff = 0; // kind 1
constexpr int tubeMode = 3;    // kind 13, 32 values with reserved ones
constexpr int tubeTapeOrder = 6;
constexpr int vuMeterMode = 22; // kind 2, three values
constexpr int advPage = 43;     // toggle, three segments side by side
constexpr int inputGain = 60;   // number control, -30..30 dB

// Keeps the record's order, because a segment's position in the list is the value it selects: the
// third one stands for 2.
std::vector<juce::Rectangle<float>> segmentsOf (const QMXControlRecord& r)
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& s : r.segments)
        out.push_back ({ s.x, s.y, s.width, s.height });
    return out;
}

struct ChoiceControls : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;

    // Puts the control at the origin so mouse positions count from its top-left corner. Sizing
    // comes before settling, so the animations end at positions that belong to the final size.
    template <typename Control>
    void place (Control& c)
    {
        const auto& r = c.getRecord();
        c.setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        settle (c);
    }

    // Stands in for a change from outside. Setting the owner alone would leave the control's value
    // word at the old number until the next tick.
    void set (juce::QMXControl& c, float plain)
    {
        owner.setPlain (c.getRecord().index, plain);
        publishAndSettle (c);
    }

    void press (juce::QMXControl& c, juce::Point<float> at, double timeMs = 0.0)
    {
        c.mouseDown (mouseEvent (c, at, leftButton(), 1, timeMs));
    }

    // Gives the release point as the press point too, so the dragged flag alone marks a drag. The
    // tick afterwards hands the control the value it has just written; press runs no such tick.
    void release (juce::QMXControl& c, juce::Point<float> at, double timeMs = 0.0, bool dragged = false)
    {
        c.mouseUp (mouseEvent (c, at, leftButton(), 1, timeMs, dragged, at));
        publishAndSettle (c);
    }
};

// --- toggle -------------------------------------------------------------------------------------------

struct Toggles : ChoiceControls
{
    std::unique_ptr<QMXToggle> makeAdvPage()
    {
        auto t = std::make_unique<QMXToggle> (owner[advPage], advPage, segmentsOf (recordOf (advPage)));
        place (*t);
        return t;
    }

    // a two-value toggle of test segments (Tube/Tape Order's 0..1 range)
    std::unique_ptr<QMXToggle> makeTwoValue()
    {
        auto r = recordOf (tubeTapeOrder);
        r.controlKind = 7;
        r.controlStyle = 7;
        r.numberOfValues = 2.0f;
        r.bounds = { 100.0f, 50.0f, 40.0f, 20.0f };
        auto t = std::make_unique<QMXToggle> (owner[tubeTapeOrder], r, std::vector<juce::Rectangle<float>> { { 100, 50, 20, 20 }, { 120, 50, 20, 20 } },
                                              QMXControlRecords::all());
        place (*t);
        return t;
    }

    static juce::Point<float> centreOf (const QMXToggle& t, int segment)
    {
        return t.getGeometry().segments[static_cast<std::size_t> (segment)].getCentre();
    }
};
} // namespace

// The press lands on the value already selected and must write nothing. The drag visits 1, 2 and
// then 0, so each move changes the value, and no tick runs between moves.
TEST_F (Toggles, AClickOnTheSelectedSegmentChangesNothingAndADragSelectsEachSegment)
{
    auto t = makeAdvPage();
    ASSERT_EQ (t->getGeometry().segments.size(), 3u);
    EXPECT_EQ (t->getGeometry().segments[0], juce::Rectangle<float> (3, 4, 112, 19));
    owner.host.events.clear();

    const auto start = centreOf (*t, 0);
    press (*t, start);
    EXPECT_EQ (valueEvents (owner.host, advPage), 0);
    for (const int segment : { 1, 2, 0 })
    {
        t->mouseDrag (mouseEvent (*t, centreOf (*t, segment), leftButton(), 1, 0.0, true, start));
        EXPECT_EQ (owner.plain (advPage), static_cast<float> (segment)) << segment;
    }
    release (*t, centreOf (*t, 0), 0.0, true);
}

TEST_F (Toggles, TheHighlightGlidesToTheSelectedSegment)
{
    auto t = makeAdvPage();
    // Settling stops once no animator runs, and the comparison below is exact, so the glide must
    // end on the third segment's rectangle itself and not merely near it.
    set (*t, 2.0f);
    EXPECT_EQ (t->getHighlight(), t->getGeometry().segments[2]);
}

// A press on the selected segment can change a two-value toggle only by flipping it on release.
// Focus at 9,900 ms is 100 ms older than the press and allows the flip to 1. At 9,980 the gap is
// 20 ms and at 9,950 exactly 50 ms; both leave 0, so 50 ms still counts as the same click.
TEST_F (Toggles, ATwoValueFlipOnReleaseNeedsEarlierFocus)
{
    struct Case
    {
        double focusTime;
        float expected;
    };
    // the press at 10 000 ms: focus 20 ms before came from this very click
    for (const auto& c : { Case { 9'900.0, 1.0f }, Case { 9'980.0, 0.0f }, Case { 9'950.0, 0.0f } })
    {
        auto t = makeTwoValue();
        set (*t, 0.0f);
        t->focusTime = c.focusTime;
        const auto at = centreOf (*t, 0);
        press (*t, at, 10'000.0);
        EXPECT_EQ (owner.plain (tubeTapeOrder), 0.0f);
        release (*t, at, 10'010.0);
        EXPECT_EQ (owner.plain (tubeTapeOrder), c.expected) << "focus at " << c.focusTime;
    }
}

// Both toggles share one parameter. Each case starts from the middle value 1, so there is room
// either way and neither wrapping nor clamping can pass for a right answer. The key-up must then
// close the gesture the arrow opened.
TEST_F (Toggles, ArrowsFollowTheSegmentsOnScreenAndOtherwiseStep)
{
    auto sideBySide = makeAdvPage();
    auto r = recordOf (advPage);
    r.bounds = { 0.0f, 0.0f, 100.0f, 90.0f };
    auto stacked = std::make_unique<QMXToggle> (owner[advPage], r,
                                                std::vector<juce::Rectangle<float>> { { 0, 0, 100, 30 }, { 0, 30, 100, 30 }, { 0, 60, 100, 30 } },
                                                QMXControlRecords::all());
    place (*stacked);
    struct Case
    {
        QMXToggle* toggle;
        const char* what;
        int key;
        float expected;
    };
    const Case cases[] = {
        { sideBySide.get(), "side by side, Right", juce::KeyPress::rightKey, 2.0f },
        { sideBySide.get(), "side by side, Left", juce::KeyPress::leftKey, 0.0f },
        { sideBySide.get(), "side by side, Up steps up", juce::KeyPress::upKey, 2.0f },
        { sideBySide.get(), "side by side, Down steps down", juce::KeyPress::downKey, 0.0f },
        // stacked, the segment below is the next value: Down moves to it where stepping would go down
        { stacked.get(), "stacked, Down", juce::KeyPress::downKey, 2.0f },
        { stacked.get(), "stacked, Up", juce::KeyPress::upKey, 0.0f },
    };
    for (const auto& c : cases)
    {
        set (*c.toggle, 1.0f);
        owner.host.events.clear();
        c.toggle->handleArrowKey (keyEvent (c.key));
        EXPECT_EQ (owner.plain (advPage), c.expected) << c.what;
        auto up = keyEvent (c.key);
        c.toggle->handleKeyUp (up);
        EXPECT_EQ (c.toggle->openGestures (1), 0) << c.what;
    }
}

// Typed digits count from 1 while values count from 0, so '2' gives 1, at once and without a
// commit.
TEST_F (Toggles, TypingADigitSelectsThatChoice)
{
    auto t = makeAdvPage();
    EXPECT_TRUE (t->handleTypedCharacter ('2'));
    EXPECT_EQ (owner.plain (advPage), 1.0f);
}

// --- indexed control ----------------------------------------------------------------------------------

namespace
{
// Holds what the control wanted to show. Calling done plays the user: 0 is a dismissal, and a
// row's id is its value plus one, so done (5) picks value 4.
struct ShownMenu
{
    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
    std::function<void (int)> done;
};

struct Indexed : ChoiceControls
{
    // Both hooks go in before the control is touched, so menus land in the list and time comes
    // from wallNow, read anew at each call. The lambdas capture the fixture, so the control must
    // not outlive it.
    std::unique_ptr<QMXIndexedControl> make (int index)
    {
        auto c = std::make_unique<QMXIndexedControl> (owner[index], static_cast<unsigned> (index));
        c->setMenuShower ([this] (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> done) {
            menus.push_back ({ std::move (m), o, std::move (done) });
        });
        c->setWallClock ([this] { return wallNow; });
        place (*c);
        return c;
    }

    juce::Point<float> labelPoint (const QMXIndexedControl& c) const
    {
        return { c.getRecord().valueArea.x + c.getRecord().valueArea.width / 2.0f,
                 c.getRecord().valueArea.y + c.getRecord().valueArea.height / 2.0f };
    }

    struct Row
    {
        int id;
        bool enabled;
        bool ticked;
    };
    // Lists the top level in menu order, without going into submenus. Ids and flags are copied, so
    // the result stays valid after a temporary menu is gone.
    static std::vector<Row> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<Row> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            rows.push_back ({ it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked });
        return rows;
    }

    std::vector<ShownMenu> menus;
    double wallNow = 10'000.0;
};
} // namespace

// The press alone already writes 1. Press and release together give one begin and one end, so the
// click is a single gesture.
TEST_F (Indexed, TheRightHalfSwitchesOnAndTheLeftHalfOff)
{
    auto c = make (masterOnOff);
    const auto& v = c->getRecord().valueArea;
    const juce::Point<float> right (v.x + v.width - 3.0f, v.y + v.height / 2.0f);
    const juce::Point<float> left (v.x + 3.0f, v.y + v.height / 2.0f);
    set (*c, 0.0f);
    owner.host.events.clear();
    press (*c, right);
    EXPECT_EQ (owner.plain (masterOnOff), 1.0f);
    release (*c, right);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::begin, masterOnOff), 1);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::end, masterOnOff), 1);
    press (*c, left);
    release (*c, left);
    EXPECT_EQ (owner.plain (masterOnOff), 0.0f);
}

// The values are 0, 1 and 2, so a step up from 2 gives 0 and a step down from 0 gives 2. The tick
// in between brings the control's value word to the new 0.
TEST_F (Indexed, SteppingWrapsFromTheLastValueToTheFirst)
{
    auto c = make (vuMeterMode);
    set (*c, 2.0f);
    c->stepUp (nullptr);
    EXPECT_EQ (owner.plain (vuMeterMode), 0.0f);
    publishAndSettle (*c);
    c->stepDown (nullptr);
    EXPECT_EQ (owner.plain (vuMeterMode), 2.0f);
}

// The arrow zones step 2 to 3 and back without a menu. The label then opens one and it stays open
// for a while: keys are blocked and no value is written until the choice, which brings exactly one
// begin and one end.
TEST_F (Indexed, ArrowZonesStepAndTheLabelOpensTheMenuWhoseChoiceSetsTheValueInOneGesture)
{
    auto c = make (tubeMode);
    set (*c, 2.0f);
    const float y = c->getRecord().valueArea.y + 5.0f;
    press (*c, { c->getNextZone().getCentreX(), y });
    release (*c, { c->getNextZone().getCentreX(), y });
    EXPECT_EQ (owner.plain (tubeMode), 3.0f);
    press (*c, { c->getPreviousZone().getX() + 2.0f, y });
    release (*c, { c->getPreviousZone().getX() + 2.0f, y });
    EXPECT_EQ (owner.plain (tubeMode), 2.0f);
    EXPECT_TRUE (menus.empty());

    owner.host.events.clear();
    press (*c, labelPoint (*c));
    release (*c, labelPoint (*c));
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (c->getMenuOpenCount(), 1);
    EXPECT_EQ (c->keysBlocked, 1);
    int ticked = 0;
    for (const auto& row : rowsOf (menus[0].menu))
        if (row.ticked)
            ticked = row.id;
    EXPECT_EQ (ticked, 3);
    EXPECT_EQ (menus[0].options.getInitiallySelectedItemId(), 3);
    EXPECT_EQ (menus[0].options.getMinimumWidth(), juce::roundToInt (c->getRecord().valueArea.width));
    EXPECT_EQ (menus[0].options.getStandardItemHeight(), 22);
    EXPECT_EQ (menus[0].options.getMaximumNumColumns(), 1);
    EXPECT_EQ (owner.host.count (HostEvent::value), 0);

    menus[0].done (5);
    EXPECT_EQ (owner.plain (tubeMode), 4.0f);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::begin, tubeMode), 1);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::end, tubeMode), 1);
    EXPECT_EQ (c->getMenuOpenCount(), 0);
    EXPECT_EQ (c->keysBlocked, 0);
}

// A disabled value has no row, while an excluded one keeps its row but greyed. Ids do not close up
// over the gaps: a value v that is listed has id v + 1 however many before it are left out.
TEST_F (Indexed, TheMenuLeavesOutDisabledValuesAndGreysUnavailableOnes)
{
    auto c = make (tubeMode);
    const auto& disabled = owner[tubeMode].disabledValues;
    ASSERT_FALSE (disabled.empty());
    owner[tubeMode].excludedValues.insert (2.0f);
    const auto rows = rowsOf (c->buildChoiceMenu());
    ASSERT_FALSE (rows.empty());
    for (std::size_t v = 0; v < disabled.size(); ++v)
    {
        const auto found = std::find_if (rows.begin(), rows.end(), [v] (const Row& r) { return r.id == static_cast<int> (v) + 1; });
        if (disabled[v])
        {
            EXPECT_EQ (found, rows.end()) << v;
            continue;
        }
        ASSERT_NE (found, rows.end()) << v;
        EXPECT_EQ (found->enabled, v != 2) << v;
    }
}

// A dismissal 300 ms after the press puts 4 back to 0. One after 700 ms keeps 4, and so does a
// quick one with key entry mode 1. The press carries wallNow as its time, so event time and clock
// agree.
TEST_F (Indexed, AQuickDismissalResetsToTheDefault)
{
    struct Case
    {
        double dismissedAfter;
        int keyEntryMode;
        float expected;
    };
    for (const auto& k : { Case { 300.0, 0, 0.0f }, Case { 700.0, 0, 4.0f }, Case { 300.0, 1, 4.0f } })
    {
        auto c = make (tubeMode);
        c->keyEntryMode = k.keyEntryMode;
        set (*c, 4.0f);
        // Drops the previous case's menu, whose callback belongs to a control that no longer
        // exists, and makes menus[0] this case's.
        menus.clear();
        press (*c, labelPoint (*c), wallNow);
        release (*c, labelPoint (*c), wallNow);
        ASSERT_EQ (menus.size(), 1u);
        wallNow += k.dismissedAfter;
        menus[0].done (0);
        EXPECT_EQ (owner.plain (tubeMode), k.expected) << k.dismissedAfter << " ms, key entry mode " << k.keyEntryMode;
        EXPECT_EQ (c->getMenuOpenCount(), 0);
    }
}

// Two menus count as open for a while. The first one's 0 arrives 100 ms after the press, soon
// enough to reset the value if it were an ordinary dismissal, yet it may only lower the open
// count. Keys stay blocked and the closed signal waits for the second menu.
TEST_F (Indexed, AnAutomatedChangeReshowsTheMenuAndTheReplacedMenuDoesNotReset)
{
    auto c = make (tubeMode);
    set (*c, 4.0f);
    slidertest::MenuSignals counter;
    c->onMenuOpen.connect (&counter, &slidertest::MenuSignals::onMenu);

    press (*c, labelPoint (*c), wallNow);
    release (*c, labelPoint (*c), wallNow);
    ASSERT_EQ (menus.size(), 1u);

    // automation moves the value while the menu is open: the menu is shown again with the new value ticked
    owner.setPlain (tubeMode, 6.0f);
    // The value went from 4 to 6, so publish calls parameterValueChanged. No animation frame runs
    // here, so the second menu has to come from the change itself.
    publish (*c);
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (menus[1].options.getInitiallySelectedItemId(), 7);
    EXPECT_EQ (c->getMenuOpenCount(), 2);

    // the replaced menu is dismissed with result 0 within 500 ms of the press
    wallNow += 100.0;
    menus[0].done (0);
    EXPECT_EQ (owner.plain (tubeMode), 6.0f);
    EXPECT_EQ (c->getMenuOpenCount(), 1);
    EXPECT_EQ (c->keysBlocked, 1);
    EXPECT_EQ (counter.closed, 0);

    menus[1].done (2);
    EXPECT_EQ (owner.plain (tubeMode), 1.0f);
    EXPECT_EQ (c->getMenuOpenCount(), 0);
    EXPECT_EQ (c->keysBlocked, 0);
    EXPECT_EQ (counter.opened, 2);
    EXPECT_EQ (counter.closed, 1);
}

// The arrows run the other way from the side-by-side toggle, where Up raises the value: here Up
// takes 4 to 3 and Down takes it back. No key-up is sent, so a gesture is still open at the end.
TEST_F (Indexed, UpSelectsThePreviousMode)
{
    auto c = make (tubeMode);
    set (*c, 4.0f);
    c->handleArrowKey (keyEvent (juce::KeyPress::upKey));
    EXPECT_EQ (owner.plain (tubeMode), 3.0f);
    publishAndSettle (*c);
    c->handleArrowKey (keyEvent (juce::KeyPress::downKey, 0, 0, true));
    EXPECT_EQ (owner.plain (tubeMode), 4.0f);
    EXPECT_EQ (c->openGestures (1), 1);
}

// --- number control -----------------------------------------------------------------------------------

namespace
{
struct Numbers : ChoiceControls
{
    std::unique_ptr<QMXNumberControl> make()
    {
        auto c = std::make_unique<QMXNumberControl> (owner[inputGain], inputGain);
        place (*c);
        return c;
    }
};
} // namespace

// The 60 dB range is spread over 124 pixels, so 62 pixels up from -30 is half of it, 0 dB, and 124
// pixels reach 30.
TEST_F (Numbers, A124PixelDragCoversTheWholeRange)
{
    auto c = make();
    EXPECT_EQ (c->getDragSpan(), 124.0f);
    set (*c, -30.0f);
    const juce::Point<float> start (20.0f, 10.0f);
    press (*c, start);
    c->mouseDrag (mouseEvent (*c, start.translated (0.0f, -62.0f), leftButton(), 1, 0.0, true, start));
    EXPECT_EQ (owner.plain (inputGain), 0.0f);
    c->mouseDrag (mouseEvent (*c, start.translated (0.0f, -124.0f), leftButton(), 1, 0.0, true, start));
    EXPECT_EQ (owner.plain (inputGain), 30.0f);
    release (*c, start.translated (0.0f, -124.0f), 0.0, true);
}

// With Ctrl one pixel is less than a step and changes nothing, while 6 pixels make two steps of
// 0.1 dB. The tolerance is there because 0.2 has no exact float.
TEST_F (Numbers, CtrlDragsNeedThreePixelsPerStep)
{
    auto c = make();
    set (*c, 0.0f);
    const juce::Point<float> start (20.0f, 10.0f);
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    c->mouseDown (mouseEvent (*c, start, leftButton (ctrl)));
    c->mouseDrag (mouseEvent (*c, start.translated (0.0f, -1.0f), leftButton (ctrl), 1, 0.0, true, start));
    EXPECT_EQ (owner.plain (inputGain), 0.0f);
    // one 0.1 dB step is 0.2 pixels of the span: at least 3 pixels per step
    c->mouseDrag (mouseEvent (*c, start.translated (0.0f, -6.0f), leftButton (ctrl), 1, 0.0, true, start));
    EXPECT_NEAR (owner.plain (inputGain), 0.2f, 1e-5f);
}

// Unlike a toggle's digit, the typed text is applied by an explicit commit, so the minus sign can
// be taken before any digit follows.
TEST_F (Numbers, TypedMinusTwelveSetsMinusTwelveDecibels)
{
    auto c = make();
    for (const auto ch : { '-', '1', '2' })
        EXPECT_TRUE (c->handleTypedCharacter (static_cast<juce::juce_wchar> (ch)));
    EXPECT_TRUE (c->commitTypedValue());
    EXPECT_EQ (owner.plain (inputGain), -12.0f);
}

// The two points lie well apart, so the value must not depend on where the press lands. The host
// may not even see an event that repeats 5.
TEST_F (Numbers, APressWithoutMovementChangesNothing)
{
    auto c = make();
    set (*c, 5.0f);
    owner.host.events.clear();
    for (const auto& at : { juce::Point<float> (3.0f, 3.0f), juce::Point<float> (38.0f, 17.0f) })
    {
        press (*c, at);
        release (*c, at);
        EXPECT_EQ (owner.plain (inputGain), 5.0f);
    }
    EXPECT_EQ (owner.host.count (HostEvent::value), 0);
}

TEST_F (Numbers, CursorsFollowTheDragAxis)
{
    auto c = make();
    EXPECT_EQ (c->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

// Because the menu colour is black, soft edges lower the alpha and leave the other channels at 0.
// A pixel with any colour, or with more alpha than the palette gives, therefore did not come from
// the menu colour. The ink count keeps a blank drawing from passing.
TEST_F (Indexed, DrawnMenuRowsTakeThePalettesMenuColour)
{
    // Adv Page's choices have drawings in the document; as a menu of drawn rows
    auto r = recordOf (advPage);
    r.controlKind = 13;
    r.menuDrawings = 1;
    QMXIndexedControl c (owner[advPage], r, QMXControlRecords::all());
    const std::uint32_t menuColour = c.getColour (0x3000005) & 0x00FFFFFFu;
    const std::uint32_t menuAlpha = c.getColour (0x3000005) >> 24;
    ASSERT_EQ (menuColour, 0u);
    int drawnRows = 0, inked = 0, offColour = 0;
    const auto menu = c.buildChoiceMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto* row = dynamic_cast<juce::QMXDrawableCustomComponent*> (it.getItem().customComponent.get());
        if (row == nullptr)
            continue;
        ++drawnRows;
        auto surface = kyr::canvas::QMXSurface::make (200, 30);
        row->paintRow (*surface->getCanvas(), 200, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const auto p = surface->getPixel (x, y);
                if ((p >> 24) == 0)
                    continue;
                ++inked;
                // the palette's menu colour is a translucent black: no other channel, no more alpha
                offColour += ((p & 0x00FFFFFFu) != menuColour || (p >> 24) > menuAlpha) ? 1 : 0;
            }
    }
    EXPECT_EQ (drawnRows, 3);
    EXPECT_GT (inked, 20);
    EXPECT_EQ (offColour, 0);
}
