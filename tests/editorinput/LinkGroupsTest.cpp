// Shift- and Ctrl-click copies between linked controls, on synthetic link groups (the product has none).
#include "editor/input/QMXClickRoute.h"
#include "editor/input/QMXLinkGroups.h"
#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
// Checks which linked controls a modified click copies to, what the host hears of the copy and how
// clicks are routed. A link value packs the group in the low 32 bits and the subgroup in the high
// 32, so group (7, 2) is 0x0000000200000007; the widening cast comes first because shifting a
// 32-bit value by 32 is undefined. The variant is kept apart, in groupLink32. SetUp() builds the
// same eight controls for each test, and the owner's host logs the events that the copy tests
// read.
constexpr std::uint64_t group (std::uint32_t g, std::uint32_t subgroup) { return (static_cast<std::uint64_t> (subgroup) << 32) | g; }

struct Linked : ::testing::Test
{
    // parameters 1..5: group 7 throughout; subgroups and variants vary; 6 in another group, 8 momentary
    void SetUp() override
    {
        add (1, group (7, 1), 1);
        add (2, group (7, 1), 2);
        add (3, group (7, 2), 1);
        add (4, group (7, 2), 2);
        add (5, group (7, 1), 1);
        // Same subgroup and variant as control 1, so only the group number keeps it from being a
        // target.
        add (6, group (9, 1), 1);
        // Matches control 1 in group, subgroup and variant; the momentary flag alone rules it out.
        add (8, group (7, 1), 1, 1);
        add (9, 0, 0);
    }

    void add (int index, std::uint64_t link64, std::uint32_t link32, int momentary = 0)
    {
        // Starts from the regular record for this index and changes only the link fields and the
        // momentary flag in a local copy.
        auto r = QMXControlRecords::at (static_cast<unsigned> (index));
        r.groupLink64 = link64;
        r.groupLink32 = link32;
        r.momentary = momentary;
        controls.push_back (std::make_unique<juce::QMXControl> (owner[index], r, juce::QMXControl::Options {}, QMXControlRecords::all()));
    }

    // Searches by parameter index because positions in the vector differ: index 8 sits at position
    // 6.
    juce::QMXControl& control (int index)
    {
        for (auto& c : controls)
            if (static_cast<int> (c->getIndex()) == index)
                return *c;
        // Throws on a wrong index, so that the test fails here instead of using a null reference.
        throw std::out_of_range ("no control");
    }

    // the parameters whose value the host was told about
    std::set<int> changed() const
    {
        // A set, so several value events for one parameter count once.
        std::set<int> out;
        for (const auto& e : owner.host.events)
            if (e.kind == HostEvent::value)
                out.insert (e.index);
        return out;
    }

    // Declared before the controls, so it is destroyed after them; they are built on its
    // parameters.
    ParameterOwner owner;
    std::vector<std::unique_ptr<juce::QMXControl>> controls;
};
} // namespace

TEST_F (Linked, ModifiersChooseTheTargets)
{
    struct Case
    {
        bool shift;
        bool ctrl;
        std::set<int> targets;
    };
    // Seen from control 1, control 5 shares subgroup and variant, 2 only the subgroup, 3 only the
    // variant and 4 just the group. Shift requires the same subgroup, Ctrl the same variant, and
    // both together drop the two conditions.
    const Case cases[] {
        { true, false, { 2, 5 } },    // same subgroup
        { false, true, { 3, 5 } },    // same variant
        { true, true, { 2, 3, 4, 5 } }, // the whole group
        { false, false, {} },
    };
    for (const auto& c : cases)
    {
        std::set<int> targets;
        // Control 1 is offered to itself as well and must not turn up among its own targets.
        for (const auto& other : controls)
            if (QMXLinkGroups::isCopyTarget (control (1), *other, c.shift, c.ctrl))
                targets.insert (static_cast<int> (other->getIndex()));
        EXPECT_EQ (targets, c.targets) << "shift " << c.shift << " ctrl " << c.ctrl;
    }
    EXPECT_FALSE (QMXLinkGroups::isLinkable (control (8).getRecord()));
    EXPECT_FALSE (QMXLinkGroups::isLinkable (control (9).getRecord()));
    EXPECT_TRUE (QMXLinkGroups::isLinkable (control (6).getRecord()));
}

