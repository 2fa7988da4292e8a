/*
 * Sound reaches the needle in two steps that run at different rates: onMeterData folds a block's
 * channels into one and queues it in mRing, and update takes out as many samples as the frame
 * lasted, advances the mean square and sets needle and lamp. Ticks, labels and ranges are kept
 * twice, in dB and as transformed values, and the drawing reads the transformed ones. A change to
 * the reference, the power or a dB list therefore takes effect through recompute, which also
 * clears the meter's history. Text layouts are cached and rebuilt inside the draw methods when
 * marked stale or emptied.
 */
#include "visuals/meters/KYRVUMeter.h"

#include "definition/QMXParameterInfo.h"
#include "visuals/meters/KYRFiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPath;
using kyr::canvas::QMXPoint;
using kyr::canvas::QMXRect;

namespace
{
constexpr float kSweep = 1.4835298f;      // 85 degrees in radians
constexpr float kHalfSweep = 0.7417649f;  // 42.5 degrees
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr QMXColourRGBA kScaleColour { 1.0f, 1.0f, 1.0f, 0.4f };

std::uint32_t withAlpha (QMXColourRGBA colour, float alpha)
{
    // Replaces the colour's own alpha; it does not multiply it.
    colour.a = alpha;
    return colourToARGB (colour);
}

// The settings one mode installs. A mode number is the row's index in the table below, so the
// order of the rows matters.
struct ModeRow
{
    float reference;
    float power;
    std::int32_t smoothingMode;
    float rangeHigh;   // the low end is minus infinity in every mode
    float lampThreshold;
    std::int32_t lampByPeakOnly;
    std::vector<float> major;
    std::vector<float> minor;
    std::vector<KYRVUMeter::Label> labels;
    const char* unit;
};

// The index is not checked here; setMode turns away values outside 0..2 before calling.
const ModeRow& modeRow (int mode)
{
    // Label values are positions in dB while the text is what the face shows. In the percent row
    // -26.0206 dB carries "5" because 10^(-26.0206 / 20) is 0.05, and the upper end of -18.25 dB
    // lies at about 12 %.
    static const ModeRow rows[] = {
        { -3.0f, 0.73f, 0, 3.0f, 1.0f, 1, { -20.0f, -10.0f, -5.0f, 0.0f }, { -15.0f, -7.0f, -3.0f, -2.0f, -1.0f, 1.0f, 2.0f, 3.0f },
          { { -20.0f, "20" }, { -5.0f, "5" }, { 0.0f, "0" } }, "vu" },
        { 0.0f, 0.75f, 0, -18.25f, 0.1f, 0, { -40.0f, -26.0206f, -20.0f }, {},
          { { -40.0f, "1" }, { -26.0206f, "5" }, { -20.0f, "10" } }, "%" },
        { 0.0f, 0.85f, 1, 0.0f, 1.0f, 0, { -20.0f, -10.0f, -5.0f, 0.0f }, { -15.0f, -7.0f, -3.0f, -2.0f, -1.0f },
          { { -20.0f, "20" }, { -10.0f, "10" }, { -5.0f, "5" }, { -3.0f, "3" }, { -1.0f, "1" } }, "gr" },
    };
    return rows[mode];
}
} // namespace

unsigned KYRVUMeter::ringCapacityFor (const QMSketchAudioParams& params) noexcept
{
    const unsigned block = static_cast<unsigned> (std::max (params.dspBlockSize, 1));
    // At 48000 Hz, 1/30 s is 1600 samples; with blocks of 512 that is 3.125 blocks, rounded up to
    // 4, so the ring holds 2048. The lower bounds of 1 here and on the block size keep the
    // capacity above zero.
    const double blocks = std::ceil (params.dspSampleRate / 30.0 / static_cast<double> (block));
    return block * static_cast<unsigned> (std::max (blocks, 1.0));
}

