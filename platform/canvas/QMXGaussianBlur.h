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
};
} // namespace kyr::canvas
