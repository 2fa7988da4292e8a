/*
 * Records actions in a QMXUndoManager and watches it from two sides: a journal of the actions that
 * ran, and a log of the (canUndo, canRedo) pairs it signals. Actions are grouped into sets, and
 * undo() and redo() move an index over whole sets. Setting startNewSet makes the next action open
 * a new set instead of joining the latest one.
 */
#include "processor/state/QMXUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Journal = std::vector<std::string>;

// Writes "perform <name>" / "undo <name>" into a shared journal; fails on request.
struct RecordingAction : QMXUndoableAction
{
    RecordingAction (Journal& j, std::string n, bool failUndo = false) : journal (j), name (std::move (n)), failsUndo (failUndo) {}
    bool perform() override
    {
        journal.push_back ("perform " + name);
        return true;
    }
    bool undo() override
    {
        journal.push_back ("undo " + name);
        return ! failsUndo;
    }
    // Held by reference, so the journal must outlive every action the manager still owns.
    Journal& journal;
    std::string name;
    bool failsUndo;
};

struct StateLog : QMXSignals::Trackable
{
    void onState (bool canUndo, bool canRedo) { states.emplace_back (canUndo, canRedo); }
    std::vector<std::pair<bool, bool>> states;
};

struct UndoFixture : ::testing::Test
{
    UndoFixture() { undo.onStateChanged.connect (&log, &StateLog::onState); }

    void perform (const std::string& name, bool newSet, bool failUndo = false)
    {
        // The "or" keeps a request that is already pending: undo() and redo() ask for a new set
        // themselves, and passing false here must not cancel that.
        undo.startNewSet = undo.startNewSet || newSet;
        EXPECT_TRUE (undo.perform (std::make_unique<RecordingAction> (journal, name, failUndo)));
    }

    // Needs at least one signal before it, as back() on an empty vector is undefined.
    std::pair<bool, bool> lastState() const { return log.states.back(); }

    std::int64_t now = 1000;
    Journal journal;
    StateLog log;
    // Declared last so that it is destroyed first: its destructor still signals, and the log and
    // journal must be alive then. The clock reads now, which tests move by hand.
    QMXUndoManager undo { [this] { return now; } };
};
} // namespace

TEST_F (UndoFixture, FirstActionOpensOneSetAndEnablesUndo)
{
    perform ("a", false);
    ASSERT_EQ (undo.getSets().size(), 1u);
    EXPECT_EQ (undo.getSets()[0]->createdMs, 1000);
    EXPECT_EQ (lastState(), std::make_pair (true, false));
    // Recording does not carry the action out.
    EXPECT_TRUE (journal.empty());

    // A later time alone doesn't split sets: "b" joins the set from 1000, and only "c", which asks
    // for a new one, is stamped 1200.
    now = 1200;
    perform ("b", false);
    EXPECT_EQ (undo.getSets().size(), 1u);
    perform ("c", true);
    ASSERT_EQ (undo.getSets().size(), 2u);
    EXPECT_EQ (undo.getSets()[1]->createdMs, 1200);
    EXPECT_EQ (undo.getIndex(), 2u);
}

TEST_F (UndoFixture, UndoRunsLastToFirstAndRedoFirstToLast)
{
    perform ("a", true);
    perform ("b", false);
    perform ("c", false);
    undo.undo();
    EXPECT_EQ (journal, (Journal { "undo c", "undo b", "undo a" }));
    EXPECT_EQ (lastState(), std::make_pair (false, true));
    journal.clear();
    undo.redo();
    EXPECT_EQ (journal, (Journal { "perform a", "perform b", "perform c" }));
    EXPECT_EQ (lastState(), std::make_pair (true, false));
    // After a redo the next action opens a new set even without being asked to.
    perform ("d", false);
    EXPECT_EQ (undo.getSets().size(), 2u);
}

TEST_F (UndoFixture, PerformAfterUndoErasesTheRedoTail)
{
    perform ("a", true);
    perform ("b", true);
    undo.undo();
    EXPECT_EQ (undo.getIndex(), 1u);
    // Joins nothing: undo asked for a new set.
    perform ("c", false);
    // Undoing "b" left the index at 1, so recording "c" drops the set of "b" and leaves those of
    // "a" and "c".
    ASSERT_EQ (undo.getSets().size(), 2u);
    EXPECT_EQ (undo.getSets()[1]->actions.size(), 1u);
    EXPECT_EQ (lastState(), std::make_pair (true, false));

    journal.clear();
    // With the redo tail gone, redo() must neither run an action nor signal, so the count stays as
    // it was.
    const auto emitted = log.states.size();
    undo.redo();
    EXPECT_TRUE (journal.empty());
    EXPECT_EQ (log.states.size(), emitted);
    undo.undo();
    EXPECT_EQ (journal, (Journal { "undo c" }));
}

TEST_F (UndoFixture, AFailingUndoStopsTheWalkAndKeepsTheSetDone)
{
    perform ("a", true);
    perform ("b", false, true);
    perform ("c", false);
    undo.undo();
    // The walk goes backwards: "c" is undone, "b" returns false, and "a" is never reached. The
    // index stays at 1, so the set still counts as done and can be undone again.
    EXPECT_EQ (journal, (Journal { "undo c", "undo b" }));
    EXPECT_EQ (undo.getIndex(), 1u);
    EXPECT_EQ (lastState(), std::make_pair (true, false));
}

TEST_F (UndoFixture, UndoOnAnEmptyOrFullyUndoneHistoryEmitsNothing)
{
    undo.undo();
    undo.redo();
    EXPECT_TRUE (log.states.empty());
    perform ("a", true);
    undo.undo();
    const auto emitted = log.states.size();
    undo.undo();
    EXPECT_EQ (log.states.size(), emitted);
    EXPECT_EQ (journal, (Journal { "undo a" }));
    // Signals the current state on request, even though nothing changed.
    undo.sendStateChanged();
    EXPECT_EQ (lastState(), std::make_pair (false, true));
}

TEST (UndoManager, DestructionEmitsNothingToDo)
{
    StateLog log;
    Journal journal;
    {
        QMXUndoManager undo;
        undo.onStateChanged.connect (&log, &StateLog::onState);
        undo.perform (std::make_unique<RecordingAction> (journal, "a"));
    }
    // One signal comes from perform and one from the destructor at the end of the inner scope,
    // which reports that nothing is left to undo or redo.
    ASSERT_EQ (log.states.size(), 2u);
    EXPECT_EQ (log.states.back(), std::make_pair (false, false));
}
