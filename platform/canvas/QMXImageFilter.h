#pragma once
// Image filters for layers. The one kind: a drop shadow, the layer's alpha blurred, offset and coloured,
// drawn under the layer's content.

#include <cstdint>
#include <memory>

namespace kyr::canvas
{
class QMXImageFilter
{
public:
    // Offsets and sigmas are in local units and follow the canvas matrix. Returns null when a value is
    // not finite or a sigma is negative (0 gives a sharp shadow).
    static std::shared_ptr<const QMXImageFilter> makeDropShadow (float dx, float dy, float sigmaX, float sigmaY,
                                                                 std::uint32_t colour);

    float getDx() const noexcept { return mDx; }
    float getDy() const noexcept { return mDy; }
    float getSigmaX() const noexcept { return mSigmaX; }
    float getSigmaY() const noexcept { return mSigmaY; }
    std::uint32_t getColour() const noexcept { return mColour; }

    QMXImageFilter (float dx, float dy, float sigmaX, float sigmaY, std::uint32_t colour) noexcept
        : mDx (dx), mDy (dy), mSigmaX (sigmaX), mSigmaY (sigmaY), mColour (colour) {}

private:
    float mDx, mDy, mSigmaX, mSigmaY;
    std::uint32_t mColour;
};
} // namespace kyr::canvas
