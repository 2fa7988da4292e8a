/*
 * Checks and normalises a gradient once, then builds Cairo patterns from it on request. Both
 * factories end in make, which stores one position per colour, in rising order within 0..1, so
 * createPattern can walk the two lists together without further checks.
 */
#include "platform/canvas/QMXShader.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace kyr::canvas
{
std::shared_ptr<const QMXShader> QMXShader::makeLinear (QMXPoint start, QMXPoint end,
                                                        std::span<const std::uint32_t> colours,
                                                        std::span<const float> positions)
{
    return make (Kind::linear, start, end, 0.0f, colours, positions);
}

std::shared_ptr<const QMXShader> QMXShader::makeRadial (QMXPoint centre, float radius,
                                                        std::span<const std::uint32_t> colours,
                                                        std::span<const float> positions)
{
    // The radius is checked here because make does not look at it; linear gradients pass 0.
    if (! std::isfinite (radius) || ! (radius > 0.0f))
        return nullptr;
    return make (Kind::radial, centre, centre, radius, colours, positions);
}

std::shared_ptr<const QMXShader> QMXShader::make (Kind kind, QMXPoint a, QMXPoint b, float radius,
                                                  std::span<const std::uint32_t> colours,
                                                  std::span<const float> positions)
{
    if (! a.isFinite() || ! b.isFinite() || colours.empty() || colours.size() > maxStops
        || (! positions.empty() && positions.size() != colours.size()))
        return nullptr;
    // NaN would pass through the clamp and max below unchanged, so it is turned away first.
    if (! std::all_of (positions.begin(), positions.end(), [] (float p) { return std::isfinite (p); }))
        return nullptr;

    auto shader = std::make_shared<QMXShader>();
    shader->mKind = kind;
    shader->mStart = a;
    shader->mEnd = b;
    shader->mRadius = radius;
    shader->mColours.assign (colours.begin(), colours.end());
    float previous = 0.0f;
    for (std::size_t i = 0; i < colours.size(); ++i)
    {
        // Three colours without positions get 0, 0.5 and 1. A single colour is handled apart
        // because the division would be 0 / 0.
        float p = positions.empty() ? (colours.size() == 1 ? 0.0f : static_cast<float> (i) / static_cast<float> (colours.size() - 1))
                                    : positions[i];
        // Positions 0.5, 0.2, 1.5 become 0.5, 0.5, 1: each is clamped, then raised to the one
        // before it.
        p = std::max (std::clamp (p, 0.0f, 1.0f), previous);
        shader->mPositions.push_back (p);
        previous = p;
    }
    return shader;
}

// The caller owns the returned pattern and must release it with cairo_pattern_destroy.
_cairo_pattern* QMXShader::createPattern (float alpha) const
{
    cairo_pattern_t* pattern = mKind == Kind::linear
                                   ? cairo_pattern_create_linear (mStart.x, mStart.y, mEnd.x, mEnd.y)
                                   : cairo_pattern_create_radial (mStart.x, mStart.y, 0.0, mStart.x, mStart.y, mRadius);
    for (std::size_t i = 0; i < mColours.size(); ++i)
    {
        // Cairo takes non-premultiplied stops, so only the alpha channel is scaled: 0x80FF0000
        // with alpha 0.5 keeps full red and gets an alpha of about 0.25.
        const auto c = mColours[i];
        cairo_pattern_add_color_stop_rgba (pattern, mPositions[i], ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                           (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0 * alpha);
    }
    cairo_pattern_set_extend (pattern, CAIRO_EXTEND_PAD);
    return pattern;
}

bool QMXShader::isHorizontalUnder (const QMXMatrix& matrix) const noexcept
{
    // Scaling and translation keep every row alike, while a skew term would mix local x and y. The
    // comparisons are exact, so even a tiny tilt gives false.
    return mKind == Kind::linear && mStart.y == mEnd.y && matrix.skewX == 0.0f && matrix.skewY == 0.0f;
}
} // namespace kyr::canvas
