/*
 * Draws a three-part line from the trim control to the left edge at the height of the trim level.
 * The setters store a value and mark layer 0 dirty; paintLine() works out the geometry from the
 * stored state at each repaint, so no path has to be kept in step.
 */
#include "visuals/response/KYR6102FilterTrimLine.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "visuals/QMXColourPacking.h"

using namespace kyr::canvas;

KYR6102FilterTrimLine::KYR6102FilterTrimLine (int id, unsigned parameterIndex)
    : KYRSketch (id, false, false), mParameterIndex (parameterIndex)
{
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { paintLine (canvas); });
    mLayers[0].mMeterLayer = 0;
}

KYR6102FilterTrimLine::~KYR6102FilterTrimLine() = default;

void KYR6102FilterTrimLine::setDecibelRange (float decibelRange)
{
    if (decibelRange == mDecibelRange)
        return;
    mDecibelRange = decibelRange;
    mLayers[0].mDirty = 1;
}

void KYR6102FilterTrimLine::setValue (float plainDecibels, bool force)
{
    if (plainDecibels == mValue && ! force)
        return;
    mValue = plainDecibels;
    mLayers[0].mDirty = 1;
}

void KYR6102FilterTrimLine::paintLine (QMXCanvas* canvas)
{
    if (static_cast<std::int32_t> (mParameterIndex) != mFocusedId && mValue == 0.0f)
        return;
    const auto& c = mElement->primaryColour;
    QMXPaint paint (colourToARGB ({ c.r, c.g, c.b, 0.3f }));
    paint.setAntiAlias (true);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (1.0f);

    const float w = mElement->bounds.width, h = mElement->bounds.height;
    const float n = normaliseParameterValue (mParameterIndex, mValue);
    // the trim control's drawing area: the control is centred vertically on the element
    const auto& control = parameterInfos[mParameterIndex].activeArea;
    // n = 1 is the top of the control: h = 200, a control height of 100 and n = 0.75 give 50 + 25
    // = 75.
    const float controlLevel = (h - control.height) * 0.5f + (1.0f - n) * control.height;
    // 0 dB falls at mid-height, +R at 0 and -R at h, so R must not be 0. 8.25 dB with R = 16.5 and
    // h = 200 gives 50.
    const float trimLevel = h * (0.5f - 0.5f * mValue / mDecibelRange);
    const float x1 = w - 0.5f * control.width;
    const float x2 = w - 0.78f * control.width;
    canvas->drawLine (x1, controlLevel, x2, controlLevel, paint);
    canvas->drawLine (x2, controlLevel, x2, trimLevel, paint);
    canvas->drawLine (x2, trimLevel, 0.0f, trimLevel, paint);
}
