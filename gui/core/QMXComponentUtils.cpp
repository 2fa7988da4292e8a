/*
 * Finds the plug-in editor around a component by walking up its parents, and works out how many
 * physical pixels one unit of a component's width covers. The scale is measured from the
 * component's real area in its window, so transforms on the way up count as well as the display's
 * own scale. A replaceable lookup, held for the whole process, decides which display applies.
 */
#include "gui/core/QMXComponentUtils.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace QMXComponentUtils
{
namespace
{
QMXComponentUtils::DisplayLookup& displayLookup()
{
    // A local static is built on first use, so a lookup can be set even during static
    // initialisation.
    static DisplayLookup lookup;
    return lookup;
}

std::optional<float> desktopDisplayScale (juce::Rectangle<int> screenArea)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenArea);
    if (display == nullptr)
        return std::nullopt;
    return static_cast<float> (display->scale);
}

juce::AudioProcessorEditor* enclosingEditor (juce::Component* component)
{
    // The walk starts at the component itself, so passing the editor finds the editor.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
            return editor;
    return nullptr;
}
} // namespace

void setDisplayLookup (DisplayLookup lookup) { displayLookup() = std::move (lookup); }

void focusEditor (juce::Component* component)
{
    auto* editor = enclosingEditor (component);
    if (editor == nullptr)
        return;
    if (editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else
        juce::Component::unfocusAllComponents();
}

void repaintEditor (juce::Component* component)
{
    if (auto* editor = enclosingEditor (component))
        editor->repaint();
}

float displayScaleForComponent (juce::Component* component)
{
    // The width is the divisor at the end, so zero has to be ruled out here.
    if (component == nullptr || component->getWidth() <= 0)
        return 0.0f;
    auto* window = component->getTopLevelComponent();
    if (window == nullptr || window->getPeer() == nullptr)
        return 0.0f;

    // the component's area in the window, through every parent's position and transform
    const auto inWindow = window->getLocalArea (component, component->getLocalBounds().toFloat());
    // Displays are looked up in screen coordinates, whereas the pixel size below is taken from the
    // window-relative area.
    const auto onScreen = inWindow.translated (static_cast<float> (window->getScreenX()), static_cast<float> (window->getScreenY()));
    const auto& lookup = displayLookup();
    const auto scale = lookup ? lookup (onScreen.getSmallestIntegerContainer()) : desktopDisplayScale (onScreen.getSmallestIntegerContainer());
    if (! scale.has_value())
        return 0.0f;
    // Rounding outwards to whole pixels can lift the result above the display scale: left edge 10,
    // width 101 and scale 1.5 span 15 to 166.5, which becomes 15 to 167, so 152 / 101 is about
    // 1.505.
    const auto pixels = (inWindow * *scale).getSmallestIntegerContainer();
    return static_cast<float> (pixels.getWidth()) / static_cast<float> (component->getWidth());
}
} // namespace QMXComponentUtils
