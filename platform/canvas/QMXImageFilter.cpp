/*
 * Checks drop shadow parameters before building the shared immutable filter.
 */
#include "platform/canvas/QMXImageFilter.h"

#include <cmath>

namespace kyr::canvas
{
std::shared_ptr<const QMXImageFilter> QMXImageFilter::makeDropShadow (float dx, float dy, float sigmaX, float sigmaY,
                                                                      std::uint32_t colour)
{
    // NaN would slip past the sign tests, so finiteness is checked on its own; a zero sigma
    // passes.
    if (! std::isfinite (dx) || ! std::isfinite (dy) || ! std::isfinite (sigmaX) || ! std::isfinite (sigmaY)
        || sigmaX < 0.0f || sigmaY < 0.0f)
        return nullptr;
    return std::make_shared<QMXImageFilter> (dx, dy, sigmaX, sigmaY, colour);
}
} // namespace kyr::canvas
