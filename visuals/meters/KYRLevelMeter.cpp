/*
 * Audio blocks come in through onMeterData, which reduces a block to one number and stores it as
 * mTargetLevel. The frame step, update, moves mCurrentLevel towards that target, derives mFraction
 * from it and advances the clip and opacity blends. draw then builds the shape from mFraction and
 * takes its paint from currentColour. The bar's length does not move until update has run, so a
 * new target, mapping or reset shows at the next frame step. The level is kept in scale units,
 * mFraction in parts of the full track.
 */
#include "visuals/meters/KYRLevelMeter.h"

#include "definition/QMXParameterHelpers.h"
#include "visuals/meters/KYRColourHSL.h"
#include "visuals/meters/KYRControlTrack.h"
#include "visuals/meters/KYRFiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPath;
using kyr::canvas::QMXPoint;
using kyr::canvas::QMXRect;

namespace
{
// Adds the rounded end of a capsule whose half-disc of radius r sits on centre, bulging along
// outward (a unit vector). Filled from the outermost point inwards to the given depth (<= r); K + 1
// arc points.
void addStartCap (QMXPath& path, QMXPoint centre, QMXPoint outward, float r, float depth, float thickness, int k)
{
    const QMXPoint side { -outward.y, outward.x };
    // Half the angle of the arc that the filled slice covers. A chord at depth d in a circle of
    // diameter thickness has the half-width sqrt((thickness - d) * d): for thickness 8 and d = 1
    // that is 2.65, over r = 4 an angle of about 41 degrees, and d = 4 gives the full 90. Rounding
    // can push the ratio past 1, where asin returns NaN, hence the min.
    const float a = std::asin (std::min (1.0f, std::sqrt ((thickness - depth) * depth) / r));
    path.moveTo (centre.x + outward.x * (r - depth), centre.y + outward.y * (r - depth));
    for (int i = 0; i <= k; ++i)
    {
        const float angle = a - 2.0f * a * float (i) / float (k);
        const float along = r * std::cos (angle), across = r * std::sin (angle);
        path.lineTo (centre.x + outward.x * along + side.x * across, centre.y + outward.y * along + side.y * across);
    }
    path.close();
}

// The far end: the half-disc beyond the far edge, cut flat at the given depth (<= r).
void addFarCap (QMXPath& path, QMXPoint centre, QMXPoint outward, float r, float depth, int k)
{
    const QMXPoint side { -outward.y, outward.x };
    path.moveTo (centre.x, centre.y);
    for (int i = 0; i <= k; ++i)
    {
        const float angle = -0.5f * std::numbers::pi_v<float> + std::numbers::pi_v<float> * float (i) / float (k);
        // Capping along at depth flattens the tip while across keeps the full width, so the cap
        // grows outwards from the track's far edge.
        const float along = std::min (r * std::cos (angle), depth), across = r * std::sin (angle);
        path.lineTo (centre.x + outward.x * along + side.x * across, centre.y + outward.y * along + side.y * across);
    }
    path.close();
}
} // namespace

KYRLevelMeter::KYRLevelMeter (int id, ColorPreset)
    : KYRSketch (id, false, false)
{
    if (mElement->parameter.isValid())
    {
        const auto index = static_cast<unsigned> (mElement->parameter.get());
        mScaleMinimum = parameterMinimum (index);
        mScaleMaximum = parameterMaximum (index);
    }
    mTargetLevel = mCurrentLevel = mScaleMinimum;
    mDarkClipColour = lightenColour ({ 1.0f, 0.0f, 0.0f, 0.6f }, 0.25f);
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });
}

unsigned KYRLevelMeter::onMeterData (const MeterData& data)
{
    const auto& payload = dynamic_cast<const SharedMeterTypes::KYRAudioBufferMeter<float>&> (data);
    const auto& buffer = *payload.copy;
    float peak = 0.0f;
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, peakMagnitude (buffer.getReadPointer (c), payload.numSamples));
    // 8.685889 is 20 / ln 10, so a peak of 0.5 becomes -6.02 dB. Silence gives minus infinity,
    // which the clamp below turns into mScaleMinimum.
    if (mInDb)
        peak = std::log (peak) * 8.685889f;
    mTargetLevel = std::min (std::max (peak, mScaleMinimum), mScaleMaximum);
    return payload.numSamples;
}

