#pragma once
// Paints a sketch at scale 1 onto a surface of its element's size, for pixel checks.

#include "platform/canvas/QMXSurface.h"
#include "visuals/KYRSketch.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace productsketch::test
{
inline std::unique_ptr<kyr::canvas::QMXSurface> paint (KYRSketch& sketch)
{
    const auto& b = sketch.mElement->bounds;
    auto surface = kyr::canvas::QMXSurface::make (static_cast<int> (std::ceil (b.width)), static_cast<int> (std::ceil (b.height)));
    sketch.mNeedsRedraw = 1;
    sketch.paintLayers (surface->getCanvas(), true);
    sketch.mNeedsRedraw = 0;
    return surface;
}

inline std::uint8_t alphaAt (const kyr::canvas::QMXSurface& s, int x, int y)
{
    return static_cast<std::uint8_t> (s.getPixel (x, y) >> 24);
}
} // namespace productsketch::test