// The lamp factors count update calls, not seconds: 0.01^(1/3) leaves 1 % of the gap after 3 calls
// and 0.01^(1/60) after 60.
KYRVUMeter::KYRVUMeter (int, const QMSketchAudioParams& params, bool)
    : KYRSketch (4, false, false),
      mAudioParams (params),
      mLabelStyle (QMXTextBoldNarrow, 9.0f, 0, 1, 0xff111111u, 0.0f),
      mUnitStyle (QMXTextBoldNarrow, 12.0f, 0, 1, 0xff111111u, 0.0f),
      mLampAttack (std::pow (0.01f, 1.0f / 3.0f)),
      mLampRelease (std::pow (0.01f, 1.0f / 60.0f))
{
    const float w = mElement->bounds.width, h = mElement->bounds.height;
    // A needle at 42.5 degrees reaches sideways by R * sin(42.5 deg), which must fit in half the
    // width, while the height limits R as well. The 6 units taken off leave room for the labels,
    // which drawFace centres at R + 6.
    mScaleRadius = std::min (w * 0.5f / std::sin (42.5f * std::numbers::pi_v<float> / 180.0f), h) - 6.0f;
    mPivotX = w * 0.5f;
    // The canvas y axis points down, so the pivot lies below the element's bottom edge by a tenth
    // of the radius.
    mPivotY = h + 0.1f * mScaleRadius;
    mCapRadius = 0.2f * mScaleRadius;
    mScaleColour = kScaleColour;

    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { drawFace (canvas); });
    mLayers[0].mMeterLayer = 0;
    defineSkiaDrawLayer (1, [this] (QMXCanvas* canvas) { drawNeedle (canvas); });
    // The needle layer redraws continuously, which is why the methods below mark just layer 0
    // dirty.
    defineSkiaDrawLayerAnimatesContinuously (1);

    const unsigned capacity = ringCapacityFor (params);
    // The ring and both work blocks share one capacity, so whatever update takes from the ring
    // fits in the blocks.
    mRing = std::make_unique<KYRCircBufferM<float>> (mChannelCount, capacity, false);
    mRawBlock = KYRAudioBuffer<float> (mChannelCount, capacity);
    mSquaredBlock = KYRAudioBuffer<float> (mChannelCount, capacity);
    mMonoMix = KYRArray<float> (static_cast<unsigned> (std::max (params.dspBlockSize, 1)));
    mNeedlePositions.assign (mChannelCount, 0.0f);
    mMeanSquares.assign (mChannelCount, 0.0f);

    setFonts (QMXTextBoldNarrow, 12.0f, 9.0f);
    // Has to follow the creation of the ring and the vectors, because recompute ends in reset,
    // which clears them.
    recompute();
    mLampThreshold = 1.0f;
    mLampByPeakOnly = 0;
}

float KYRVUMeter::transform (float db) const noexcept
{
    // 0.115129255 is ln 10 / 20. In mode 0 (reference -3, power 0.73) a tick at 0 dB becomes 0.708
    // and then 0.777; the range's top of 3 dB becomes 1, so 0 dB sits at about 78 % of the sweep.
    const float v = std::exp ((db + mReference) * 0.115129255f);
    return mPower != 1.0f ? std::pow (v, mPower) : v;
}

float KYRVUMeter::scalePosition (float transformed) const noexcept
{
    const DbRange& range = mSmoothingMode == 1 ? mGainReductionRangeT : mLevelRangeT;
    const float span = range.high - range.low;
    // an empty range (no mode yet) puts everything at the rest position rather than at NaN
    if (! (span != 0.0f) || ! std::isfinite (span))
        return 0.0f;
    return (transformed - range.low) / span;
}

void KYRVUMeter::onMeterData (const MeterData& data)
{
    const auto& payload = dynamic_cast<const SharedMeterTypes::KYRAudioBufferMeter<float>&> (data);
    mHasData = true;
    const auto& buffer = *payload.copy;
    // One call accepts at most what the mix buffer and the ring can hold; samples beyond that are
    // not read.
    const unsigned n = std::min ({ payload.numSamples, mMonoMix.count, mRing->getCapacity() });
    const unsigned channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    // When the ring is too full the oldest samples make way for the new block: with 1900 of 2048
    // filled and 512 arriving, 148 are free and 364 are discarded. The display thus stays close to
    // the present if frames come late.
    const unsigned free = mRing->getCapacity() - mRing->getFill();
    if (free < n)
        mRing->discard (n - free);

    using namespace kyr_finite;
    float* mix = mMonoMix.data;
    if (mSmoothingMode == 1)
    {
        // gain reduction: the channel with the most reduction
        combineFinite (buffer.getReadPointer (0), mix, n, [] (Floats, Floats x) { return x; });
        for (unsigned c = 1; c < channels; ++c)
            combineFinite (buffer.getReadPointer (c), mix, n, [] (Floats m, Floats x) { return minimum (m, x); });
    }
    else
    {
        // The first channel overwrites the previous contents of the mix, and later channels are
        // merged into it. Levels are merged by largest magnitude, not by sum, so channels in
        // opposite phase cannot cancel.
        combineFinite (buffer.getReadPointer (0), mix, n, [] (Floats, Floats x) { return magnitude (x); });
        for (unsigned c = 1; c < channels; ++c)
            combineFinite (buffer.getReadPointer (c), mix, n, [] (Floats m, Floats x) { return maximum (m, magnitude (x)); });
    }
    const float* mixChannels[1] = { mix };
    mRing->write (mixChannels, n);
}