void KYRLevelMeter::update (float seconds)
{
    if (mBallistics)
    {
        // On an inverted meter the bar grows as the level falls, so there a falling target uses
        // the attack time.
        const bool rising = mInverted != 0 ? mTargetLevel < mCurrentLevel : mTargetLevel > mCurrentLevel;
        const float timeConstant = rising ? mAttack : mRelease;
        // The share of the gap that is closed depends on the elapsed time, which keeps the speed
        // independent of the frame rate. With a release of 250 ms and a 16.7 ms frame the factor
        // is 0.935, closing about 6.5 % of the gap.
        mCurrentLevel = mTargetLevel + (mCurrentLevel - mTargetLevel) * std::exp (-1000.0f * seconds / timeConstant);
        if (mClipFlash)
        {
            // Rises with a time constant of 10 ms and fades with one of 1 s, so a brief clip stays
            // visible.
            if (mTargetLevel >= 0.0f)
                mClipAmount = 1.0f + (mClipAmount - 1.0f) * std::exp (-100.0f * seconds);
            else
                mClipAmount *= std::exp (-seconds);
        }
    }
    else
    {
        mCurrentLevel = mTargetLevel;
    }

    float value = mCurrentLevel;
    // An explicit mapping wins over the parameter's own normalisation. If neither applies, the
    // level itself is used as the fraction.
    if (mMapping)
        value = mMapping (mCurrentLevel);
    else if (mElement->parameter.isValid() && ! mRawFraction)
        value = normaliseParameterValue (static_cast<unsigned> (mElement->parameter.get()), mCurrentLevel);
    if (mClampFraction)
        value = std::min (std::max (value, 0.0f), 1.0f);
    mFraction = value;

    if (mOpacity != mOpacityTarget)
    {
        mOpacity = mOpacityTarget + (mOpacity - mOpacityTarget) * std::exp (-4.0f * seconds);
        // The snap ends the fade: the test that starts this block and the hidden test below
        // compare exactly, and an exponential approach alone would linger near its target. From 1
        // to 0 the fade takes about 1.15 s.
        if (std::abs (mOpacity - mOpacityTarget) < 0.01f)
            mOpacity = mOpacityTarget;
        for (auto& layer : mLayers)
            layer.mHidden = mOpacity == 0.0f ? 1 : 0;
        mNeedsRedraw = 1;
    }
    if (! mLayers.empty())
        mLayers[0].mDirty = 1;
}

void KYRLevelMeter::reset()
{
    // The empty end is the scale's maximum on an inverted meter. Clip flash and opacity keep their
    // values.
    mTargetLevel = mCurrentLevel = mInverted != 0 ? mScaleMaximum : mScaleMinimum;
}

void KYRLevelMeter::setMapping (std::function<float (float)> mapping)
{
    mMapping = std::move (mapping);
}

QMXColourRGBA KYRLevelMeter::currentColour() const noexcept
{
    // The colour follows the filled part: an inverted meter at fraction 0.75 is a quarter full, so
    // x is 0.25.
    const float x = mInverted != 0 ? 1.0f - mFraction : mFraction;
    const bool dark = mDarkMode != 0;
    const QMXColourRGBA base = interpolateColour (dark ? mDarkLowColour : mLowColour, dark ? mDarkHighColour : mHighColour, x);
    QMXColourRGBA result = interpolateColour (base, dark ? mDarkClipColour : mClipColour, mClipAmount);
    result.a *= mOpacity;
    return result;
}

