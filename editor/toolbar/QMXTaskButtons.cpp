/*
 * Builds the column of task buttons from the layout table, one for each known id in row 0, and
 * places them from the same table. The map owns the buttons while the component tree only refers
 * to them, so both must change together. Clicks are not handled here: the editor connects to each
 * button's signal.
 */
#include "editor/toolbar/QMXTaskButtons.h"

#include "definition/QMXProductTables.h"
#include "editor/toolbar/QMXToolbar.h"
#include "gui/text/QMXTextStyle.h"
#include "vector/KYRCheckedAccess.h"

QMXTaskButtons::QMXTaskButtons()
{
    for (const auto& [id, row] : taskButtonLayout())
        if (row.row == 0)
            createTaskButton (id);
    // The column lets clicks between its buttons through to what lies behind; only the children
    // take them.
    setInterceptsMouseClicks (false, true);
}

QMXTaskButtons::~QMXTaskButtons()
{
    // Detach the children before the map destroys them, so that the component never holds a
    // pointer to a deleted button.
    removeAllChildren();
    buttons.clear();
}

juce::QMXTextButton& QMXTaskButtons::getButton (int id) const { return *kyr::checkedAt (buttons, id); }

void QMXTaskButtons::createTaskButton (int id)
{
    const char* tooltip = nullptr;
    const char* label = nullptr;
    switch (id)
    {
        case taskAdvancedControls: tooltip = "Advanced Controls"; break;
        case taskShowPluginOptions: tooltip = "Show Plugin Options"; label = "D"; break;
        case taskGetCurrentSettings: tooltip = "Get Current Settings"; label = "A"; break;
        case taskPrereleaseVersion: tooltip = "Prerelease Version"; label = "G"; break;
        default: return;
    }

    const auto& row = kyr::checkedAt (taskButtonLayout(), id);
    const auto size = static_cast<float> (row.textSize);
    std::unique_ptr<juce::QMXTextButton> button;
    if (id == taskAdvancedControls)
    {
        // entry 0: pane closed, entry 1: pane open
        button = std::make_unique<juce::QMXTextButton> (id, 2);
        button->setText (juce::QMXToolbar::glyph (0xE118), QMXTextStyle (3, size, 0xFFFFFFFFu, 1, 0xff111111u, 0.0f));
    }
    else
    {
        button = std::make_unique<juce::QMXTextButton> (id, 1);
        button->setText (label, QMXTextStyle (6, size, 0xFFFFFFFFu, 1, 0xff111111u, 0.0f));
        button->cycleOnClick = false;
        button->handCursor = true;
        button->setShape (juce::QMXTextButton::roundedRectangle);
        // Black at alpha 0x1A, which is 26 of 255 or about a tenth.
        if (id == taskPrereleaseVersion)
            button->getScaffold()->setColour (juce::QMXTextButton::background, 0x1A000000u);
    }
    button->setWantsKeyboardFocus (false);
    button->setTooltipText (tooltip);
    button->setDropShadow (false);
    addAndMakeVisible (*button, -1);
    buttons[id] = std::move (button);
}

void QMXTaskButtons::setTooltipsEnabled (bool enabled)
{
    for (auto& [id, button] : buttons)
        button->tooltipsEnabled = enabled;
}

void QMXTaskButtons::resized()
{
    const auto& layout = taskButtonLayout();
    for (auto& [id, button] : buttons)
    {
        const auto& row = kyr::checkedAt (layout, id);
        // Layout positions are relative to the editor content. With the column at x 404, a row at
        // 410 lands at 6; y is used unchanged, which holds while the column's top is at 0, as
        // createTaskButtons sets it.
        button->setBounds (static_cast<int> (row.x) - getX(), static_cast<int> (row.y), static_cast<int> (row.width),
                           static_cast<int> (row.height));
    }
}

bool QMXTaskButtons::updateAnimations (bool force)
{
    for (auto& [id, button] : buttons)
        button->updateAnimations (force);
    return false;
}
