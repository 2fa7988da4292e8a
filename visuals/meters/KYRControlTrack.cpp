/*
 * Shifts a parameter's active area from control coordinates into the element's own: a control at
 * 100, element at 80 and inset of 5 give left 25.
 */
#include "visuals/meters/KYRControlTrack.h"

#include "definition/QMXParameterTable.h"

kyr::canvas::QMXRect controlTrackFor (const QMXGuiElementInfo& element)
{
    const auto& info = parameterInfos[element.parameter.get()];
    const float left = (info.bounds.x - element.bounds.x) + info.activeArea.x;
    const float top = (info.bounds.y - element.bounds.y) + info.activeArea.y;
    return kyr::canvas::QMXRect::makeXYWH (left, top, info.activeArea.width, info.activeArea.height);
}
