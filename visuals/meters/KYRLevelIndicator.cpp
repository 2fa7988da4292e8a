/*
 * Reduces a stream of timed values to one marker position and draws it as a triangle. addValue
 * gathers values into a window, pushes each finished window into mHistory and reduces that history
 * to mValue and mTargetPosition. update then eases mPosition and mOpacity towards their targets,
 * and draw only reads them. Marker movement is thus smoothed by frame time, while the value itself
 * changes only when a window closes.
 */
#include "visuals/meters/KYRLevelIndicator.h"

#include "definition/QMXParameterHelpers.h"
#include "platform/canvas/QMXMaskFilter.h"
#include "visuals/meters/KYRControlTrack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

using kyr::canvas::QMXMaskFilter;
using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPath;
using kyr::canvas::QMXRect;

KYRLevelIndicator::KYRLevelIndicator (int id, const QMSketchAudioParams& params, float initialValue)
    : KYRSketch (id, false, false),
      mAudioParams (params),
      mInitialValue (initialValue)
{
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });
    mLayers[0].mMeterLayer = 1;
    mAccumulator = accumulatorStart();
    mValue = initialValue;
    // Target and position start equal, so the marker does not glide in from elsewhere.
    mTargetPosition = mPosition = positionOf (initialValue);
    // One spare slot, because a window is pushed before the oldest is trimmed.
    mHistory.reserve (historyLength + 1);
    mOutlineBlur = QMXMaskFilter::makeBlur (kyr::canvas::QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (0.5f));
}

unsigned KYRLevelIndicator::parameterIndex() const
{
    return static_cast<unsigned> (mElement->parameter.get());
}

// Any finite value replaces this start in the maximum and minimum modes. In the mean mode the
// first value has weight 1, so the start is multiplied by 0.
float KYRLevelIndicator::accumulatorStart() const noexcept
{
    return mMode == 2 ? FLT_MAX : -FLT_MAX;
}

float KYRLevelIndicator::positionOf (float value) const
{
    const float p = normaliseParameterValue (parameterIndex(), value);
    return std::isnan (p) ? 0.0f : std::min (std::max (p, 0.0f), 1.0f);
}

float KYRLevelIndicator::addValue (float value, float seconds)
{
    const unsigned index = parameterIndex();
    // The marker is hidden, but the open window and the history stay as they are, so the next
    // finite value carries on from them.
    if (std::isinf (value))
    {
        mVisibleFactor = 0.0f;
        return mValue;
    }
    if (std::isnan (value) || ! std::isfinite (seconds) || seconds < 0.0f)
        return mValue;
    mVisibleFactor = 1.0f;
    // a value covering no time carries no weight in the mean (and its weight would be 0 / 0 when it
    // opens a window)
    if (mMode == 1 && seconds == 0.0f)
        return mValue;
    // a window starts from the current mode's neutral value (the owner may set the mode after
    // construction)
    if (! mWindowOpen)
        mAccumulator = accumulatorStart();
    mWindowOpen = true;
    mElapsed += static_cast<double> (seconds);

    if (mMode == 1)
    {
        // Running mean weighted by duration: 0.05 s of 2 followed by 0.05 s of 4 has weights 1 and
        // 0.5, giving 2 and then 3.
        const float w = static_cast<float> (static_cast<double> (seconds) / mElapsed);
        mAccumulator = w * value + (1.0f - w) * mAccumulator;
    }
    else if (mMode == 0)
        mAccumulator = std::max (mAccumulator, value);
    else
        mAccumulator = std::min (mAccumulator, value);

    // A window closes on the value that reaches 0.125 s, and any excess is not carried over. A
    // single value covering a whole second still makes just one history entry.
    if (mElapsed < windowSeconds)
        return mValue;

    mHistory.push_back (mAccumulator);
    mAccumulator = accumulatorStart();
    mElapsed = 0.0;
    mWindowOpen = false;
    if (mHistory.size() > historyLength)
        mHistory.erase (mHistory.begin(), mHistory.end() - historyLength);

    float reduced;
    // Windows count equally here, whatever their exact length.
    if (mMode == 0)
        reduced = *std::max_element (mHistory.begin(), mHistory.end());
    else if (mMode == 1)
        reduced = std::accumulate (mHistory.begin(), mHistory.end(), 0.0f) / static_cast<float> (mHistory.size());
    else
        reduced = *std::min_element (mHistory.begin(), mHistory.end());
    mValue = roundToParameterStep (index, reduced);
    mTargetPosition = positionOf (mValue);
    return mValue;
}

