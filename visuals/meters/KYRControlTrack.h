#pragma once
// Where a parameter control's active track lies on the canvas of the sketch beside it.

#include "definition/QMXGuiElements.h"
#include "platform/canvas/QMXGeometry.h"

// The track of the element's parameter in the element's coordinates (y down): the control's
// position relative to the element plus the track's position inside the control. Throws
// std::runtime_error "KYRChecked: value not valid" for an element without a parameter and
// std::out_of_range for a parameter index above 61.
kyr::canvas::QMXRect controlTrackFor (const QMXGuiElementInfo& element);
