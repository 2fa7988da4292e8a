#include "platform/canvas/QMXCoverageComposite.h"

#include <algorithm>
#include <cstring>

namespace kyr::canvas
{
namespace
{
constexpr std::uint32_t kLanes = 0x00FF00FFu;

// pixman's 8-bit product with rounding, a·b / 255, on two channels at once (the odd bytes of x must be
// zero): each 16-bit lane holds at most 255·255 + 255, so nothing carries into its neighbour
inline std::uint32_t multiplyLanes (std::uint32_t x, std::uint32_t a) noexcept
{
    const std::uint32_t t = x * a + 0x00800080u;
    return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
}

// a + b per lane, saturating at 255
inline std::uint32_t addLanes (std::uint32_t a, std::uint32_t b) noexcept
{
    const std::uint32_t t = a + b;
    return (t | (0x01000100u - ((t >> 8) & kLanes))) & kLanes;
}
} // namespace

std::uint32_t QMXCoverageComposite::over (std::uint32_t colour, std::uint32_t coverage, std::uint32_t dst) noexcept
{
    const std::uint32_t inverse = 255u - multiplyLanes (colour >> 24, coverage);
    const std::uint32_t blueRed = addLanes (multiplyLanes (colour & kLanes, coverage), multiplyLanes (dst & kLanes, inverse));
    const std::uint32_t greenAlpha = addLanes (multiplyLanes ((colour >> 8) & kLanes, coverage), multiplyLanes ((dst >> 8) & kLanes, inverse));
    return blueRed | (greenAlpha << 8);
}

void QMXCoverageComposite::row (const std::uint8_t* coverage, const std::uint32_t* colours, std::uint32_t* dst, int width) noexcept
{
    constexpr int word = static_cast<int> (sizeof (std::uint64_t));
    int x = 0;
    while (x < width)
    {
        if (x + word <= width)
        {
            std::uint64_t bytes;
            std::memcpy (&bytes, coverage + x, sizeof bytes);
            if (bytes == 0)
            {
                x += word;
                continue;
            }
        }
        // a word with some coverage, or the tail: pixel by pixel
        const int end = std::min (x + word, width);
        for (; x < end; ++x)
            if (coverage[x] != 0)
                dst[x] = over (colours[x], coverage[x], dst[x]);
    }
}
} // namespace kyr::canvas