void KYRVUMeter::update (float seconds)
{
    mHasData = true;
    const double rate = mAudioParams.dspSampleRate;
    // A frame of 1/60 s at 48000 Hz asks for 800 samples. A zero, negative or non-finite duration
    // asks for none, and the ring's fill limits the rest. With no samples the mean square holds
    // its value, while the lamp still fades because the peak stays 0.
    const double wanted = std::isfinite (seconds) && seconds > 0.0f ? std::floor (static_cast<double> (seconds) * rate) : 0.0;
    const unsigned n = static_cast<unsigned> (std::min (wanted, static_cast<double> (mRing->getFill())));

    float peak = 0.0f;
    if (n > 0)
    {
        // the filter runs in double: in float its state stalls about 2e-4 short of a steady input,
        // where each step's change falls below half a unit in the last place
        const double g = std::exp (-4.605171 / (rate * 0.3));
        for (unsigned c = 0; c < mChannelCount; ++c)
        {
            float* raw = mRawBlock.getWritePointer (c);
            float* squared = mSquaredBlock.getWritePointer (c);
            // Copied as one straight run without wrap handling, which relies on the ring keeping
            // its fill contiguous from the read index.
            std::copy_n (mRing->getChannel (c) + mRing->getReadIndex(), n, raw);
            for (unsigned i = 0; i < n; ++i)
            {
                squared[i] = raw[i] * raw[i];
                peak = std::max (peak, std::abs (raw[i]));
            }
            double state = mMeanSquares[c];
            for (unsigned i = 0; i < n; ++i)
                state = (state - double (squared[i])) * g + double (squared[i]);
            mMeanSquares[c] = static_cast<float> (state);
        }
        // The samples are released after the channel loop, since the channels are read from the
        // same read index.
        mRing->discard (n);
    }

    // The root of the mean square gets the power but not the reference, because the ticks and the
    // range already contain the reference. In mode 0, whose range ends at 1, an RMS of 0.5 gives
    // 0.5^0.73, about 0.60 of the sweep.
    for (unsigned c = 0; c < mChannelCount; ++c)
    {
        float v = std::sqrt (mMeanSquares[c]);
        if (mPower != 1.0f)
            v = std::pow (v, mPower);
        mNeedlePositions[c] = std::clamp (scalePosition (v), 0.0f, 1.0f);
    }

    if (mSmoothingMode == 1)
    {
        mLamp = 0.0f;
        return;
    }
    float target = 0.0f, coefficient = mLampRelease;
    // The lamp lights on the block's peak or, unless the mode is peak-only, on a needle at the end
    // stop. This needs the positions computed just above. From dark, the attack takes it to 0.78,
    // 0.95 and 0.99 in three calls.
    if (peak >= mLampThreshold)
        target = 1.0f, coefficient = mLampAttack;
    else if (mLampByPeakOnly == 0 && std::any_of (mNeedlePositions.begin(), mNeedlePositions.end(), [] (float p) { return p >= 1.0f; }))
        target = 1.0f, coefficient = mLampAttack;
    mLamp = coefficient * (mLamp - target) + target;
}

void KYRVUMeter::reset()
{
    // Repeated resets with no data or frame in between skip the clearing. Needle positions are not
    // touched here; they follow at the next update.
    if (mHasData)
    {
        mLamp = 0.0f;
        std::fill (mMeanSquares.begin(), mMeanSquares.end(), 0.0f);
        mRing->clear();
        // The ring's channel storage is twice its capacity long, and both halves are zeroed.
        for (unsigned c = 0; c < mRing->getNumChannels(); ++c)
            std::fill_n (mRing->getWriteChannel (c), 2 * mRing->getCapacity(), 0.0f);
        mHasData = false;
    }
    if (! mLayers.empty())
        mLayers[0].mDirty = 1;
}

void KYRVUMeter::darkModeChanged()
{
    mScaleColour = kScaleColour;
    mLabelStyle.colour = mUnitStyle.colour = colourToARGB (mScaleColour);
    mUnitLineStale = true;
    // An empty list differs in size from mLabels, which makes drawFace lay the labels out again in
    // the new colour.
    mLabelLines.clear();
    mLayers[0].mDirty = 1;
}

