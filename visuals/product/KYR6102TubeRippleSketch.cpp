/*
 * Shows a rectified, shaped sine as a filled wave and, over it, the line left after low-pass
 * smoothing. setRipple does all the computing: it derives the filter's corner and depth from the
 * amount, runs the filter over the wave and converts both curves to view coordinates. draw only
 * paints the stored curves, so a new setting shows through the dirty flag setRipple raises.
 */
#include "visuals/product/KYR6102TubeRippleSketch.h"

#include "vector/vKYR_Functions.h"
#include "visuals/QMXColourPacking.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPath;

namespace
{
// the top of the view: a little above the shaped wave's peak of 1.344
constexpr float fullScale = 1.414f;
} // namespace

// Two points per unit of width, spanning 1/30 s. The phases cover 4π, which gives four rectified
// humps, or 120 per second, and mDisplayRate is the matching sample rate for the filter.
KYR6102TubeRippleSketch::KYR6102TubeRippleSketch()
    : KYRSketch (12, false, false),
      mNumPoints (2 * static_cast<std::uint32_t> (std::ceil (mElement->bounds.width)) + 1),
      mDisplayRate (static_cast<float> (mNumPoints) / 0.033333335f),
      mPhases (mNumPoints),
      mX (mNumPoints),
      mRaw (mNumPoints),
      mSmoothed (mNumPoints),
      mPolyline (mNumPoints + 2)
{
    vKYR_vLinspace (mPhases.data, { 0.0f, 4.0f * std::numbers::pi_v<float> }, mNumPoints);
    vKYR_vLinspace (mX.data, { 0.0f, mElement->bounds.width }, mNumPoints);
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });
    mLayers[0].mMeterLayer = 0;
}

void KYR6102TubeRippleSketch::setRipple (float amount, bool secondOrder)
{
    const float x = amount * 100.0f;
    float c = 1.6369138e-5f * x * x * x * x + 2.4267645f * x;
    // Depth is taken before the second-order change to c, so it is the same for both orders. Below
    // c = 0.75 the corner stays at its minimum and depth shrinks instead, reaching a flat line at
    // amount 0.
    mDepth = std::clamp (c / 0.75f, 0.0f, 1.0f);
    mSecondOrder = secondOrder;
    // c · (120 / c)^½ written as one root, which stays 0 (not 0 · ∞) at amount 0
    if (mSecondOrder)
        c = std::sqrt (120.0f * c);
    mCorner = std::max (c, 0.75f);

    for (std::uint32_t i = 0; i < mNumPoints; ++i)
    {
        const float w = std::fabs (std::sin (mPhases.data[i]));
        // The shaping keeps 0 at 0, lifts the crest to about 1.344 and gives the wave an average
        // of about 1.
        mRaw.data[i] = -1.0561188f * w * w + 2.4002702f * w;
    }

    const float e = std::exp (-2.0f * std::numbers::pi_v<float> * mCorner / mDisplayRate);
    // Starting at the wave's average of 1 avoids a long settling slope at the left edge when the
    // corner is low.
    float f = 1.0f, g = 1.0f;
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
    {
        const float w = mRaw.data[i];
        if (mSecondOrder)
        {
            // The output is stored before the filter steps, so the first point is exactly 1. Depth
            // scales the deviation from 1, not the level itself.
            mSmoothed.data[i] = (g - 1.0f) * mDepth + 1.0f;
            f = w + (f - w) * e;
            g = f + (g - f) * e;
        }
        else
        {
            mSmoothed.data[i] = (f - 1.0f) * mDepth + 1.0f;
            f = w + (f - w) * e;
        }
    }

    const float height = mElement->bounds.height;
    // The mapping is in place and flips the axis, so it must follow the filter loop, which needs
    // the unmapped wave. Level 1 lands about 0.29 of the height below the top.
    vKYR_vMapRange (mRaw.data, { 0.0f, fullScale }, mRaw.data, { height, 0.0f }, mNumPoints);
    vKYR_vMapRange (mSmoothed.data, { 0.0f, fullScale }, mSmoothed.data, { height, 0.0f }, mNumPoints);

    mLayers[0].mDirty = 1;
}

void KYR6102TubeRippleSketch::draw (QMXCanvas* canvas)
{
    if (mNumPoints == 0)
        return;

    QMXPath wave;
    wave.moveTo (mX.data[0], mRaw.data[0]);
    for (std::uint32_t i = 1; i < mNumPoints; ++i)
        wave.lineTo (mX.data[i], mRaw.data[i]);
    // The wave begins and ends at level 0, so the closing edge runs along the bottom of the view.
    wave.close();
    QMXPaint fill (mDarkMode != 0 ? 0x1AFFFFFFu : 0x1A000000u);
    fill.setAntiAlias (true);
    canvas->drawPath (wave, fill);

    // reaching a unit past both edges, so the round joins never show a cut end inside the view
    const std::uint32_t last = mNumPoints - 1;
    mPolyline[0] = { mX.data[0] - 1.0f, mSmoothed.data[0] };
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mPolyline[i + 1] = { mX.data[i], mSmoothed.data[i] };
    mPolyline[mNumPoints + 1] = { mX.data[last] + 1.0f, mSmoothed.data[last] };

    const auto& c = mElement->primaryColour;
    QMXPaint line (colourToARGB ({ c.r, c.g, c.b, 1.0f }));
    line.setAntiAlias (true);
    line.setStyle (QMXPaintStyle::stroke);
    line.setStrokeWidth (2.0f);
    line.setStrokeJoin (kyr::canvas::QMXStrokeJoin::round);
    canvas->drawPolyline (mPolyline, line);
}
