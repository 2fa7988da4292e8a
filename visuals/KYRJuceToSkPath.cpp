#include "visuals/KYRJuceToSkPath.h"

#include "gui/buttons/QMXJucePath.h"

kyr::canvas::QMXPath juceToSkPath (const juce::Path& path)
{
    // the sketches draw the same outlines the control painters do: one conversion for both
    return juce::juceToQMXPath (path);
}