void KYRVUMeter::setMode (int mode)
{
    if (mode < 0 || mode > 2)
        return;
    const ModeRow& row = modeRow (mode);
    mReference = row.reference;
    mPower = row.power;
    mSmoothingMode = row.smoothingMode;
    const DbRange range { kMinusInfinity, row.rangeHigh };
    // The two smoothing modes have separate ranges, so installing one leaves the other as it was.
    if (mSmoothingMode == 1)
        mGainReductionRangeDb = range;
    else
        mLevelRangeDb = range;
    mLampThreshold = row.lampThreshold;
    mLampByPeakOnly = row.lampByPeakOnly;
    mMajorTicksDb = row.major;
    mMinorTicksDb = row.minor;
    mLabels = row.labels;
    setUnitText (row.unit);
    recompute();
}

void KYRVUMeter::setTicks (std::vector<float> major, std::vector<float> minor)
{
    // The lists stay in dB so that a later change of reference or power can transform them afresh.
    mMajorTicksDb = std::move (major);
    mMinorTicksDb = std::move (minor);
    recompute();
}

void KYRVUMeter::setLabels (std::vector<Label> labels)
{
    mLabels = std::move (labels);
    recompute();
}

void KYRVUMeter::recompute()
{
    const auto transformAll = [this] (const std::vector<float>& db, std::vector<float>& out) {
        out.resize (db.size());
        std::transform (db.begin(), db.end(), out.begin(), [this] (float x) { return transform (x); });
    };
    transformAll (mMajorTicksDb, mMajorTicks);
    transformAll (mMinorTicksDb, mMinorTicks);
    mLabelValues.resize (mLabels.size());
    std::transform (mLabels.begin(), mLabels.end(), mLabelValues.begin(), [this] (const Label& l) { return transform (l.value); });
    mLevelRangeT = { transform (mLevelRangeDb.low), transform (mLevelRangeDb.high) };
    mGainReductionRangeT = { transform (mGainReductionRangeDb.low), transform (mGainReductionRangeDb.high) };
    // drawFace compares list sizes and not texts, so without this clear a new set of labels of the
    // same length would show the old words.
    mLabelLines.clear();
    if (! mLayers.empty())
        mLayers[0].mDirty = 1;
    reset();
}

void KYRVUMeter::setUnitText (std::string text)
{
    // Unchanged text keeps the laid-out line; otherwise drawNeedle rebuilds it on its next run.
    if (text == mUnitText)
        return;
    mUnitText = std::move (text);
    mUnitLineStale = true;
    mLayers[0].mDirty = 1;
}

void KYRVUMeter::setFonts (int fontId, float unitSize, float labelSize, std::vector<kyr::canvas::QMXVariation> unitVariations,
                           std::vector<kyr::canvas::QMXVariation> labelVariations)
{
    const std::uint32_t colour = colourToARGB (mScaleColour);
    mUnitStyle = QMXTextStyle (fontId, unitSize, colour, 1, 0xff111111u, 0.0f, unitVariations);
    mLabelStyle = QMXTextStyle (fontId, labelSize, colour, 1, 0xff111111u, 0.0f, labelVariations);
    mUnitLineStale = true;
    mLabelLines.clear();
    if (! mLayers.empty())
        mLayers[0].mDirty = 1;
}

