/*
 * Paints the items of a drawing list onto a canvas. The list opens a layer if its alpha asks for
 * one, then each item lays down its fill, its shadow and last its stroke. Each canvas state saved
 * here is restored before the method returns.
 */
#include "gui/drawing/QMXDrawingItem.h"

#include <algorithm>
#include <cmath>

using namespace kyr::canvas;

QMXDrawingItem QMXDrawingItem::fromPath (QMXPath path, std::uint32_t fillArgb)
{
    QMXDrawingItem item;
    item.mPath = std::move (path);
    item.mFillColour = fillArgb;
    // The bounds come from the stored path, because the parameter has been moved from.
    const auto bounds = item.mPath.getBounds();
    item.mBounds = { bounds.left, bounds.top, bounds.width(), bounds.height() };
    return item;
}

void QMXDrawingItem::fillStep (QMXCanvas& canvas) const
{
    QMXPaint paint;
    paint.setAntiAlias (true);
    // A nonzero colour decides that all effects apply, with or without a gradient.
    if (mFillColour != 0)
    {
        paint.setColour (mFillColour);
        paint.setShader (mShader);
        paint.setPathEffect (mPathEffect);
        paint.setMaskFilter (mMaskFilter);
    }
    else if (mShader != nullptr)
    {
        // a gradient alone: neither the path effect nor the blur apply
        paint.setShader (mShader);
    }
    else
    {
        return;
    }
    canvas.drawPath (mPath, paint);
}

void QMXDrawingItem::draw (QMXCanvas& canvas) const
{
    if (mShadow.isValid())
    {
        const auto& shadow = mShadow.get();
        canvas.save();
        const auto [x, y, w, h] = mShadowClip;
        // Each term becomes a float before the addition, so large clip values from a document
        // cannot overflow int.
        canvas.clipRect (QMXRect { static_cast<float> (x), static_cast<float> (y),
                                   static_cast<float> (x) + static_cast<float> (w),
                                   static_cast<float> (y) + static_cast<float> (h) },
                         QMXClipOp::intersect, true);
        fillStep (canvas);
        QMXPaint paint (shadow.colour.getARGB());
        paint.setAntiAlias (true);
        // Half the shadow radius goes into the sigma conversion: a radius of 8 passes 4.
        paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal,
                                                      QMXMaskFilter::radiusToSigma (static_cast<float> (shadow.radius) * 0.5f)));
        if (shadow.offset.x != 0 || shadow.offset.y != 0)
            canvas.translate (static_cast<float> (shadow.offset.x), static_cast<float> (shadow.offset.y));
        canvas.drawPath (mPath, paint);
        canvas.restore();
    }
    else
    {
        fillStep (canvas);
    }

    if (mHasStroke)
    {
        QMXPaint paint (mStrokeColour);
        paint.setAntiAlias (true);
        paint.setStyle (QMXPaintStyle::stroke);
        paint.setStrokeWidth (mStrokeWidth);
        paint.setPathEffect (mPathEffect);
        canvas.drawPath (mPath, paint);
    }
}

void QMXDrawingList::draw (QMXCanvas& canvas) const
{
    const int count = canvas.save();
    if (mAlpha != 1.0f)
    {
        // NaN would pass through clamp and reach lround, so it counts as 0. An alpha of 0.75 gives
        // 191.25, stored as 191.
        const float alpha = std::isnan (mAlpha) ? 0.0f : std::clamp (mAlpha, 0.0f, 1.0f);
        canvas.saveLayerAlpha (nullptr, static_cast<std::uint8_t> (std::lround (alpha * 255.0f)));
    }
    for (const auto& item : mItems)
        item.draw (canvas);
    // Restoring to the saved count also closes the layer, if one was opened.
    canvas.restoreToCount (count);
}
