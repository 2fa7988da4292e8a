/*
 * Turns blocks of incoming values into a sweeping scope trace. onMeterData stores each block in
 * the ring and counts how far back the last downward crossing and the sweep's trigger lie. Each
 * update eases the scale, releases a few more of the held-back values, resamples the sweep onto
 * the columns and marks the layer dirty if the trace changed. draw then strokes the columns,
 * coloured by how recently the sweep passed them. The counters are distances from the newest ring
 * value, so they must advance once per value written.
 */
#include "visuals/product/KYR6102TapeWowSketch.h"


#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>

using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPathEffect;
using kyr::canvas::QMXShader;

namespace
{
juce::Colour opaqueColour (const QMXColour3& c)
{
    return juce::Colour::fromFloatRGBA (c.r, c.g, c.b, 1.0f);
}
} // namespace

// mNumPoints sizes the arrays, so it has to stay declared before them in the class. mScale starts
// at the square root of mPeak's initial 0.5, which puts it on target from the start.
KYR6102TapeWowSketch::KYR6102TapeWowSketch()
    : KYRSketch (13, false, false),
      mNumPoints (static_cast<std::uint32_t> (mElement->bounds.width) + 1),
      mX (mNumPoints),
      mY (mNumPoints),
      mValues (mNumPoints),
      mPoints (mNumPoints),
      mScale (std::sqrt (0.5f)),
      mCurveScratch (mNumPoints)
{
    const float width = mElement->bounds.width;
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mX.data[i] = mNumPoints > 1 ? width * static_cast<float> (i) / static_cast<float> (mNumPoints - 1) : 0.0f;
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });
}

void KYR6102TapeWowSketch::onMeterData (const MeterData& data)
{
    const auto& message = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    // A longer message than the ring holds keeps its newest values: the older ones would be
    // overwritten before any frame could show them.
    const unsigned count = std::min<unsigned> (message.count, ringCapacity);
    const float* values = message.values.get() + (message.count - count);

    mRing.write (values, count);
    // The whole block starts out hidden and update reveals 4 values per call, so a block of 48
    // takes 12 frames to appear instead of jumping in at once.
    mHoldBack = static_cast<std::int32_t> (count);

    for (unsigned i = 0; i < count; ++i)
    {
        const float c = values[i];
        const float b = mLastValue;
        // The crossing is credited to whichever neighbour lies nearer zero. Going from 0.3 to -0.1
        // picks the new value, distance 0; going from 0.1 to -0.3 picks the one before it,
        // distance 1.
        if (b > 0.0f && c <= 0.0f)
            mSinceCrossing = std::fabs (c) < b ? 0 : 1;
        else
            ++mSinceCrossing;
        mLastValue = c;
        ++mSinceTrigger;
    }

    const float* newest = mRing.newest (peakWindow);
    float peak = 0.0f;
    for (unsigned i = 0; i < peakWindow; ++i)
        peak = std::max (peak, std::fabs (newest[i]));
    // The lower bound keeps the scale, a later divisor, away from zero when the input is silent.
    mPeak = std::clamp (peak, 0.01f, 2.0f);
}

void KYR6102TapeWowSketch::update (float)
{
    // The square root makes quiet signals look smaller without vanishing: a peak of 0.25 settles
    // at scale 0.5 and so reaches half of the half-height. Each call closes about 1% of the gap,
    // whatever the frame time.
    const float target = std::sqrt (mPeak);
    mScale = target + (mScale - target) * std::exp (-0.010729585f);

    mHoldBack = std::max (mHoldBack - 4, 0);
    const auto lengthBefore = mTraceLength;
    resample();

    // The finished sweep has just been resampled, so restarting here affects the next frame.
    // Taking over the crossing's distance starts each new sweep at the same phase of the wave.
    if (mSinceTrigger >= sweepLength)
        mSinceTrigger = mSinceCrossing;

    const float height = mElement->bounds.height;
    // Rounding the scale to steps of 0.5 / height stops tiny changes in it from altering every
    // column and forcing a repaint.
    const float u = 0.5f / height;
    const float s = std::round (mScale / u) * u;
    // -s..s onto 0..height
    bool moved = mTraceLength != lengthBefore;
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
    {
        const float y = (mValues.data[i] + s) / (2.0f * s) * height;
        moved = moved || y != mY.data[i];
        mY.data[i] = y;
    }

    // the same trace is not painted again: without audio the view would repaint it every frame
    if (moved && ! mLayers.empty())
        mLayers[0].mDirty = 1;
}

