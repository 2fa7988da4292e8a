#pragma once
// Drawing with the canvas inside a JUCE paint call: a JUCE image whose pixels a drawing surface shares,
// drawn into the graphics context at the context's physical pixel scale.

#include "platform/canvas/QMXSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
namespace QMXSkiaImage
{
// an ARGB image of the native type (JUCE's ARGB pixels are premultiplied B, G, R, A, like the surface's)
Image makeImage (int width, int height, bool clear);
// a surface over the image's pixels, which live as long as the image; null when it cannot be made
std::unique_ptr<kyr::canvas::QMXSurface> makeSurface (Image& image);
// refreshes cached copies of the image and draws it at (x, y), size (width / s, height / s)
void show (Graphics& g, Image& image, float x, float y, float s);
} // namespace QMXSkiaImage

// Draws with the canvas (scaled to the context's physical pixels) over the area; nothing for an empty
// area. An empty function throws std::bad_function_call before anything is drawn into g.
void drawWithSkia (Graphics& g, const Rectangle<float>& area, std::function<void (kyr::canvas::QMXCanvas*)> draw);
} // namespace juce
