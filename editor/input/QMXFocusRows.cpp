/*
 * Decides which controls Tab may stop at and walks the row numbers to find one. The walk knows
 * rows only through the callback, so it needs no access to the controls themselves.
 */
#include "editor/input/QMXFocusRows.h"

#include "definition/QMXParameterInfo.h"
#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"

namespace QMXFocusRows
{
bool isFocusable (const juce::QMXControl* control, int panelGroup, bool advancedPaneOpen)
{
    if (control == nullptr)
        return false;
    if (! advancedPaneOpen && (panelGroup == QMXPanelGroup::settingsRow || panelGroup == QMXPanelGroup::pageSelector))
        return false;
    const auto& painter = control->getPainter();
    const bool dimmed = painter != nullptr && painter->dataMover.getStaged().dimmed != 0;
    return control->isEnabled() && control->isVisible() && control->juce::Component::isShowing() && control->getWantsKeyboardFocus() && ! dimmed;
}

KYRChecked<int> step (KYRChecked<int> currentRow, bool forward, int numRows, const std::function<bool (int row)>& isFocusable)
{
    if (numRows <= 0)
        return {};
    if (! currentRow.isValid())
    {
        // Without a starting row only this one end row is tried; the walk does not go on from it.
        const int row = forward ? 0 : numRows - 1;
        return isFocusable (row) ? KYRChecked<int> (row) : KYRChecked<int>();
    }
    // a position outside the table still lands on a row
    int row = ((currentRow.get() % numRows) + numRows) % numRows;
    // With 5 rows, going forward from row 4 tries 0, 1, 2, 3 and then 4 itself. Backwards, adding
    // numRows - 1 keeps the remainder from going negative.
    for (int tried = 0; tried < numRows; ++tried)
    {
        row = forward ? (row + 1) % numRows : (row + numRows - 1) % numRows;
        if (isFocusable (row))
            return row;
    }
    return {};
}
} // namespace QMXFocusRows