// Rewrites only the columns the current sweep has reached; those beyond mTraceLength keep the
// previous sweep's values.
void KYR6102TapeWowSketch::resample()
{
    // Counts the values from the trigger up to the newest revealed one. It is 0 while the trigger
    // itself is still held back.
    const int d = std::clamp (mSinceTrigger - mHoldBack + 1, 0, static_cast<int> (ringCapacity));
    const auto n = mNumPoints;
    // 240 times 2.05 is the sweep length of 492, so 123 values on 201 columns fill round(50.25) =
    // 50 of them.
    const double filled = std::round (static_cast<double> (d) / peakWindow / 2.05 * n);
    mTraceLength = static_cast<std::uint32_t> (std::min (filled, static_cast<double> (n)));

    const float* oldest = mRing.at (0);
    const float last = static_cast<float> (ringCapacity - 1);
    // Unless d was clamped, the hold-back cancels out and this is the trigger's own index, 719 -
    // mSinceTrigger, so revealing values lengthens the trace without shifting it.
    const float start = static_cast<float> (static_cast<int> (ringCapacity) - d - mHoldBack);
    for (std::uint32_t i = 0; i < mTraceLength; ++i)
    {
        const float along = n > 1 ? static_cast<float> (i) / static_cast<float> (n - 1) : 0.0f;
        const float q = std::clamp (along * static_cast<float> (sweepLength) + start, 0.0f, last);
        const auto index = static_cast<unsigned> (q);
        const float frac = q - static_cast<float> (index);
        const float a = oldest[index];
        const float b = index + 1 < ringCapacity ? oldest[index + 1] : a;
        mValues.data[i] = a + (b - a) * frac;
    }
}

void KYR6102TapeWowSketch::reset()
{
    mRing.clear();
}

void KYR6102TapeWowSketch::draw (QMXCanvas* canvas)
{
    const float width = mElement->bounds.width;
    const float height = mElement->bounds.height;

    QMXPaint centre (mDarkMode != 0 ? 0x33FFFFFFu : 0x33000000u);
    centre.setAntiAlias (true);
    centre.setStyle (QMXPaintStyle::stroke);
    centre.setStrokeWidth (1.0f);
    static const std::array<float, 2> dash { 4.0f, 2.0f };
    centre.setPathEffect (QMXPathEffect::makeDash (dash, 0.0f));
    canvas->drawLine (0.0f, height * 0.5f, width, height * 0.5f, centre);

    // the sweep drawn so far at full colour, the rest of the previous sweep faded
    const juce::Colour base = opaqueColour (mElement->primaryColour);
    const juce::Colour faded = base.interpolatedWith (juce::Colours::white, 0.8f).withAlpha (static_cast<juce::uint8> (64));
    const float n = static_cast<float> (mNumPoints);
    const float r = static_cast<float> (mTraceLength) / n;
    // Half a column back puts the colour edge between the last new column and the first old one.
    // The two stops sharing this position make the edge sharp.
    const float head = r - 0.5f / n;
    // Both view edges share one colour so that fading follows age across the wrap: full at the
    // head, back to the left edge, then on from the right edge to fully faded just past the head.
    const std::uint32_t ends = base.interpolatedWith (faded, r).getARGB();
    const std::array<std::uint32_t, 4> colours { ends, base.getARGB(), faded.getARGB(), ends };
    const std::array<float, 4> positions { 0.0f, head, head, 1.0f };

    QMXPaint trace (0xFF000000u);
    trace.setAntiAlias (true);
    trace.setStyle (QMXPaintStyle::stroke);
    trace.setStrokeWidth (2.0f);
    trace.setShader (QMXShader::makeLinear ({ 0.0f, 0.0f }, { width, 0.0f }, colours, positions));

    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mPoints[i] = { mX.data[i], height - mY.data[i] };
    mTracePath = buildSmoothCurve (mPoints.data(), mNumPoints, mCurveScratch);
    canvas->drawTrace (mTracePath, trace);
}