void KYRLevelMeter::draw (QMXCanvas* canvas)
{
    QMXPaint paint (colourToARGB (currentColour()));
    paint.setAntiAlias (mCapStyle == 1 || mShape == 2);
    paint.setStyle (QMXPaintStyle::fill);

    QMXRect track = controlTrackFor (*mElement);
    track = QMXRect::makeXYWH (track.left + mOffsetX, track.top - mOffsetY, track.width(), track.height());

    const bool inverted = mInverted != 0;
    const bool rounded = mCapStyle == 1;
    float base = mShape == 0 ? track.height() : mShape == 1 ? track.width() : 270.0f;
    // Rounded ends extend the range by both radii so that the caps take part in the reading. With
    // a track of 100 and thickness 8 the base is 108; half scale gives t = 54, of which 4 fill the
    // start cap and 50 the straight part.
    if (rounded)
        base += mThickness;
    const float t = base * (inverted ? 1.0f - mFraction : mFraction);
    const float r = rounded ? mThickness * 0.5f : 0.0f;

    if (mShape == 2)
    {
        // Written as a negated comparison so that a NaN sweep returns as well.
        if (! (t > 0.0f))
            return;
        QMXPath arc;
        const QMXRect oval { track.left + 2.0f, track.top + 2.0f, track.right - 2.0f, track.bottom - 2.0f };
        // Angles run clockwise from three o'clock, so the arc starts at the lower left and leaves
        // its gap at the bottom. The inverted arc starts at the lower right and sweeps backwards.
        arc.addArc (oval, inverted ? 45.0f : 135.0f, inverted ? -t : t);
        paint.setStyle (QMXPaintStyle::stroke);
        paint.setStrokeWidth (3.0f);
        canvas->drawPath (arc, paint);
        return;
    }
    if (mShape != 0 && mShape != 1)
        return;

    // Along the bar: the start edge, the unit vector towards the far edge, the track's length, and the
    // bar's centre line across.
    const bool vertical = mShape == 0;
    const float length = vertical ? track.height() : track.width();
    QMXPoint start, forward;
    if (vertical)
    {
        const float cx = track.left + track.width() * 0.5f;
        start = { cx, inverted ? track.top : track.bottom };
        forward = { 0.0f, inverted ? 1.0f : -1.0f };
    }
    else
    {
        const float cy = track.top + track.height() * 0.5f;
        start = { inverted ? track.right : track.left, cy };
        forward = { inverted ? -1.0f : 1.0f, 0.0f };
    }
    const QMXPoint side { std::abs (forward.y) * mThickness * 0.5f, std::abs (forward.x) * mThickness * 0.5f };

    QMXPath path;
    float barLength = std::min (length, t - r);
    if (barLength < 0.0f && ! rounded)
    {
        // a negative length draws outside the start edge
        start = { start.x + forward.x * barLength, start.y + forward.y * barLength };
        barLength = -barLength;
    }
    if (barLength > 0.0f)
    {
        const QMXPoint end { start.x + forward.x * barLength, start.y + forward.y * barLength };
        path.addRect ({ std::min (start.x, end.x) - side.x, std::min (start.y, end.y) - side.y,
                        std::max (start.x, end.x) + side.x, std::max (start.y, end.y) + side.y });
    }
    if (rounded && t > 0.0f && r > 0.0f)
    {
        // One segment per unit of thickness is enough for a smooth outline; the caps divide by k,
        // so it must not be 0.
        const int k = std::max (1, static_cast<int> (std::ceil (mThickness)));
        const float startDepth = std::min (t, r);
        if (startDepth > 0.0f)
            addStartCap (path, start, { -forward.x, -forward.y }, r, startDepth, mThickness, k);
        // The far cap begins once t has passed the start cap and the whole track: in the example
        // with base 108, t = 106 leaves a depth of 2.
        const float farDepth = std::min (t - length - r, r);
        if (farDepth > 0.0f)
            addFarCap (path, { start.x + forward.x * length, start.y + forward.y * length }, forward, r, farDepth, k);
    }
    if (! path.isEmpty())
        canvas->drawPath (path, paint);
}
