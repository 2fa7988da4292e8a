/*
 * Keeps the main toolbar's buttons in step with the A/B slot, the undo state and the current
 * preset. The preset name and the modified flag arrive separately and are stored first;
 * refreshPresetLabel then compares them with what the label shows and redraws button 7 only on a
 * difference or a forced restart. A flag turning true on a label already shown goes through
 * labelTimer first.
 */
#include "editor/toolbar/QMXMainToolbar.h"

#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextStyle.h"

QMXMainToolbar::QMXMainToolbar() : QMXToolbar (1)
{
    labelTimer.function = [this] { refreshPresetLabel (false); };
}

QMXMainToolbar::~QMXMainToolbar()
{
    // The timer's function holds a raw this, so it must not fire once destruction has begun.
    labelTimer.stopTimer();
}

void QMXMainToolbar::updateABState (bool bActive)
{
    auto& copy = getButton (10);
    const QMXTextStyle style (3, 17.0f, copy.getColour (labelColourId), 1, 0xff111111u, 0.0f);
    copy.setText (glyph (bActive ? 0xE208 : 0xE207), style);
    getButton (9).setSelectedIndex (bActive ? 0 : 1, false);
    getButton (11).setSelectedIndex (bActive ? 1 : 0, false);
    copy.setTooltipText (bActive ? "Copy B to A" : "Copy A to B");
}

void QMXMainToolbar::setUndoRedoState (bool canUndo, bool canRedo)
{
    getButton (4).setSelectedIndex (canUndo ? 1 : 0, false);
    getButton (5).setSelectedIndex (canRedo ? 1 : 0, false);
}

void QMXMainToolbar::setPresetName (const juce::String& name, bool restartAnimation)
{
    if (presetName.isValid() && presetName.get() == name)
        return;
    presetName = name;
    refreshPresetLabel (restartAnimation);
}

void QMXMainToolbar::setPresetModified (bool modified)
{
    if (presetModified.isValid() && presetModified.get() == modified)
        return;
    presetModified = modified;
    if (! presetName.isValid())
        return;
    // Turning modified waits for the timer, whose refresh reads the stored values only when it
    // fires. If the flag goes back to false after 100 ms, the label still matches, and the later
    // refresh changes nothing.
    if (modified && shownValid)
    {
        if (! labelTimer.isTimerRunning())
            labelTimer.start (modifiedLabelDelayMs);
        return;
    }
    refreshPresetLabel (false);
}

void QMXMainToolbar::refreshPresetLabel (bool restartAnimation)
{
    const juce::String name = presetName.get();
    const bool modified = presetModified.get();
    if (shownValid && shownName == name && shownModified == modified && ! restartAnimation)
        return;
    shownName = name;
    shownModified = modified;
    shownValid = true;

    auto& button = getButton (7);
    auto paragraph = std::make_shared<juce::QMXParagraph>();
    paragraph->reset (true);
    // font 1 is the italic face of the regular text font 0
    paragraph->setText (name.toStdString(), QMXTextStyle (modified ? 1 : 0, 14.0f, button.getColour (labelColourId), 1, 0xff111111u, 0.0f));
    paragraph->layout (static_cast<float> (button.getWidth()) - labelMargin);
    button.setEntryParagraph (std::move (paragraph), restartAnimation);
}

void QMXMainToolbar::lookAndFeelChanged()
{
    QMXToolbar::lookAndFeelChanged();
    // Entry 1 on button 9 means A is active, so the slot can be read back from it. The restyling
    // above blanks button 7, hence the cleared shownValid below.
    updateABState (getButton (9).getSelectedIndex() != 1);
    shownValid = false;
    // a look-and-feel change before the first announcements has no label to redraw yet
    if (presetName.isValid() && presetModified.isValid())
        refreshPresetLabel (false);
}
