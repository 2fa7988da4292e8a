#pragma once
// QMXUndoManager: the plug-in's undo history, a list of action sets of which the first `index` are done
// and the rest form the redo tail. Actions arrive already carried out; the manager only records them,
// and undoes or redoes whole sets. Message thread only; the history is never stored or trimmed.

#include "processor/state/QMXActionSet.h"
#include "signals/QMXSignals.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMXUndoManager
{
public:
    // Wall-clock milliseconds; injectable for tests.
    using Clock = std::function<std::int64_t()>;

    // An empty clock means the system clock.
    explicit QMXUndoManager (Clock clock = {});
    // Clears the history and tells whoever is still connected that nothing can be undone or redone.
    virtual ~QMXUndoManager();

    QMXUndoManager (const QMXUndoManager&) = delete;
    QMXUndoManager& operator= (const QMXUndoManager&) = delete;

    // (canUndo, canRedo), emitted after every change of the history.
    QMXSignals::Signal<void (bool, bool)> onStateChanged;

    // Records an action whose effect has already happened: drops the redo tail, joins the last set
    // unless a new set is due, and makes every set done. Always returns true.
    bool perform (std::unique_ptr<QMXUndoableAction> action);
    // Undoes the last done set from its last action to its first; stops at a failing action and then
    // leaves the set done.
    void undo();
    // Performs the first undone set from its first action to its last; stops at a failing action and
    // then leaves the set undone.
    void redo();
    void sendStateChanged();

    bool canUndo() const noexcept { return ! mSets.empty() && mIndex != 0; }
    bool canRedo() const noexcept { return ! mSets.empty() && mIndex < mSets.size(); }
    const std::vector<std::shared_ptr<QMXActionSet>>& getSets() const noexcept { return mSets; }
    std::size_t getIndex() const noexcept { return mIndex; }
    std::int64_t now() const { return mClock(); }

    // When set, the next performed action opens a new set instead of joining the last one. The
    // parameter manager sets it directly; undo and redo set it so that no action joins a set next to
    // an undone one.
    bool startNewSet = true;

private:
    Clock mClock;
    std::vector<std::shared_ptr<QMXActionSet>> mSets;
    std::size_t mIndex = 0;
};
