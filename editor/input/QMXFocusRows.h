#pragma once
// The Tab order's walk over the rows of the keyboard focus order: from a control's row to the next (or
// previous) row that can take the focus, wrapping, and giving up after one full pass.

#include "vector/KYRChecked.h"

#include <functional>

namespace juce
{
class QMXControl;
}

namespace QMXFocusRows
{
// Whether Tab may stop at a control of the panel group: not on the advanced pane's groups while the pane
// was shut, and only when the control is enabled with all its parents, visible, showing, wants the
// keyboard focus and is not dimmed behind a modal form. A missing control never takes the focus.
bool isFocusable (const juce::QMXControl* control, int panelGroup, bool advancedPaneOpen);

// From a control's row: the first focusable row after it (before it when backwards), the control's own
// row last. From anything else (no row): row 0 (the last row when backwards) when it is focusable.
// Nothing when no row qualifies; each row is asked at most once.
KYRChecked<int> step (KYRChecked<int> currentRow, bool forward, int numRows, const std::function<bool (int row)>& isFocusable);
} // namespace QMXFocusRows
