#pragma once
// juce::QMXTooltipWindow: the editor's tooltip window; the 12-pixel border of a tip never takes the
// mouse, so a tip that appears under the pointer does not steal its hover.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class QMXTooltipWindow : public TooltipWindow
{
public:
    // no parent (each tip is a desktop window of its own) and JUCE's delay of 700 ms
    QMXTooltipWindow();
    explicit QMXTooltipWindow (Component* parent, int delayMs = 700);

    bool hitTest (int x, int y) override;
};
} // namespace juce
