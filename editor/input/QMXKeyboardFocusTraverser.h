#pragma once
// The editor's Tab order: rows of the definition's keyboard focus order, wrapping, skipping the
// advanced pane's controls when the pane was shut as the traverser was made, and every control that
// cannot take the focus now.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
class QMXAudioProcessorEditor::QMXKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    QMXKeyboardFocusTraverser (QMXAudioProcessorEditor& editor, const std::vector<std::shared_ptr<QMXControl>>& controls,
                               bool advancedPaneOpen);
    ~QMXKeyboardFocusTraverser() override;

    Component* getDefaultComponent (Component* parentComponent) override;
    Component* getNextComponent (Component* current) override;
    Component* getPreviousComponent (Component* current) override;

private:
    Component* step (Component* current, bool forward);
    QMXControl* controlAtRow (int row) const;

    QMXAudioProcessorEditor& mEditor;
    const std::vector<std::shared_ptr<QMXControl>>& mControls;
    const bool mAdvancedPaneOpen;
};
} // namespace juce
