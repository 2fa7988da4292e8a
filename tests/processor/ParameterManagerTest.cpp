/*
 * Drives the parameter manager through gestures, preset changes and A/B toggles, then reads the
 * outcome from the undo history and the parameter values. Beginning a gesture opens a pending
 * action, and ending the last open gesture hands it to the undo manager if a value differs from
 * its start. The undo manager groups actions into sets by a clock that the tests move by hand.
 * Tests needing a fresh history or a link table of their own build a second manager on the same
 * processor. A preset controller, where used, brackets its selections with begin and end signals
 * so that they become undo steps too.
 */
#include "processor/state/QMXParameterManager.h"

#include "definition/QMXParameterHelpers.h"
#include "processor/state/QMXPresetController.h"
#include "tests/processor/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using presettest::TestProcessor;

class ParameterManagerTest : public ::testing::Test
{
protected:
    float value (int index) { return processor[index].getValue(); }
    // Changes the value outside any gesture unless the caller opened one, so on its own it leaves
    // no undo step.
    void set (int index, float normalised) { processor[index].setValueNotifyingHost (normalised); }
    void drag (int index, float to)
    {
        processor[index].beginChangeGesture();
        set (index, to);
        processor[index].endChangeGesture();
    }

    TestProcessor processor;
    // Milliseconds, advanced only by the tests; drags with no step between them happen at the same
    // instant and can share a set.
    std::int64_t nowMs = 1000000;
    QMXUndoManager undo { [this] { return nowMs; } };
    // Declared last because it points at the processor and the undo manager: it is built after
    // them and destroyed before them.
    QMXParameterManager manager { &processor, &undo };
};

TEST_F (ParameterManagerTest, OneDragIsOneStepUndoneAndRedone)
{
    // Gives the undo a known value to return to; only the drag that follows is recorded.
    set (2, 0.2f);
    drag (2, 0.5f);
    ASSERT_EQ (undo.getSets().size(), 1u);
    EXPECT_EQ (undo.getSets()[0]->actions.size(), 1u);
    undo.undo();
    EXPECT_NEAR (value (2), 0.2f, 1e-6f);
    undo.redo();
    EXPECT_NEAR (value (2), 0.5f, 1e-6f);
}

TEST_F (ParameterManagerTest, ReturnToTheStartValueRecordsNothing)
{
    set (2, 0.2f);
    processor[2].beginChangeGesture();
    set (2, 0.7f);
    // The value did move on the way, but the comparison is between the start and the end of the
    // gesture, so nothing is left to undo.
    set (2, 0.2f);
    processor[2].endChangeGesture();
    EXPECT_TRUE (undo.getSets().empty());
    EXPECT_FALSE (manager.hasPendingAction());
    // An end without a begin, and an index beyond the parameters, are ignored.
    processor[2].endChangeGesture();
    manager.audioProcessorParameterChangeGestureBegin (&processor, 62);
    EXPECT_FALSE (manager.hasPendingAction());
}

TEST_F (ParameterManagerTest, OverlappingGesturesFormOneAction)
{
    set (2, 0.2f);
    set (4, 0.1f);
    processor[2].beginChangeGesture();
    // The second gesture begins before the first ends, so both parameters belong to one action and
    // a single undo takes both back.
    processor[4].beginChangeGesture();
    set (2, 0.6f);
    set (4, 0.9f);
    processor[2].endChangeGesture();
    EXPECT_TRUE (undo.getSets().empty()) << "performed only when the last gesture ends";
    processor[4].endChangeGesture();
    ASSERT_EQ (undo.getSets().size(), 1u);
    ASSERT_EQ (undo.getSets()[0]->actions.size(), 1u);
    undo.undo();
    EXPECT_NEAR (value (2), 0.2f, 1e-6f);
    EXPECT_NEAR (value (4), 0.1f, 1e-6f);
}

// The limit is exclusive: a gap of 499 ms joins the open set, 500 ms starts a new one.
TEST_F (ParameterManagerTest, ActionsWithinHalfASecondShareASet)
{
    struct Case
    {
        std::int64_t gapMs;
        std::size_t sets;
    };
    for (const auto& k : { Case { 300, 1 }, Case { 499, 1 }, Case { 500, 2 }, Case { 600, 2 } })
    {
            // A history of its own for each row, so the count of sets starts from zero.
            QMXUndoManager history ([this] { return nowMs; });
            QMXParameterManager m (&processor, &history);
            set (2, 0.1f);
            drag (2, 0.3f);
            nowMs += k.gapMs;
            drag (2, 0.4f);
            EXPECT_EQ (history.getSets().size(), k.sets) << k.gapMs;
            history.undo();
            // With one set the undo takes back both drags and lands on 0.1; with two it takes back
            // only the second and lands on 0.3.
            EXPECT_NEAR (value (2), k.sets == 1 ? 0.1f : 0.3f, 1e-6f) << k.gapMs;
    }
}

