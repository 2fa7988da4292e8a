#pragma once
// Where a parameter control's active track lies on the canvas of the sketch beside it, and the
// sample rules the meter callbacks share.

#include "definition/QMXGuiElements.h"
#include "platform/canvas/QMXGeometry.h"

#include <cmath>

// The track of the element's parameter in the element's coordinates (y down): the control's
// position relative to the element plus the track's position inside the control. Throws
// std::runtime_error "KYRChecked: value not valid" for an element without a parameter and
// std::out_of_range for a parameter index above 61.
kyr::canvas::QMXRect controlTrackFor (const QMXGuiElementInfo& element);

// A sample as the displays read it: a non-finite one counts as silence, so one bad block cannot stick
// in any smoothing state or reach the canvas as a NaN coordinate.
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
