/*
 * Connects JUCE's focus traversal to the product's keyboard focus order. Next and previous both go
 * through step, which turns the current component into a row, lets QMXFocusRows search for a
 * focusable one and turns the result back into a control. The default component is the editor
 * itself, or none when it is disabled or does not want the keyboard focus.
 */
#include "editor/input/QMXKeyboardFocusTraverser.h"

#include "definition/QMXProductTables.h"
#include "editor/input/QMXFocusRows.h"

namespace juce
{
QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::QMXKeyboardFocusTraverser (QMXAudioProcessorEditor& editor,
                                                                               const std::vector<std::shared_ptr<QMXControl>>& controls,
                                                                               bool advancedPaneOpen)
    : mEditor (editor), mControls (controls), mAdvancedPaneOpen (advancedPaneOpen)
{
}

QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::~QMXKeyboardFocusTraverser() = default;

Component* QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    return mEditor.getWantsKeyboardFocus() && mEditor.isEnabled() ? &mEditor : nullptr;
}

Component* QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::getNextComponent (Component* current) { return step (current, true); }

Component* QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, false);
}

QMXControl* QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::controlAtRow (int row) const
{
    const auto& order = keyboardFocusOrder();
    if (row < 0 || row >= static_cast<int> (order.size()))
        return nullptr;
    // The lookup has two stages, row to parameter index and then index to control, and each is
    // range-checked so that a bad entry gives null.
    const int parameter = order[static_cast<std::size_t> (row)];
    if (parameter < 0 || parameter >= static_cast<int> (mControls.size()))
        return nullptr;
    return mControls[static_cast<std::size_t> (parameter)].get();
}

Component* QMXAudioProcessorEditor::QMXKeyboardFocusTraverser::step (Component* current, bool forward)
{
    // A component that is not a QMXControl leaves this without a value, which makes the search
    // start at an end of the order.
    KYRChecked<int> currentRow;
    if (auto* control = dynamic_cast<QMXControl*> (current))
        currentRow = mEditor.parameterInfo (control->getIndex()).focusPosition;
    const auto row = QMXFocusRows::step (currentRow, forward, static_cast<int> (keyboardFocusOrder().size()), [this] (int r) {
        const auto* control = controlAtRow (r);
        // The null check has to come first, because getIndex is called on the control to find its
        // panel group.
        return control != nullptr
            && QMXFocusRows::isFocusable (control, mEditor.parameterInfo (control->getIndex()).panelGroup, mAdvancedPaneOpen);
    });
    return row.isValid() ? controlAtRow (row.get()) : nullptr;
}
} // namespace juce
