#pragma once
// QMXComponentUtils: focus and repaint of the enclosing plug-in editor, and the pixel scale at which a
// component is shown.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace QMXComponentUtils
{
// gives the keyboard focus to the enclosing editor, or takes it from everyone when the editor does
// not want it; nothing without an enclosing editor
void focusEditor (juce::Component* component);

// repaints the enclosing editor; nothing without one
void repaintEditor (juce::Component* component);

// physical pixels per logical pixel of the component on its display; 0 without a component, a
// window, a display or a width
float displayScaleForComponent (juce::Component* component);

// the display scale of a rectangle in screen coordinates, none when no display holds it
using DisplayLookup = std::function<std::optional<float> (juce::Rectangle<int> screenArea)>;
// replaces the desktop's display list (tests); an empty function restores it
void setDisplayLookup (DisplayLookup lookup);
} // namespace QMXComponentUtils