TEST_F (ParameterManagerTest, PresetChangesAlwaysRecordAndOpenASet)
{
    drag (2, 0.3f);
    // No time has passed since the drag, yet the preset change opens a second set instead of
    // joining the first.
    manager.presetChangeBegin ("p");
    manager.presetChangeEnd ("p");
    ASSERT_EQ (undo.getSets().size(), 2u) << "recorded even though nothing changed";
    nowMs += 100;
    drag (2, 0.6f);
    EXPECT_EQ (undo.getSets().size(), 2u) << "a gesture right after joins the preset change's set";
    EXPECT_EQ (undo.getSets()[1]->actions.size(), 2u);

    // A gesture still open when a preset change begins is dropped.
    processor[4].beginChangeGesture();
    set (4, 0.9f);
    manager.presetChangeBegin ("q");
    // The pending gesture is already gone, so this end adds nothing and the third set holds the
    // preset change alone.
    processor[4].endChangeGesture();
    manager.presetChangeEnd ("q");
    EXPECT_EQ (undo.getSets().size(), 3u);
    EXPECT_EQ (undo.getSets()[2]->actions.size(), 1u);
}

TEST_F (ParameterManagerTest, ToggleABSequence)
{
    set (2, 0.2f);
    // The return value is the slot now in use, 0 for A and 1 for B. Leaving A stores 0.2 there; B
    // is still empty, so the value stays.
    EXPECT_EQ (manager.toggleAB ("", false), 1);
    EXPECT_NEAR (value (2), 0.2f, 1e-6f) << "the first toggle restores nothing";
    set (2, 0.8f);
    // Leaving B stores 0.8 in it before A's 0.2 comes back, which is why the next toggle finds 0.8
    // again.
    EXPECT_EQ (manager.toggleAB ("", false), 0);
    EXPECT_NEAR (value (2), 0.2f, 1e-6f);
    EXPECT_EQ (manager.toggleAB ("", false), 1);
    EXPECT_NEAR (value (2), 0.8f, 1e-6f);

    // With the flag set, the values in use are carried into the slot being entered, so A now holds
    // 0.8 in place of its old 0.2.
    EXPECT_EQ (manager.toggleAB ("", true), 0);
    EXPECT_NEAR (value (2), 0.8f, 1e-6f) << "copy restores nothing";
    // Edits A only; had the two slots come to share their values, B would return 0.5 below.
    set (2, 0.5f);
    EXPECT_EQ (manager.toggleAB ("", false), 1);
    EXPECT_NEAR (value (2), 0.8f, 1e-6f) << "B holds the copy";
    EXPECT_TRUE (undo.getSets().empty()) << "A/B records no undo step";
}

TEST_F (ParameterManagerTest, LinkedParameterTargets)
{
    // A partner of -1 means none. The first field names a partner with an upper bound, the second
    // one with a lower bound, and the factor scales the moved parameter to give that bound.
    const auto table = [] (unsigned index)
    {
        QMXParameterLinks links;
        if (index == 1)
            links = { 2, -1, 0.5f, {} };
        else if (index == 4)
            links = { -1, 5, 2.0f, {} };
        else if (index == 16)
            links = { -1, -1, -1.0f, { 17, 18 } };
        return links;
    };
    QMXParameterManager m (&processor, &undo, table);
    struct Case
    {
        unsigned index;
        float x, y, expected;
    };
    // Here x is the moved parameter's value and y the partner's. For index 1 the bound is 100 *
    // 0.5 = 50, so 80 drops to 50 while 30 stays. For index 4 it is 10 * 2 = 20, so 5 rises to 20
    // while 50 stays. Index 3 has no links and gives 0 whatever y is.
    for (const auto& k : std::vector<Case> { { 1, 100.0f, 80.0f, 50.0f }, { 1, 100.0f, 30.0f, 30.0f }, { 4, 10.0f, 5.0f, 20.0f },
                                             { 4, 10.0f, 50.0f, 50.0f }, { 16, 1.0f, 1.0f, 0.0f }, { 16, 0.0f, 1.0f, 1.0f },
                                             { 3, 5.0f, 7.0f, 0.0f } })
        EXPECT_EQ (m.linkedParameterTarget (k.index, k.x, k.y), k.expected) << k.index << " " << k.x << " " << k.y;

    const auto ids = [&] (unsigned index)
    {
        std::vector<unsigned> out;
        for (const auto& c : m.linkedParametersOf (index))
            out.push_back (c.get());
        return out;
    };
    EXPECT_EQ (ids (1), std::vector<unsigned> { 2 });
    EXPECT_EQ (ids (16), (std::vector<unsigned> { 17, 18 }));
    EXPECT_TRUE (ids (3).empty());
    // Unlike a gesture begin, which ignores an index beyond the parameters, this lookup throws.
    EXPECT_THROW (m.linkedParametersOf (62), std::out_of_range);
}

