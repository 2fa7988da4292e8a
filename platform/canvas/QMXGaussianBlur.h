#pragma once
// Separable Gaussian blur of 8-bit coverage planes, used by the blur mask filter and the drop shadow.

#include <cstdint>

namespace kyr::canvas
{
class QMXGaussianBlur
{
public:
    // Largest sigma in device pixels; larger ones are clamped to it.
    static constexpr float maxSigma = 100.0f;

    // Pixels the blur reaches beyond a shape: ceil(3 sigma), 0 for a sigma that does not blur.
    static int extentFor (float sigma) noexcept;

    // Blurs a plane in place with weights that integrate the Gaussian over each pixel, so a sharp edge
    // on a pixel boundary comes out as the exact erf profile. Outside the plane counts as empty.
    // A sigma that is not finite or not > 0 leaves that direction sharp.
    static void blur (std::uint8_t* pixels, int width, int height, int rowBytes, float sigmaX, float sigmaY);

    // Blurs src into dst, where dst covers the rect (dstX, dstY, dstWidth, dstHeight) of src's coordinates
    // (it may reach outside src). Only what dst needs is computed, so a small window of a large blur is cheap.
    static void blur (const std::uint8_t* src, int width, int height, int srcRowBytes, std::uint8_t* dst, int dstX,
                      int dstY, int dstWidth, int dstHeight, int dstRowBytes, float sigmaX, float sigmaY);
};
} // namespace kyr::canvas
