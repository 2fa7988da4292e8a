#pragma once
// juceToSkPath: a JUCE path as a drawing-layer path (the conversion the control painters use), so
// sketches can draw the shapes JUCE's geometry helpers build.

#include "platform/canvas/QMXPath.h"

namespace juce
{
class Path;
}

kyr::canvas::QMXPath juceToSkPath (const juce::Path& path);
