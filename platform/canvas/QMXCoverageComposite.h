#pragma once
// Composites a colour through an 8-bit coverage mask onto premultiplied ARGB pixels the way pixman does
// (colour IN coverage OVER destination, with pixman's rounding), so pixels drawn this way match Cairo's.

#include <cstdint>

namespace kyr::canvas
{
class QMXCoverageComposite
{
public:
    // one pixel: (colour IN coverage) OVER dst
    static std::uint32_t over (std::uint32_t colour, std::uint32_t coverage, std::uint32_t dst) noexcept;

    // a row of width pixels, each with its own colour; pixels with no coverage are left untouched.
    // A thin stroke's coverage is zero almost everywhere in its bounding box, so zero runs are skipped
    // eight bytes at a time.
    static void row (const std::uint8_t* coverage, const std::uint32_t* colours, std::uint32_t* dst, int width) noexcept;
};
} // namespace kyr::canvas
