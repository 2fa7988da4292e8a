/*
 * Unpacks the channels of a 32-bit pixel as ints, so tests can compare and print them as numbers,
 * and builds the paint and surface a drawing test starts from.
 */
#pragma once
// Helpers of the drawing-layer tests: channels of premultiplied ARGB pixels and small surfaces.

#include "platform/canvas/QMXSurface.h"

#include <cstdint>
#include <memory>

namespace kyr::canvas::test
{
// No mask is needed: an unsigned shift by 24 leaves only the top byte, so 0x80402010 gives 128.
inline int alphaOf (std::uint32_t argb) { return static_cast<int> (argb >> 24); }
inline int redOf (std::uint32_t argb) { return static_cast<int> ((argb >> 16) & 0xFF); }
inline int greenOf (std::uint32_t argb) { return static_cast<int> ((argb >> 8) & 0xFF); }
inline int blueOf (std::uint32_t argb) { return static_cast<int> (argb & 0xFF); }

inline QMXPaint antiAliasedPaint (std::uint32_t argb)
{
    QMXPaint paint (argb);
    paint.setAntiAlias (true);
    return paint;
}

inline std::unique_ptr<QMXSurface> makeSurface (int width, int height)
{
    auto surface = QMXSurface::make (width, height);
    // Tests use the result without a null check, so failure has to end the test here.
    if (surface == nullptr)
        throw std::runtime_error ("surface not made");
    return surface;
}
} // namespace kyr::canvas::test
