/*
 * Builds blur mask filters and converts blur radii to sigmas.
 */
#include "platform/canvas/QMXMaskFilter.h"

#include <cmath>

namespace kyr::canvas
{
std::shared_ptr<const QMXMaskFilter> QMXMaskFilter::makeBlur (QMXBlurStyle style, float sigma, bool respectMatrix)
{
    if (! std::isfinite (sigma) || ! (sigma > 0.0f))
        return nullptr;
    return std::make_shared<QMXMaskFilter> (style, sigma, respectMatrix);
}

float QMXMaskFilter::radiusToSigma (float radius) noexcept
{
    // Radius 10 gives 6.2735; zero, negative and NaN radii give 0.
    return radius > 0.0f ? 0.57735f * radius + 0.5f : 0.0f;
}
} // namespace kyr::canvas
