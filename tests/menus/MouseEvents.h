#pragma once
// A synthetic mouse event on a component, for tests that call its mouse handlers directly.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kyr::menus::test
{
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                                    int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, clicks, dragged);
}
} // namespace kyr::menus::test
