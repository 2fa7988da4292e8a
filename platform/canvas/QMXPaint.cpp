/*
 * Setters that keep the previous stroke value when the new one is NaN, infinite or out of range.
 */
#include "platform/canvas/QMXPaint.h"

#include <cmath>

namespace kyr::canvas
{
void QMXPaint::setStrokeWidth (float width) noexcept
{
    if (std::isfinite (width) && width >= 0.0f)
        mStrokeWidth = width;
}

void QMXPaint::setStrokeMiter (float limit) noexcept
{
    if (std::isfinite (limit) && limit >= 1.0f)
        mStrokeMiter = limit;
}
} // namespace kyr::canvas
