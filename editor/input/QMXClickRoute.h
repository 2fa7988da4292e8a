#pragma once
// Where a click that reaches the editor goes: a plain right click opens the context menu, a Shift- or
// Ctrl-click on a linked control copies its value to its partners, anything else only repaints.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class QMXControl;
}

namespace QMXClickRoute
{
enum class Route
{
    contextMenu,
    linkedCopy,
    repaint
};

// eventMods: the click's own modifiers; keys: the keyboard's modifiers now; control: the clicked
// control, if it is one.
Route route (juce::ModifierKeys eventMods, juce::ModifierKeys keys, const juce::QMXControl* control);
} // namespace QMXClickRoute