void KYRLevelIndicator::onMeterData (const MeterData& data)
{
    const auto& payload = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    if (payload.count < 2)
        return;
    const float samples = payload.values[1];
    // a count that is not a finite, non-negative number covers no time
    const float count = std::isfinite (samples) && samples >= 0.0f ? std::trunc (samples) : 0.0f;
    // 512 samples at 48 kHz cover 10.7 ms, so the twelfth such value closes a window.
    addValue (payload.values[0], static_cast<float> (count / mAudioParams.dspSampleRate));
}

void KYRLevelIndicator::update (float seconds)
{
    // Exponential in elapsed time, so the glide does not depend on the frame rate: with mRelease
    // at 250, 37 % of the distance remains after 250 ms.
    mPosition = mTargetPosition + (mPosition - mTargetPosition) * std::exp (-1000.0f * seconds / mRelease);
    const float base = ! mShown ? 0.0f : mBaseOpacity * (mDimmedMarker ? 0.25f : 1.0f);
    // Until the first draw the opacity jumps straight to its target; later changes fade with a
    // time constant of a quarter second.
    if (mDrawnOnce)
        mOpacity = base + (mOpacity - base) * std::exp (-4.0f * seconds);
    else
        mOpacity = base;
    // Applied after the fade, so an infinite input blanks the marker at once. As the product is
    // stored, the marker fades in from 0 when finite values return.
    mOpacity *= mVisibleFactor;
    if (! mLayers.empty())
        mLayers[0].mDirty = 1;
}

void KYRLevelIndicator::reset()
{
    mAccumulator = accumulatorStart();
    mValue = mInitialValue;
    mElapsed = 0.0;
    mWindowOpen = false;
    mTargetPosition = mPosition = positionOf (mInitialValue);
    mBaseOpacity = 1.0f;
    // If the marker has been drawn before, the next updates fade it in again.
    mOpacity = 0.0f;
}

void KYRLevelIndicator::draw (QMXCanvas* canvas)
{
    // Set even when the marker is too faint to paint, so fading begins after the first call.
    mDrawnOnce = true;
    const QMXRect track = controlTrackFor (*mElement);
    if (mOpacity < 0.001f)
        return;
    // s is the triangle's depth and h half its base: a size of 12 gives a base of about 17.
    const float s = mMarkerSize, h = s * 0.70710677f;

    QMXPath path;
    if (mVertical)
    {
        // y grows downwards, so position 1 is the top: for a track at 10 with height 100, position
        // 0.25 lies at 85.
        const float y = track.top + (1.0f - mPosition) * track.height();
        if (mEdge != 0)
            path.moveTo (0.0f, y - h).lineTo (s, y).lineTo (0.0f, y + h);
        else
        {
            const float x = track.right;
            path.moveTo (x, y - h).lineTo (x - s, y).lineTo (x, y + h);
        }
    }
    else
    {
        const float x = track.left + mPosition * track.width();
        if (mEdge == 3)
            path.moveTo (x - h, 0.0f).lineTo (x, s).lineTo (x + h, 0.0f);
        else
        {
            const float y = track.bottom;
            path.moveTo (x - h, y).lineTo (x, y - s).lineTo (x + h, y);
        }
    }
    path.close();

    // Outline and fill overlap, so they are faded together as one layer; fading each alone would
    // let the outline show through the fill.
    const bool layered = mOpacity != 1.0f;
    if (layered)
        canvas->saveLayerAlpha (nullptr, static_cast<std::uint8_t> (std::lround (std::min (mOpacity, 1.0f) * 255.0f)));

    QMXPaint outline (0x2B000000u);
    outline.setAntiAlias (true);
    outline.setStyle (QMXPaintStyle::stroke);
    outline.setStrokeWidth (0.5f);
    outline.setMaskFilter (mOutlineBlur);
    // Drawn before the fill, which then covers the inner half of the stroke.
    canvas->drawPath (path, outline);

    QMXPaint fill (colourToARGB (mMarkerColour));
    fill.setAntiAlias (true);
    canvas->drawPath (path, fill);

    // Balances saveLayerAlpha, which ran only under the same condition.
    if (layered)
        canvas->restore();
}
