#pragma once
// Gradient shaders (linear and radial, clamped at their ends) for fills and strokes.

#include "platform/canvas/QMXGeometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct _cairo_pattern;

namespace kyr::canvas
{
class QMXShader
{
public:
    static constexpr std::size_t maxStops = 256;

    // Colours are non-premultiplied ARGB; positions (optional, else evenly spread) are clamped to 0..1 and
    // made non-decreasing, so coincident stops give a hard edge. Returns null when a point, radius or
    // position is not finite, the radius is not > 0, or there are no colours (or more than maxStops,
    // or a position count that differs from the colour count).
    static std::shared_ptr<const QMXShader> makeLinear (QMXPoint start, QMXPoint end,
                                                        std::span<const std::uint32_t> colours,
                                                        std::span<const float> positions = {});
    static std::shared_ptr<const QMXShader> makeRadial (QMXPoint centre, float radius,
                                                        std::span<const std::uint32_t> colours,
                                                        std::span<const float> positions = {});

    // A new Cairo pattern in local coordinates whose colours carry an extra alpha factor (the paint's).
    _cairo_pattern* createPattern (float alpha) const;

    // true when, drawn under this matrix, the colour depends on the device x only (a linear gradient
    // along local x, no rotation or skew), so one row of it holds every colour it draws
    bool isHorizontalUnder (const QMXMatrix& matrix) const noexcept;

private:
    enum class Kind
    {
        linear,
        radial
    };
    static std::shared_ptr<const QMXShader> make (Kind kind, QMXPoint a, QMXPoint b, float radius,
                                                  std::span<const std::uint32_t> colours,
                                                  std::span<const float> positions);

    Kind mKind = Kind::linear;
    QMXPoint mStart, mEnd;
    float mRadius = 0.0f;
    std::vector<std::uint32_t> mColours;
    std::vector<float> mPositions;
};
} // namespace kyr::canvas
