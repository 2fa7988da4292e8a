// The HUD control: description copies, button layout, the remember rule, tooltips and the product's
// empty description.
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/buttons/QMXHUDControl.h"
#include "menus/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using juce::QMXHUDControl;

// Builds a HUD control from a hand-made description of two entries, presses its buttons with
// synthetic events and checks the requests it emits. Requests connects to valueRequested and keeps
// each parameter and value pair in order. The emitted values are normalised, while the
// description, showParameterValue() and the remembered values use plain ones. The tests play the
// host's part: they answer a request by calling showParameterValue() themselves.
struct Requests : QMXSignals::Trackable
{
    void onRequest (unsigned parameter, float value) { seen.emplace_back (parameter, value); }
    std::vector<std::pair<unsigned, float>> seen;
};

struct HUD : ::testing::Test
{
    HUD()
    {
        // The panel's origin is not zero, so absolute and panel-relative positions differ: entry 0
        // at (110, 55) has to land at (10, 5).
        description.x = 100.0f;
        description.y = 50.0f;
        description.width = 200.0f;
        description.height = 40.0f;
        // entry 0 remembers: item 0 is the usual value, item 1 the one it toggles to
        description.entries.push_back ({ true, remembering, 110.0f, 55.0f, 30.0f, 20.0f, { { 2.0f, "" }, { 0.0f, "Off" } } });
        // This entry does not remember, so its remembered value stays 0 whatever its item holds.
        description.entries.push_back ({ false, plainIndex, 150.0f, 55.0f, 30.0f, 20.0f, { { 1.0f, "Only" } } });
    }

    void click (QMXHUDControl& hud, std::size_t entry)
    {
        auto& b = hud.getButton (entry);
        // The press alone acts, with no mouseUp after it. The point (2, 2) lies inside both 30 x
        // 20 buttons.
        b.mouseDown (kyr::menus::test::mouseEvent (b, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    }

    static juce::String name (int index) { return juce::String::fromUTF8 (parameterInfos[index].name); }

    static constexpr int remembering = 3;
    static constexpr int plainIndex = 5;
    // JUCE's GUI has to be up while components exist. The controls are locals of the test bodies,
    // so they are gone before this member is.
    juce::ScopedJuceInitialiser_GUI gui;
    QMXHUDDescription description;
};
} // namespace

TEST_F (HUD, CopiesAreDeepAndButtonsArePlacedRelativeToThePanel)
{
    QMXHUDDescription copy (description);
    copy.entries[0].items[1].text = "changed";
    EXPECT_EQ (description.entries[0].items[1].text, "Off");

    QMXHUDControl hud (description);
    description.entries.clear(); // the control keeps its own copy
    EXPECT_EQ (hud.getDescription().entries.size(), 2u);
    EXPECT_EQ (hud.getButton (0).getBounds(), juce::Rectangle<int> (10, 5, 30, 20));
    EXPECT_EQ (hud.getButton (0).getEntryCount(), 2);
    EXPECT_EQ (hud.getButton (1).getEntryCount(), 1);
    EXPECT_FLOAT_EQ (hud.getRememberedValue (0), 2.0f);
    EXPECT_FLOAT_EQ (hud.getRememberedValue (1), 0.0f);
    EXPECT_FALSE (hud.updateAnimations (true));

    EXPECT_TRUE (hudDescription().entries.empty());
    EXPECT_EQ (hudDescription().width, 0.0f);
}

TEST_F (HUD, ARememberingEntryTogglesBetweenItsSecondChoiceAndTheLastOtherValue)
{
    QMXHUDControl hud (description);
    Requests r;
    hud.valueRequested.connect (&r, &Requests::onRequest);

    hud.showParameterValue (0, 4.0f); // automation moved the parameter elsewhere
    // 4 matches neither item (2 and 0), so item 0 stands for it, and 4 replaces 2 as the
    // remembered value.
    EXPECT_EQ (hud.getButton (0).getSelectedIndex(), 0u);
    EXPECT_FLOAT_EQ (hud.getRememberedValue (0), 4.0f);

    click (hud, 0);
    ASSERT_EQ (r.seen.size(), 1u);
    EXPECT_EQ (r.seen[0].first, static_cast<unsigned> (remembering));
    EXPECT_FLOAT_EQ (r.seen[0].second, normaliseParameterValue (remembering, 0.0f));
    hud.showParameterValue (0, 0.0f); // the host answers
    EXPECT_EQ (hud.getButton (0).getSelectedIndex(), 1u);
    // 0 is item 1's own value, so showing it does not overwrite the remembered 4. Otherwise the
    // next click would have nothing to return to.
    EXPECT_FLOAT_EQ (hud.getRememberedValue (0), 4.0f);

    click (hud, 0);
    ASSERT_EQ (r.seen.size(), 2u);
    EXPECT_FLOAT_EQ (r.seen[1].second, normaliseParameterValue (remembering, 4.0f));

    // with nothing else remembered, item 0's own value is requested
    QMXHUDControl fresh (description);
    Requests r2;
    fresh.valueRequested.connect (&r2, &Requests::onRequest);
    fresh.showParameterValue (0, 0.0f);
    click (fresh, 0);
    ASSERT_EQ (r2.seen.size(), 1u);
    EXPECT_FLOAT_EQ (r2.seen[0].second, normaliseParameterValue (remembering, 2.0f));
}

TEST_F (HUD, TooltipsNameTheParameterAndAOneItemEntryRequestsItsValueAgain)
{
    QMXHUDControl hud (description);
    Requests r;
    hud.valueRequested.connect (&r, &Requests::onRequest);

    hud.updateTooltip (0, 0);
    EXPECT_EQ (hud.getButton (0).getTooltipText(), name (remembering));
    // The item comes first and the entry second: item 1 of entry 0 puts "Off" before the
    // parameter's name.
    hud.updateTooltip (1, 0);
    EXPECT_EQ (hud.getButton (0).getTooltipText(), juce::String::fromUTF8 ("Off \xe2\x80\x94 ") + name (remembering));

    click (hud, 1);
    click (hud, 1);
    ASSERT_EQ (r.seen.size(), 2u);
    // With one item there is nothing to move on to, yet each click still emits. A request
    // therefore does not imply a changed value.
    EXPECT_EQ (r.seen[0], r.seen[1]);
    EXPECT_EQ (r.seen[0].first, static_cast<unsigned> (plainIndex));
    EXPECT_FLOAT_EQ (r.seen[0].second, normaliseParameterValue (plainIndex, 1.0f));
    EXPECT_EQ (hud.getButton (1).getTooltipText(), juce::String::fromUTF8 ("Only \xe2\x80\x94 ") + name (plainIndex));

    // Building a control with this index succeeds; the failure comes from updateTooltip(), when it
    // needs the parameter.
    description.entries[1].parameterIndex = 62;
    QMXHUDControl bad (description);
    EXPECT_THROW (bad.updateTooltip (0, 1), std::out_of_range);
}
