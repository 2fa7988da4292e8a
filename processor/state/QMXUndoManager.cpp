/*
 * Keeps the undo history as a list of action sets, each undone and redone as a whole. mIndex
 * counts the sets in effect: those before it can be undone, those from it on redone. Listeners are
 * told after each change.
 */
#include "processor/state/QMXUndoManager.h"

#include <chrono>

namespace
{
std::int64_t systemMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

QMXUndoManager::QMXUndoManager (Clock clock) : mClock (clock ? std::move (clock) : Clock (systemMilliseconds))
{
    mSets.reserve (1000);
}

QMXUndoManager::~QMXUndoManager()
{
    mSets.clear();
    mIndex = 0;
    startNewSet = true;
    onStateChanged.emit (false, false);
}

bool QMXUndoManager::perform (std::unique_ptr<QMXUndoableAction> action)
{
    // The action is only recorded here, not run.
    std::shared_ptr<QMXUndoableAction> shared (std::move (action));
    // A new action discards the redoable sets: with 5 sets and mIndex 3, the last two go.
    if (mIndex < mSets.size())
        mSets.erase (mSets.begin() + static_cast<std::ptrdiff_t> (mIndex), mSets.end());
    if (mSets.empty() || startNewSet)
    {
        auto set = std::make_shared<QMXActionSet>();
        set->createdMs = mClock();
        mSets.push_back (std::move (set));
    }
    startNewSet = false;
    mSets.back()->actions.push_back (std::move (shared));
    mIndex = mSets.size();
    sendStateChanged();
    return true;
}

void QMXUndoManager::undo()
{
    if (mSets.empty() || mIndex == 0)
        return;
    const auto& actions = mSets[mIndex - 1]->actions;
    bool allUndone = true;
    // Runs backwards, since later actions may build on earlier ones, and stops at the first
    // failure, leaving mIndex unchanged.
    for (auto it = actions.rbegin(); it != actions.rend() && allUndone; ++it)
        allUndone = (*it)->undo();
    if (allUndone)
        --mIndex;
    startNewSet = true;
    sendStateChanged();
}

void QMXUndoManager::redo()
{
    if (mSets.empty() || mIndex >= mSets.size())
        return;
    const auto& actions = mSets[mIndex]->actions;
    bool allPerformed = true;
    for (auto it = actions.begin(); it != actions.end() && allPerformed; ++it)
        allPerformed = (*it)->perform();
    if (allPerformed)
        ++mIndex;
    // The next action then opens its own set and does not join the one just redone.
    startNewSet = true;
    sendStateChanged();
}

void QMXUndoManager::sendStateChanged() { onStateChanged.emit (canUndo(), canRedo()); }
