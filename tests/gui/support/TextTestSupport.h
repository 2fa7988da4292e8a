#pragma once
// Helpers of the text tests: surfaces, pixel counts and the symbol font's listed code points.

#include "platform/canvas/QMXSurface.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kyr::gui::test
{
inline std::unique_ptr<canvas::QMXSurface> makeSurface (int width, int height)
{
    auto surface = canvas::QMXSurface::make (width, height);
    if (surface == nullptr)
        throw std::runtime_error ("surface not made");
    return surface;
}

// pixels whose alpha is above the threshold
inline int inkedPixels (const canvas::QMXSurface& surface, int threshold = 0)
{
    int count = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            count += static_cast<int> (surface.getPixel (x, y) >> 24) > threshold ? 1 : 0;
    return count;
}

inline int channel (std::uint32_t argb, int shift) { return static_cast<int> ((argb >> shift) & 0xFF); }
} // namespace kyr::gui::test
