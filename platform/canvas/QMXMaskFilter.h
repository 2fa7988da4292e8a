#pragma once
// Blur mask filter: a shape's coverage is blurred before the paint's colour or shader is drawn through it.

#include <memory>

namespace kyr::canvas
{
enum class QMXBlurStyle
{
    normal
};

class QMXMaskFilter
{
public:
    // Returns null (no blur: the shape draws sharp) for a sigma that is not finite or not > 0. With
    // respectMatrix the sigma is in local units and scales with the canvas matrix, else in device pixels.
    // At draw time the device sigma is capped at QMXGaussianBlur::maxSigma.
    static std::shared_ptr<const QMXMaskFilter> makeBlur (QMXBlurStyle style, float sigma, bool respectMatrix = true);

    // The conventional blur radius to sigma conversion: 0.57735·r + 0.5 for r > 0, else 0.
    static float radiusToSigma (float radius) noexcept;

    QMXBlurStyle getStyle() const noexcept { return mStyle; }
    float getSigma() const noexcept { return mSigma; }
    bool respectsMatrix() const noexcept { return mRespectMatrix; }

    QMXMaskFilter (QMXBlurStyle style, float sigma, bool respectMatrix) noexcept
        : mStyle (style), mSigma (sigma), mRespectMatrix (respectMatrix) {}

private:
    QMXBlurStyle mStyle;
    float mSigma;
    bool mRespectMatrix;
};
} // namespace kyr::canvas
