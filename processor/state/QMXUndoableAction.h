#pragma once
// QMXUndoableAction: one undoable step. perform redoes it, undo reverts it; each returns false when the
// step failed.

class QMXUndoableAction
{
public:
    virtual ~QMXUndoableAction() = default;
    virtual bool perform() = 0;
    virtual bool undo() = 0;
};