TEST_F (Linked, CopySetsTheValueAsAClosedMouseGesture)
{
    // the top of every range, which every parameter can hold exactly
    owner[1].setValueNotifyingHost (1.0f);
    // Controls 6 and 9 are included so that a stray copy to them would show.
    for (const int index : { 2, 3, 4, 5, 6, 9 })
        ASSERT_LT (owner[index].getValue(), 1.0f);
    // Drops the events of the set-up, so that the log holds nothing but the copy.
    owner.host.events.clear();

    // Both modifiers reach the whole group, and the return value counts the controls written: 2,
    // 3, 4 and 5.
    EXPECT_EQ (QMXLinkGroups::copyToLinkedControls (control (1), controls, true, true), 4);
    for (const int index : { 2, 3, 4, 5 })
    {
        EXPECT_FLOAT_EQ (owner[index].getValue(), owner[1].getValue()) << index;
        EXPECT_FALSE (owner[index].isGestureActive()) << index;
    }
    EXPECT_EQ (changed(), (std::set<int> { 2, 3, 4, 5 }));
    EXPECT_LT (owner[6].getValue(), 1.0f);
    // each target: begin, end, then the value (automatable parameters notify the host of the gesture)
    ASSERT_GE (owner.host.events.size(), 3u);
    EXPECT_EQ (owner.host.events[0].kind, HostEvent::begin);
    EXPECT_EQ (owner.host.events[1].kind, HostEvent::end);
    EXPECT_EQ (owner.host.events[2].kind, HostEvent::value);
    // Equal counts over the whole log mean that no gesture was left open, not just in the first
    // target's three events.
    EXPECT_EQ (owner.host.count (HostEvent::begin), owner.host.count (HostEvent::end));

    // a control outside any group, or a momentary one, copies nothing
    owner.host.events.clear();
    // Uses the widest modifier choice, so nothing but the source control can be the reason for
    // copying nothing.
    EXPECT_EQ (QMXLinkGroups::copyToLinkedControls (control (9), controls, true, true), 0);
    EXPECT_EQ (QMXLinkGroups::copyToLinkedControls (control (8), controls, true, true), 0);
    EXPECT_TRUE (owner.host.events.empty());
}

TEST_F (Linked, ClicksAreRoutedByButtonAndModifiers)
{
    using QMXClickRoute::Route;
    using M = juce::ModifierKeys;
    // The event's modifiers and the keyboard state are passed separately. Ctrl or Alt in the event
    // alone is enough to suppress the context menu, as the rows with keys 0 show.
    struct Case
    {
        int eventMods;
        int keys;
        int control; // -1: not a control
        Route expected;
    };
    const Case cases[] {
        { M::rightButtonModifier, 0, 1, Route::contextMenu },
        { M::rightButtonModifier, 0, -1, Route::contextMenu },
        { M::rightButtonModifier | M::shiftModifier, M::shiftModifier, -1, Route::repaint },
        { M::rightButtonModifier | M::ctrlModifier, 0, -1, Route::repaint },
        { M::rightButtonModifier | M::altModifier, 0, -1, Route::repaint },
        { M::leftButtonModifier | M::shiftModifier, M::shiftModifier, 1, Route::linkedCopy },
        { M::leftButtonModifier | M::ctrlModifier, M::ctrlModifier, 1, Route::linkedCopy },
        { M::leftButtonModifier, 0, 1, Route::repaint },
        // no link group, or momentary: nothing to copy
        { M::leftButtonModifier | M::shiftModifier, M::shiftModifier, 9, Route::repaint },
        { M::leftButtonModifier | M::shiftModifier, M::shiftModifier, 8, Route::repaint },
        { M::leftButtonModifier | M::shiftModifier, M::shiftModifier, -1, Route::repaint },
    };
    // A negative index is passed as null, which the router takes as a click outside any control.
    for (const auto& c : cases)
        EXPECT_EQ (QMXClickRoute::route (M (c.eventMods), M (c.keys), c.control < 0 ? nullptr : &control (c.control)), c.expected)
            << c.eventMods << " " << c.keys << " " << c.control;
}