TEST_F (ParameterManagerTest, LinkedPartnerIsHeldWithinItsBoundDuringAGesture)
{
    // Parameter 4 (0..100) keeps parameter 5 (0..100) at or below half its value.
    {
        QMXUndoManager history ([this] { return nowMs; });
        QMXParameterManager m (&processor, &history, [] (unsigned index)
                               { return index == 4 ? QMXParameterLinks { 5, -1, 0.5f, {} } : QMXParameterLinks {}; });
        // The start respects the bound: half of 80 is 40, and the partner is at 35.
        set (4, normaliseParameterValue (4, 80.0f));
        set (5, normaliseParameterValue (5, 35.0f));
        processor[4].beginChangeGesture();
        // Half of 40 is 20, so the partner has to come down from 35 within the same gesture.
        set (4, normaliseParameterValue (4, 40.0f));
        processor[4].endChangeGesture();
        EXPECT_EQ (denormaliseAndSnapParameterValue (5, value (5)), 20.0f);
        ASSERT_EQ (history.getSets().size(), 1u);
        history.undo();
        EXPECT_EQ (denormaliseAndSnapParameterValue (4, value (4)), 80.0f);
        EXPECT_EQ (denormaliseAndSnapParameterValue (5, value (5)), 35.0f) << "the partner is part of the step";
    }

    // The product's tables link nothing: a drag moves no other parameter.
    set (5, normaliseParameterValue (5, 35.0f));
    // Only the fixture's manager is left now. Half of 10 is 5, so a link would have pulled the
    // partner below 35.
    drag (4, normaliseParameterValue (4, 10.0f));
    EXPECT_EQ (denormaliseAndSnapParameterValue (5, value (5)), 35.0f);
}

TEST_F (ParameterManagerTest, UndoOfARecordedSelectionRestoresThePreviousPreset)
{
    TemporaryFolder folder;
    const auto factory = presettest::fileIn (folder, "data/QNR7/QMPresets.json");
    presettest::writeText (factory, R"({"QNR7":{"sections":[{"section":"S","presets":[
        {"name":"One","uuid":"p1","values":{"2":40}},{"name":"Two","uuid":"p2","values":{"2":160}}]}]}})");
    QMXPluginState state;
    auto controller = std::make_shared<QMXPresetController> (processor, state, QMXPresetLocations { {}, factory });
    // Connected before any selection, since the manager learns of a preset change only through
    // these two signals.
    controller->onPresetChangeBegin.connect (&manager, &QMXParameterManager::presetChangeBegin);
    controller->onPresetChangeEnd.connect (&manager, &QMXParameterManager::presetChangeEnd);
    controller->onPresetIdChanged.connect (&state, &QMXPluginState::setLastPresetRecorded);
    // Lets snapshots carry the preset index and the modified flag along with the values.
    manager.setPresetController (controller);
    controller->setUpPresetFiles();
    controller->selectPreset (0, 0, true);

    set (2, normaliseParameterValue (2, 70.0f));
    // Nothing in this test forwards parameter changes to the controller, so the edit is reported
    // by hand.
    controller->updateModified (2u, value (2));
    ASSERT_TRUE (controller->isModified());
    EXPECT_TRUE (controller->selectPreset (1, 1, true));
    EXPECT_EQ (denormaliseAndSnapParameterValue (2, value (2)), 160.0f);
    // The single set belongs to the selection of the second preset; selecting the first one left
    // none.
    ASSERT_EQ (undo.getSets().size(), 1u);

    undo.undo();
    // Back to the edited 70 and not the 40 stored in the first preset: undo restores the snapshot,
    // modified flag included, instead of loading the preset again.
    EXPECT_EQ (denormaliseAndSnapParameterValue (2, value (2)), 70.0f);
    EXPECT_EQ (controller->getCurrentIndex(), 0u);
    EXPECT_TRUE (controller->isModified());
    undo.redo();
    EXPECT_EQ (controller->getCurrentIndex(), 1u);
    EXPECT_FALSE (controller->isModified());

    // Once the controller is gone, snapshots count as modified and restore values only.
    controller.reset();
    undo.undo();
    EXPECT_EQ (denormaliseAndSnapParameterValue (2, value (2)), 70.0f);
}
} // namespace
