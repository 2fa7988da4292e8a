#include "gui/widgets/QMXTooltipWindow.h"

namespace juce
{
QMXTooltipWindow::QMXTooltipWindow() : QMXTooltipWindow (nullptr) {}

QMXTooltipWindow::QMXTooltipWindow (Component* parent, int delayMs) : TooltipWindow (parent, delayMs) {}

bool QMXTooltipWindow::hitTest (int x, int y)
{
    // the limits are 12 in from each edge; a narrow tip keeps its limits at 12 itself
    const int right = getWidth() < 25 ? 12 : getWidth() - 12;
    const int bottom = getHeight() < 25 ? 12 : getHeight() - 12;
    return x > 11 && y > 11 && x < right && y < bottom && TooltipWindow::hitTest (x, y);
}
} // namespace juce
