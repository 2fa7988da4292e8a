#include "visuals/QMXColourPacking.h"

#include <cmath>

namespace
{
std::uint32_t toByte (float x) noexcept
{
    // written so that NaN fails both comparisons and ends at 0
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return static_cast<std::uint32_t> (std::lround (clamped * 255.0f));
}
} // namespace

std::uint32_t colourToARGB (const QMXColourRGBA& colour) noexcept
{
    return toByte (colour.a) << 24 | toByte (colour.r) << 16 | toByte (colour.g) << 8 | toByte (colour.b);
}
