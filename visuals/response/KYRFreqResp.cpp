/*
 * Turns an array of levels into a smoothed polyline. The constructor fixes the point count, the x
 * positions, the frequencies and the smoothing kernel, so later calls reuse the same arrays.
 * setResponse() maps the levels to pixels, smooths them, rebuilds the path and marks layer 2
 * dirty; paintCurve() strokes the stored path. A changed mDecibelRange shows up at the next
 * setResponse(), because the path holds pixels and not levels.
 */
#include "visuals/response/KYRFreqResp.h"

#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kyr::canvas;

namespace
{
QMXColourRGBA opaque (const QMXColour3& c) noexcept
{
    return { c.r, c.g, c.b, 1.0f };
}

// m = 2 x round(2 x ppp); 1 (no smoothing) when that is 1 or less, and for ppp 0 or below
std::uint32_t halfWidthFor (float pointsPerPixel) noexcept
{
    // The negated comparison also sends NaN to the unsmoothed case.
    if (! (pointsPerPixel > 0.0f))
        return 1;
    // 1 point per pixel gives 4; 0.2 rounds 0.4 down to 0 and falls back to 1.
    const long m = 2 * static_cast<long> (std::round (2.0f * pointsPerPixel));
    return m <= 1 ? 1u : static_cast<std::uint32_t> (m);
}
} // namespace

KYRFreqResp::KYRFreqResp (int id, KYRRange<float> frequencyRange, float pointsPerPixel)
    : KYRSketch (id, false, false),
      mNumPoints (static_cast<std::uint32_t> (std::trunc (std::fabs (pointsPerPixel) * mElement->bounds.width)) + 1u),
      mNormalColour (opaque (mElement->primaryColour)),
      mDarkColour (opaque (mElement->secondaryColour)),
      mXPositions (mNumPoints),
      mFrequencies (mNumPoints),
      mPathX (mNumPoints),
      mYValues (mNumPoints),
      mHeights (mNumPoints),
      mHalfWidth (halfWidthFor (pointsPerPixel))
{
    const float w = mElement->bounds.width;
    // A half width of 4 gives t = 3 and the 5 weights 1, 2, 3, 2, 1 over 9. They add up to 1, so a
    // flat response keeps its level. A half width of 1 leaves the single weight 1.
    const std::uint32_t t = mHalfWidth / 2 + 1;
    mTaps = 2 * t - 1;
    mKernel = KYRArray<float> (mTaps);
    const float norm = static_cast<float> (t * t);
    for (std::uint32_t i = 0; i < mTaps; ++i)
        mKernel.data[i] = static_cast<float> (i < mHalfWidth / 2 ? i + 1 : 2 * t - i - 1) / norm;
    mPadded = KYRArray<float> (mNumPoints + mTaps - 1);

    const float a = std::log (frequencyRange.start), b = std::log (frequencyRange.end);
    // The spacing divides by mNumPoints - 1, so a single point needs its own branch.
    if (mNumPoints >= 2)
    {
        vKYR_vLinspace (mXPositions.data, { 0.0f, w }, mNumPoints);
        const float last = static_cast<float> (mNumPoints - 1);
        // Equal steps in the logarithm: from 20 to 20000 Hz the middle point lies near 632 Hz. The
        // floor of 1 Hz keeps the values positive.
        for (std::uint32_t i = 0; i < mNumPoints; ++i)
            mFrequencies.data[i] = std::max (1.0f, std::exp (a + static_cast<float> (i) / last * (b - a)));
    }
    else
    {
        mXPositions.data[0] = 0.0f;
        mFrequencies.data[0] = std::max (1.0f, frequencyRange.start);
    }

    // layers 0 and 1 stay empty: without a draw function they get no surface and cost nothing to
    // composite
    defineSkiaDrawLayer (0, {});
    defineSkiaDrawLayer (1, {});
    defineSkiaDrawLayer (2, [this] (QMXCanvas* canvas) { paintCurve (canvas); });
    for (auto& layer : mLayers)
        layer.mMeterLayer = 0;
    // nothing will ever clear a mark on a layer that is never painted
    mLayers[0].mDirty = mLayers[1].mDirty = 0;
}

KYRFreqResp::~KYRFreqResp() = default;

void KYRFreqResp::setResponse (const float* decibels)
{
    const float h = mElement->bounds.height;
    float* y = mYValues.data;
    // The target range is reversed because y grows downwards: with -12 to 12 dB and h = 200, 0 dB
    // lands at 100.
    vKYR_vMapRange (decibels, mDecibelRange, y, { h, 0.0f }, mNumPoints);
    if (mHalfWidth > 1)
    {
        // each point becomes the weighted sum of itself and the taps - 1 points before it; points
        // before the first repeat the first
        std::memcpy (mPadded.data + mTaps - 1, y, mNumPoints * sizeof (float));
        vKYR_vFill (mPadded.data, y[0], mTaps - 1);
        // The result goes back into y, which is why the input was copied to mPadded first. The
        // kernel is symmetric, so its direction does not matter.
        vKYR_vConv (mPadded.data, mKernel.data, 1, y, mNumPoints, mTaps);
    }

    std::memcpy (mPathX.data, mXPositions.data, mNumPoints * sizeof (float));
    mPathPointCount = mNumPoints;
    QMXPath path;
    path.reserve (mNumPoints, mNumPoints);
    // The constructor's + 1 guarantees the first point that is read here.
    path.moveTo (mPathX.data[0], y[0]);
    for (std::uint32_t i = 1; i < mNumPoints; ++i)
        path.lineTo (mPathX.data[i], y[i]);
    mCurve = KYRChecked<QMXPath> (std::move (path));
    mLayers[2].mDirty = 1;
}

// Chosen at paint time, so a change of appearance needs a repaint but no new response.
std::uint32_t KYRFreqResp::strokeColour() const noexcept
{
    return colourToARGB (mDarkMode != 0 ? mDarkColour : mNormalColour);
}

void KYRFreqResp::paintCurve (QMXCanvas* canvas)
{
    if (! mCurve.isValid())
        return;
    QMXPaint paint (strokeColour());
    paint.setAntiAlias (true);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (mStrokeWidth);
    paint.setStrokeJoin (QMXStrokeJoin::round);
    paint.setBlendMode (QMXBlendMode::src);
    canvas->drawTrace (mCurve.get(), paint);
}