void KYRVUMeter::drawFace (QMXCanvas* canvas)
{
    const std::uint32_t scale = colourToARGB (kScaleColour);
    QMXPaint paint (scale);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (0.5f);

    const float R = mScaleRadius;
    QMXPath path;
    const auto addTicks = [&] (const std::vector<float>& ticks, float inner) {
        for (const float v : ticks)
        {
            // Position 0.5 gives 90 degrees, where the cosine is 0 and the tick points straight
            // up; position 0 gives 47.5 degrees, to the left of the pivot. drawNeedle uses the
            // same formula, so the needle lines up with the ticks.
            const float a = scalePosition (v) * kSweep - kHalfSweep + 0.5f * std::numbers::pi_v<float>;
            const float c = std::cos (a), s = std::sin (a);
            path.moveTo (mPivotX - c * inner, mPivotY - s * inner);
            path.lineTo (mPivotX - c * R, mPivotY - s * R);
        }
    };
    addTicks (mMinorTicks, R - 3.0f);
    addTicks (mMajorTicks, R - 6.0f);
    QMXPath arc;
    // The canvas measures clockwise from three o'clock with -90 at the top, so 85 degrees from
    // -132.5 ends at -47.5, spanning the same range as the ticks.
    arc.addArc ({ mPivotX - R, mPivotY - R, mPivotX + R, mPivotY + R }, -132.5f, 85.0f);
    path.addPath (arc);
    canvas->drawPath (path, paint);

    if (mLabelLines.size() != mLabels.size())
    {
        mLabelLines.assign (mLabels.size(), QMXTextLine());
        for (std::size_t i = 0; i < mLabels.size(); ++i)
            mLabelLines[i].setText (mLabels[i].text, mLabelStyle, {});
    }
    for (std::size_t i = 0; i < mLabelLines.size(); ++i)
    {
        const auto& line = mLabelLines[i];
        // Labels are placed as if at the top of the arc and the canvas is then turned around the
        // pivot, so a label leans with its tick. Position 0 turns it by -42.5 degrees.
        const float degrees = (scalePosition (mLabelValues[i]) * kSweep - kHalfSweep) * 180.0f / std::numbers::pi_v<float>;
        const float width = line.bounds().width();
        float x = mPivotX;
        if (mLabelStyle.alignment == 2)
            x -= width;
        else if (mLabelStyle.alignment != 0)
            x -= width * 0.5f;
        x = std::max (x, 2.0f);
        // Half the cap height centres the capitals on the circle of radius R + 6.
        const float y = mPivotY - (R + 6.0f) + mLabelStyle.getCapHeight() * 0.5f;
        canvas->save();
        canvas->rotate (degrees, mPivotX, mPivotY);
        line.draw (*canvas, { x, y }, {});
        canvas->restore();
    }

    QMXPaint disc (withAlpha (mNeedleColour, 1.0f));
    disc.setAntiAlias (true);
    canvas->drawCircle (mPivotX, mPivotY, mCapRadius, disc);
}

void KYRVUMeter::drawNeedle (QMXCanvas* canvas)
{
    const float R = mScaleRadius;
    QMXPaint needle;
    needle.setAntiAlias (true);
    needle.setStyle (QMXPaintStyle::stroke);
    needle.setStrokeWidth (1.0f);
    // Counts down so that channel 0 is drawn last and lies on top.
    for (unsigned c = mChannelCount; c-- > 0;)
    {
        const float a = mNeedlePositions[c] * kSweep + 0.5f * std::numbers::pi_v<float> - kHalfSweep;
        needle.setColour (withAlpha (c == 0 ? mNeedleColour : mSecondNeedleColour, 1.0f));
        canvas->drawLine (mPivotX, mPivotY, mPivotX - std::cos (a) * R, mPivotY - std::sin (a) * R, needle);
    }

    const float w = mElement->bounds.width, h = mElement->bounds.height;
    // The lamp moves within a centred box at most 38 wide and inset by 7 at top and bottom. For a
    // width of 100, d is 31 and the box runs from 31 to 69.
    const float d = std::max (w * 0.5f - 19.0f, 0.0f);
    const float innerW = w - 2.0f * d, innerH = h - 14.0f;
    QMXPoint lamp { d + innerW * 0.5f, innerH * 0.5f + 7.0f };
    // A code moves the lamp along one axis, so two codes name a corner and a later code for the
    // same axis replaces an earlier one. The default pair 2, 1 puts it at the bottom right.
    for (const std::int32_t code : mLampAnchors)
    {
        switch (code)
        {
            case 0: lamp.y = 7.0f; break;
            case 1: lamp.x = d + innerW; break;
            case 2: lamp.y = innerH + 7.0f; break;
            case 3: lamp.x = d; break;
            case 4: lamp.x = d + innerW * 0.5f; break;
            case 5: lamp.y = innerH * 0.5f + 7.0f; break;
            default: break;
        }
    }
    // The fill's opacity follows the lamp up to one half, while the ring keeps a fixed opacity and
    // marks the place when the lamp is dark.
    QMXPaint fill (withAlpha (mNeedleColour, mLamp * 0.5f));
    fill.setAntiAlias (true);
    canvas->drawCircle (lamp.x, lamp.y, 2.5f, fill);
    QMXPaint ring (withAlpha (mNeedleColour, 0.35f));
    ring.setAntiAlias (true);
    ring.setStyle (QMXPaintStyle::stroke);
    ring.setStrokeWidth (0.5f);
    canvas->drawCircle (lamp.x, lamp.y, 2.5f, ring);

    if (mUnitLineStale)
    {
        mUnitLine.setText (mUnitText, mUnitStyle, {});
        mUnitLineStale = false;
    }
    const QMXRect& b = mUnitLine.bounds();
    const float x = w - b.width();
    const float y = (h - 14.0f) * 0.5f + b.height() * 0.5f;
    mUnitLine.draw (*canvas, { x, y }, {});
}
