/*
 * Lays out a dialog's rows as a centred column and decides where Tab moves the focus. setRows()
 * makes the rows children of the form, and resized() then places them by transform, reading each
 * row's own bounds as its size and margins. Two traversers share the helpers indexIn() and
 * wrapStep(): the form's walks a copy of the rows and passes over those that cannot take the
 * focus, while the preset dialog's follows the live mFocusList exactly as it stands.
 */
#include "gui/buttons/QMXGenericForm.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
bool isFloating (const Component& row)
{
    return static_cast<bool> (row.getProperties()["floating"]);
}

int roundAway (double v) noexcept
{
    return static_cast<int> (std::round (v));
}

// the index of current in the list, or -1
int indexIn (const QMXGenericForm::Rows& list, const Component* current)
{
    const auto found = std::find_if (list.begin(), list.end(), [current] (const auto& c) { return c.get() == current; });
    return found == list.end() ? -1 : static_cast<int> (found - list.begin());
}

// the neighbour of index in the direction, wrapping; from -1 (not in the list) to the first or the last
int wrapStep (int index, int direction, int size) noexcept
{
    if (index < 0)
        return direction > 0 ? 0 : size - 1;
    // In C++ the remainder of a negative number is negative, hence the second step: index 0,
    // direction -1, size 3 gives -1, then 2. The size must not be 0, which both callers rule out
    // first.
    return ((index + direction) % size + size) % size;
}
} // namespace

// --- form -------------------------------------------------------------------------------------------

void QMXGenericForm::setRows (Rows newRows)
{
    // The old children are detached before the lists that share ownership of them are cleared and
    // replaced.
    removeAllChildren();
    ownedChildren.clear();
    rows = std::move (newRows);
    for (const auto& row : rows)
    {
        // Framework components go through addChild(); plain JUCE components are added directly.
        if (auto framework = std::dynamic_pointer_cast<QMXComponent> (row))
            addChild (framework, true);
        else if (row != nullptr)
            addAndMakeVisible (*row);
    }
    markChildrenNeedRepaint();
}

void QMXGenericForm::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    // The column is as wide as the furthest right edge among the rows that are not floating. A
    // row's x counts as a left margin, and its y below as a gap above it.
    int column = 0;
    for (const auto& row : rows)
        if (! isFloating (*row))
            column = std::max (column, row->getX() + row->getWidth());

    std::vector<AffineTransform> placed;
    int s = 0;
    for (const auto& row : rows)
    {
        // getX() and getY() do not include the transform, so repeated resizing does not add up.
        // For a column of 200, a row with x 10 and width 100 moves by 0.5 * (200 - 10 - 100) = 45.
        placed.push_back (AffineTransform::translation (static_cast<float> (roundAway (0.5 * (column - row->getX() - row->getWidth()))),
                                                        static_cast<float> (s)));
        // A floating row is placed at the current height but does not advance it, so the next row
        // starts at the same offset.
        if (! isFloating (*row))
            s += row->getY() + row->getHeight();
    }

    // The whole column is shifted only now, because its total height s is known after the first
    // pass. With w 400, h 300, column 200 and s 58, dx is 100 and dy is 0.38196602 * 242, rounded
    // to 92. Content taller than the form gives a negative dy.
    const int dx = roundAway (0.5 * (w - column));
    const int dy = centreVertically ? roundAway (0.38196602 * (h - s)) : 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]->setTransform (placed[i].translated (static_cast<float> (dx), static_cast<float> (dy)));
}

std::unique_ptr<ComponentTraverser> QMXGenericForm::createKeyboardFocusTraverser()
{
    // The traverser gets its own copy of the list, so it shares ownership of the rows and does not
    // notice a later setRows().
    return std::make_unique<GenericFormFocusTraverser> (rows);
}

QMXGenericForm::GenericFormFocusTraverser::GenericFormFocusTraverser (Rows r) : mRows (std::move (r)) {}

Component* QMXGenericForm::GenericFormFocusTraverser::step (Component* current, int direction) const
{
    const int n = static_cast<int> (mRows.size());
    if (n == 0)
        return nullptr;
    int index = indexIn (mRows, current);
    // one round at most: when no row can take the focus there is nothing to move to
    for (int tries = 0; tries < n; ++tries)
    {
        index = wrapStep (index, direction, n);
        auto* candidate = mRows[static_cast<std::size_t> (index)].get();
        if (candidate != nullptr && candidate->getWantsKeyboardFocus() && candidate->isEnabled())
            return candidate;
    }
    return nullptr;
}

Component* QMXGenericForm::GenericFormFocusTraverser::getNextComponent (Component* current)
{
    return step (current, 1);
}

Component* QMXGenericForm::GenericFormFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, -1);
}

Component* QMXGenericForm::GenericFormFocusTraverser::getDefaultComponent (Component*)
{
    // nullptr stands for no current row, so the search starts at the first one.
    return step (nullptr, 1);
}

std::vector<Component*> QMXGenericForm::GenericFormFocusTraverser::getAllComponents (Component*)
{
    // Applies the same conditions as step(), so this list and the Tab order agree.
    std::vector<Component*> all;
    for (const auto& row : mRows)
        if (row != nullptr && row->getWantsKeyboardFocus() && row->isEnabled())
            all.push_back (row.get());
    return all;
}

// --- preset dialogs ---------------------------------------------------------------------------------

std::unique_ptr<ComponentTraverser> QMXPresetModal::createKeyboardFocusTraverser()
{
    // Passes the address of the member, so later changes to mFocusList take effect at once, and
    // the dialog must outlive the traverser.
    return std::make_unique<PresetKeyboardFocusTraverser> (&mFocusList);
}

void QMXPresetModal::cancel()
{
    // Only sends the request; closing is up to whoever is connected to the signal.
    mCloseRequested.emit (1);
}

QMXPresetModal::PresetKeyboardFocusTraverser::PresetKeyboardFocusTraverser (const Rows* focusList) : mFocusList (focusList) {}

Component* QMXPresetModal::PresetKeyboardFocusTraverser::step (Component* current, int direction) const
{
    const int n = static_cast<int> (mFocusList->size());
    if (n == 0)
        return current;
    // Entries are not tested for being enabled or wanting the focus, so mFocusList should hold
    // only components that can take it.
    return (*mFocusList)[static_cast<std::size_t> (wrapStep (indexIn (*mFocusList, current), direction, n))].get();
}

Component* QMXPresetModal::PresetKeyboardFocusTraverser::getNextComponent (Component* current)
{
    return step (current, 1);
}

Component* QMXPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, -1);
}

Component* QMXPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    return mFocusList->empty() ? nullptr : mFocusList->front().get();
}

std::vector<Component*> QMXPresetModal::PresetKeyboardFocusTraverser::getAllComponents (Component*)
{
    std::vector<Component*> all;
    for (const auto& c : *mFocusList)
        all.push_back (c.get());
    return all;
}
} // namespace juce
