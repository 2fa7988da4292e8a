/*
 * Tests the routes in order, so a right click with Shift held passes over the menu and can still
 * become a linked copy on a linkable control.
 */
#include "editor/input/QMXClickRoute.h"

#include "editor/input/QMXLinkGroups.h"

namespace QMXClickRoute
{
Route route (juce::ModifierKeys eventMods, juce::ModifierKeys keys, const juce::QMXControl* control)
{
    if (eventMods.isRightButtonDown() && ! (eventMods.isShiftDown() || eventMods.isCtrlDown() || eventMods.isAltDown()))
        return Route::contextMenu;
    if ((keys.isShiftDown() || keys.isCtrlDown()) && control != nullptr && QMXLinkGroups::isLinkable (control->getRecord()))
        return Route::linkedCopy;
    return Route::repaint;
}
} // namespace QMXClickRoute
