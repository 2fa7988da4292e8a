/*
 * Builds one blurred stroke paint from the header's constants and draws it as a rectangle along
 * the given size; it keeps nothing between calls, so one draw needs no other setup.
 */
#include "editor/input/QMXLearnGlow.h"

#include "platform/canvas/QMXMaskFilter.h"
#include "platform/canvas/QMXPaint.h"

namespace QMXLearnGlow
{
void paint (kyr::canvas::QMXCanvas& canvas, float width, float height)
{
    using namespace kyr::canvas;
    QMXPaint paint (colour);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (strokeWidth);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (blurRadius), true));
    canvas.drawRect (QMXRect::makeXYWH (0.0f, 0.0f, width, height), paint);
}
} // namespace QMXLearnGlow
