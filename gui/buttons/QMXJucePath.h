#pragma once
// Conversion of JUCE paths (outlines stored in JUCE's binary or string formats) into the drawing
// layer's paths, for painters that draw such outlines.

#include "platform/canvas/QMXPath.h"

#include <juce_graphics/juce_graphics.h>

namespace juce
{
// Walks the JUCE path sub-path by sub-path: lines, quadratics, cubics and closes keep their kind, and
// the fill rule follows the path's winding flag. A sub-path with a non-finite point is left out.
kyr::canvas::QMXPath juceToQMXPath (const Path& path);
} // namespace juce
