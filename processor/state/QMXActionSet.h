#pragma once
// QMXActionSet: the actions that are undone and redone together as one undo step, in the order they
// were performed, with the wall-clock time (ms) at which the set was opened.

#include "processor/state/QMXUndoableAction.h"

#include <cstdint>
#include <memory>
#include <vector>

struct QMXActionSet
{
    std::vector<std::shared_ptr<QMXUndoableAction>> actions;
    std::int64_t createdMs = 0;
};
