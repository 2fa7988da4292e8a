/*
 * Builds the child sketches of one product's display, connects them to the meter messages and,
 * once per frame, passes parameter changes on to them. In update the active display is chosen
 * first, since the band set and the tilt and trim parameter numbers used further down depend on
 * it. When a relevant parameter has changed, computeCompensation rebuilds mCurve, the response in
 * dB, and mCompensationDb; the trim indicator, curves and spectrum clipping are then fed from
 * these. Two filter displays exist side by side with separate sketches, but they share one set of
 * frequencies, filter models and work arrays.
 */
#include "visuals/product/KYR6102QMXSketch.h"

#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"
#include "vector/KYRCheckedAccess.h"
#include "vector/vKYR_Functions.h"
#include "visuals/host/QMXSketchPublic.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/meters/KYRLevelMeter.h"
#include "visuals/meters/KYRVUMeter.h"
#include "visuals/product/KYR6102TapeWowSketch.h"
#include "visuals/product/KYR6102TubeRippleSketch.h"
#include "visuals/product/KYR6102VariableFontSketch.h"
#include "visuals/response/KYR6102FilterDisplay.h"
#include "visuals/response/KYR6102FilterTrimLine.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespBackground.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// -96 dB: the floor of the combined filter magnitude
constexpr float magnitudeFloor = 1.5848942e-05f;

template <typename Child>
MeterMessaging::Callback meterCallback (const std::shared_ptr<Child>& child)
{
    // the transport holds the child alive until the subscriptions are cleared
    return [child] (const MeterData& data) { child->onMeterData (data); };
}

// the scale parameter's choices 0, 1 and 2; anything else shows the widest range
float decibelRangeFor (float choice) noexcept
{
    if (choice == 1.0f)
        return 16.5f;
    if (choice == 2.0f)
        return 8.25f;
    return 33.0f;
}
} // namespace

KYRRange<float> KYR6102QMXSketch::frequencyRangeFor (float width) noexcept
{
    // The axis is logarithmic with 20 Hz at x = 39 and 20 kHz at width - 39; the result is the
    // frequencies at the two outer edges. For a width of 478 the margin is 39/400 of three
    // decades, so the range runs from about 10.2 Hz to 39.2 kHz. The width must be greater than
    // 78.
    const double w = width;
    const double a = std::log (20.0);
    const double b = std::log (20000.0);
    return { static_cast<float> (std::exp (a - 39.0 / (w - 78.0) * (b - a))),
             static_cast<float> (std::exp ((w - 39.0) / (w - 78.0) * (b - a) + a)) };
}

void KYR6102QMXSketch::computeWeightings (const float* frequencies, unsigned n, float* weightingA, float* weightingB)
{
    for (unsigned i = 0; i < n; ++i)
    {
        // The floor of 1 Hz keeps the divisions below away from zero.
        const float f = std::max (frequencies[i], 1.0f);
        // Weighting A is a product of four slopes: p and r fall off below 63 Hz and 500 Hz, u
        // falls off above 5 kHz and v declines gently from 100 Hz upwards. At its own corner
        // frequency a factor is 0.707.
        const float p = std::sqrt (1.0f / (std::pow (63.0f / f, 2.7f) + 1.0f));
        const float r = std::sqrt (1.0f / (std::pow (500.0f / f, 2.0f) + 1.0f));
        const float u = std::sqrt (1.0f / (std::pow (f / 5000.0f, 4.8f) + 1.0f));
        const double v = std::sqrt (1.0 / (std::pow (static_cast<double> (f) / 100.0, 1.5) + 1.0));
        weightingA[i] = static_cast<float> (static_cast<double> (p * r * u) * v);
        // weightingB holds the frequencies for now; the call after the loop turns them into
        // magnitudes in place.
        weightingB[i] = f;
    }
    // B: a gentle low-pass at 125 Hz over A
    vKYR_vButterworthMagnitude (125.0f, 0.75f, false, weightingB, weightingB, n);
    for (unsigned i = 0; i < n; ++i)
        weightingB[i] *= weightingA[i];
}

std::unique_ptr<QMXSketchAbstract> KYR6102QMXSketch::create (const QMXSketchVisualParams& visualParams,
                                                             const QMSketchAudioParams& audioParams, MeterMessaging* messaging)
{
    return std::make_unique<KYR6102QMXSketch> (visualParams, audioParams, messaging);
}

void KYR6102QMXSketch::registerAsDefaultFactory()
{
    QMXSketchPublic::setDefaultFactory (&KYR6102QMXSketch::create);
}

// The children must exist before they are configured, and the curves' frequencies before the
// weightings and models that read them. Without a messaging object the sketch still works from
// parameters but receives no meter data.
KYR6102QMXSketch::KYR6102QMXSketch (const QMXSketchVisualParams& visualParams, const QMSketchAudioParams& audioParams,
                                    MeterMessaging* messaging)
    : QMXSketchAbstract (visualParams),
      mFrequencyRange (frequencyRangeFor (kyr::checkedAt (guiElements(), 6).bounds.width))
{
    mVUMeter = std::make_shared<KYRVUMeter> (4, audioParams, false);
    mInputMeter = std::make_shared<KYRLevelMeter> (0, KYRLevelMeter::ColorPreset::standard);
    mOutputMeter = std::make_shared<KYRLevelMeter> (1, KYRLevelMeter::ColorPreset::standard);
    mCalibrationIndicator = std::make_shared<KYRLevelIndicator> (8, audioParams, 0.0f);
    mTitle = std::make_shared<KYR6102VariableFontSketch>();
    mOptoMeter = std::make_shared<KYRLevelMeter> (2, KYRLevelMeter::ColorPreset::standard);
    mFilterGroup = std::make_shared<KYR6102FilterDisplay> (6, 7, 5, audioParams, 1, mFrequencyRange, false);
    mEmphasisGroup = std::make_shared<KYR6102FilterDisplay> (10, 11, 9, audioParams, 2, mFrequencyRange, true);
    mTubeRipple = std::make_shared<KYR6102TubeRippleSketch>();
    mTapeWow = std::make_shared<KYR6102TapeWowSketch>();

    // The first filter curve supplies the point count and frequencies for both displays, so the
    // arrays below and the emphasis curves have to agree with it.
    const KYRFreqResp& firstCurve = *mFilterGroup->mCurves.at (0);
    mNumPoints = firstCurve.mNumPoints;
    mCurve = KYRArray<float> (mNumPoints);
    mScratch = KYRArray<float> (mNumPoints);
    mResponse = KYRArray<float> (mNumPoints);
    mWeightingA = KYRArray<float> (mNumPoints);
    mWeightingB = KYRArray<float> (mNumPoints);

    configureMeters();
    configureCurves();
    computeWeightings (firstCurve.mFrequencies.data, mNumPoints, mWeightingA.data, mWeightingB.data);
    if (messaging != nullptr)
        subscribe (*messaging, audioParams);

    // The models run at a display rate of their own: twice the highest frequency shown, rounded up
    // to a whole kHz, which keeps the right edge at or below half the rate. A range ending at 39.2
    // kHz gives 79000.
    mModelSampleRate = std::ceil (2.0f * mFrequencyRange.end / 1000.0f) * 1000.0f;
    for (auto& model : mFilterModels)
        model = std::make_unique<KYRLadderFilterDisplayModel> (firstCurve.mFrequencies.data, mNumPoints, mModelSampleRate);
    // Model 1 is the low cut and model 0 the high cut; computeCompensation relies on these places.
    mFilterModels[1]->lowCut = true;
    mComputeModel = [] (KYRLadderFilterDisplayModel& model) { model.computeResponse(); };

    addChildSketch (mVUMeter);
    addChildSketch (mInputMeter);
    addChildSketch (mOutputMeter);
    addChildSketch (mCalibrationIndicator);
    addChildSketch (mTitle);
    addChildSketch (mOptoMeter);
    // A group is not a child itself; its parts are added one by one.
    for (const auto* group : { mFilterGroup.get(), mEmphasisGroup.get() })
    {
        addChildSketch (group->mBandControls);
        addChildSketch (group->mTrimLine);
        addChildSketch (group->mBackground);
        addChildSketch (group->mTrimIndicator);
        addChildSketch (group->mSpectrumBars);
        for (const auto& curve : group->mCurves)
            addChildSketch (curve);
    }
    addChildSketch (mTubeRipple);
    addChildSketch (mTapeWow);

    // The parameters whose change makes the active display's curve stale. Tilt (24, 34) and trim
    // (32, 42) belong here, as do the range choices 31 and 41, so a new decibel range also sends
    // the curve to its sketch again.
    mFilterBandList = { 25, 28, 26, 29, 27, 30, 24, 31, 32 };
    mEmphasisBandList = { 35, 38, 36, 39, 37, 40, 34, 41, 42 };
}

KYR6102QMXSketch::~KYR6102QMXSketch() = default;

void KYR6102QMXSketch::configureMeters()
{
    // Maps -24..+24 to 0..1, so 0 lands in the middle.
    mInputMeter->setMapping ([] (float x) { return (x + 24.0f) / 48.0f; });

    mCalibrationIndicator->mEdge = 2;
    mCalibrationIndicator->mVertical = false;
    mCalibrationIndicator->mMode = 2;
    mCalibrationIndicator->mRelease = 3000.0f;

    // This meter shows gain reduction growing from the right. No reduction is 0 dB, which maps to
    // 1 and leaves an inverted bar empty; -5 dB maps to 0.75 and fills a quarter.
    auto& opto = *mOptoMeter;
    opto.mShape = 1;
    opto.mInverted = 1;
    opto.mCapStyle = 1;
    opto.mClipFlash = false;
    if (opto.mThickness != 9.0f)
    {
        opto.mThickness = 9.0f;
        if (! opto.mLayers.empty())
            opto.mLayers[0].mDirty = 2;
    }
    const auto& c = opto.mElement->primaryColour;
    const QMXColourRGBA translucent { c.r, c.g, c.b, 0.35f };
    // With one colour for low, high and clip, the bar in the light scheme keeps its tint at
    // whatever level.
    opto.mLowColour = opto.mHighColour = opto.mClipColour = translucent;
    opto.mInDb = true;
    opto.mScaleMinimum = -20.0f;
    opto.mScaleMaximum = 0.0f;
    opto.setMapping ([] (float x) { return (x + 20.0f) / 20.0f; });

    // Writing mReference directly leaves the transformed ticks and ranges stale until recompute
    // runs.
    if (mVUMeter->mReference != -12.0f)
    {
        mVUMeter->mReference = -12.0f;
        mVUMeter->recompute();
    }
    mVUMeter->setFonts (12, 12.0f, 9.0f);
}

void KYR6102QMXSketch::configureCurves()
{
    for (const auto* group : { mFilterGroup.get(), mEmphasisGroup.get() })
    {
        auto& first = *group->mCurves.at (0);
        first.mStrokeWidth = 2.5f;
        first.mZOrder = 9;
    }
    // The second emphasis curve is the mirror image that updateCurves computes; it gets a thinner,
    // fainter line than the first.
    auto& second = *mEmphasisGroup->mCurves.at (1);
    second.mNormalColour = { 0.0f, 0.0f, 0.0f, 0.25f };
    second.mDarkColour = { 1.0f, 1.0f, 1.0f, 0.25f };
    second.mStrokeWidth = 0.5f;
    second.mZOrder = 8;
}

void KYR6102QMXSketch::subscribe (MeterMessaging& messaging, const QMSketchAudioParams& audioParams)
{
    using Kind = MeterPayloadKind;
    const auto inputs = static_cast<std::uint32_t> (audioParams.inputChannels);
    const auto outputs = static_cast<std::uint32_t> (audioParams.outputChannels);
    // The output meter follows the output's channels: with mono in and stereo out it must see both.
    mSubscriptions = {
        { 0, Kind::audioBuffer, inputs, 0, meterCallback (mInputMeter) },
        { 1, Kind::audioBuffer, outputs, 0, meterCallback (mOutputMeter) },
        { 8, Kind::dataArray, 0, 2, meterCallback (mCalibrationIndicator) },
        { 4, Kind::audioBuffer, outputs, 0, meterCallback (mVUMeter) },
        { 6, Kind::audioBuffer, outputs, 0, meterCallback (mFilterGroup->mSpectrumBars) },
        { 10, Kind::audioBuffer, outputs, 0, meterCallback (mEmphasisGroup->mSpectrumBars) },
        { 2, Kind::audioBuffer, outputs, 0, meterCallback (mOptoMeter) },
        { 13, Kind::dataArray, 0, static_cast<std::uint32_t> (std::ceil (60.0)), meterCallback (mTapeWow) },
    };
    for (const auto& s : mSubscriptions)
    {
        if (s.kind == Kind::audioBuffer)
            messaging.subscribeAudioBuffer (s.meterId, s.callback, s.channels, audioParams);
        else
            messaging.subscribeDataArray (s.meterId, s.callback, s.values);
    }
}

void KYR6102QMXSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components)
{
    // Both control sets receive the full list, whichever display is active.
    mFilterGroup->mBandControls->addSketchComponents (components);
    mEmphasisGroup->mBandControls->addSketchComponents (components);
}

void KYR6102QMXSketch::advancedPaneChanged()
{
    // Makes the next update send the curves out again even if no parameter moved; update clears
    // the flag at its end.
    mLayoutChanged = 1;
}

void KYR6102QMXSketch::update (float dt)
{
    selectActiveDisplay();
    updateTitle();

    if (changed (22))
    {
        // The parameter's choices are in a different order from the meter's modes: 0 selects mode
        // 1, 1 selects mode 2 and 2 selects mode 0. The "dB" text has to come after setMode, which
        // installs the mode's own unit.
        switch (static_cast<int> (value (22)))
        {
            case 0: mVUMeter->setMode (1); break;
            case 1:
                mVUMeter->setMode (2);
                mVUMeter->setUnitText ("dB");
                break;
            case 2: mVUMeter->setMode (0); break;
            default: break;
        }
    }

    updateRanges();

    // Runs before the trim indicator, which needs this frame's mCompensationDb. The result goes on
    // to updateCurves so that it knows whether mCurve is new.
    const bool recomputed = compensationInputsChanged();
    if (recomputed)
        computeCompensation();

    updateTrimIndicator (dt);
    // With the pane closed, mCurve and the compensation are still kept current, but the curve
    // sketches and band controls are not fed.
    if (mAdvancedOpen.load (std::memory_order_relaxed))
        updateCurves (recomputed, dt);
    updateTrimLine();
    updateBackgrounds();

    if (displayChanged (57) || changed (59))
        mTubeRipple->setRipple (display (57) * 0.01f, value (59) != 0.0f);

    // Cleared last because updateCurves reads it.
    mLayoutChanged = 0;
}

void KYR6102QMXSketch::selectActiveDisplay()
{
    const bool emphasis = emphasisActive();
    // the records are fixed tables: refilled only when the active display changes, so a quiet frame
    // allocates nothing
    if (mBandSetKind != (emphasis ? 1 : 0))
    {
        mBandSet.assign (emphasis ? emphasisBandInfos() : filterBandInfos());
        mBandSetKind = emphasis ? 1 : 0;
    }
    mTiltParameter = emphasis ? 34 : 24;
    mTrimParameter = emphasis ? 42 : 32;
}

void KYR6102QMXSketch::updateTitle()
{
    auto& title = *mTitle;
    const bool layerMarked = std::any_of (title.mLayers.begin(), title.mLayers.end(), [] (const auto& l) { return l.mDirty != 0; });
    bool drivers = false;
    // These are the same nine parameters that setValues receives below. A value added there needs
    // its index here too, or a change to it alone would not reach the title.
    for (const unsigned index : { 2u, 7u, 45u, 13u, 1u, 16u, 17u, 18u, 0u })
        drivers = drivers || displayChanged (index);
    if (title.mNeedsRedraw != 0 || title.mDimChanged != 0 || layerMarked || drivers)
        title.setValues (display (2), display (7), display (1), display (16), display (17), display (45), display (13),
                         display (18), display (0));
}

void KYR6102QMXSketch::updateRanges()
{
    // Both displays are served whichever is active, so the other one has the right range when it
    // comes up.
    if (changed (31))
        mFilterGroup->setDecibelRange (decibelRangeFor (value (31)));
    if (changed (41))
        mEmphasisGroup->setDecibelRange (decibelRangeFor (value (41)));
}

bool KYR6102QMXSketch::compensationInputsChanged() const noexcept
{
    // Parameter 43 selects the display. Changes in the inactive display's list are ignored below,
    // and switching to it returns true here, so they are picked up then.
    if (displayChanged (43))
        return true;
    const auto& list = display (43) != 1.0f ? mFilterBandList : mEmphasisBandList;
    return std::any_of (list.begin(), list.end(), [this] (std::uint32_t i) { return displayChanged (i); });
}

void KYR6102QMXSketch::updateTrimIndicator (float dt)
{
    const float t = display (mTrimParameter);
    const QMXStepRatio ratio = parameterStep (mTrimParameter, t);
    const float step = static_cast<float> (ratio.numerator) / static_cast<float> (ratio.denominator);
    // Cuts the sum down to a whole number of the parameter's steps, towards zero: with a step of
    // 0.1, both 1.37 and 1.32 show as 1.3, and -1.37 as -1.3.
    const float v = std::trunc ((t + mCompensationDb) / step) * step;
    auto& group = display (43) != 1.0f ? *mFilterGroup : *mEmphasisGroup;
    group.mTrimIndicator->addValue (v, dt);
}

void KYR6102QMXSketch::updateCurves (bool recomputed, float dt)
{
    // Nothing new to draw: the response is the one sent last time and the layout has not moved.
    const bool quiet = ! recomputed && mLayoutChanged == 0;
    auto& group = activeGroup();
    auto& first = *group.mCurves.at (0);
    if (! emphasisActive())
    {
        if (! quiet)
        {
            first.setResponse (mCurve.data);
            if (first.mCurve.isValid())
                group.mSpectrumBars->setClipPath (first.mCurve.get());
        }
    }
    else if (! quiet)
    {
        auto& second = *group.mCurves.at (1);
        const float t = display (mTrimParameter);
        // Mirrors the curve about the trim value: with a trim of 2 dB, a point at 5 dB goes to -1
        // dB. mScratch is free for this because computeCompensation has finished with it.
        for (std::uint32_t i = 0; i < mNumPoints; ++i)
            mScratch.data[i] = 2.0f * t - mCurve.data[i];
        first.setResponse (mCurve.data);
        second.setResponse (mScratch.data);
        // In this display the spectrum bars are clipped to the mirrored curve, not to the first
        // one as in the filter display.
        if (second.mCurve.isValid())
            group.mSpectrumBars->setClipPath (second.mCurve.get());
    }
    // the band controls take their values every frame, whatever else changed
    const bool bandsChanged = group.mBandControls->updateParameterValues (mValueViews);
    // A moved band control needs the curve heights again even when the curve itself stayed the
    // same.
    if (bandsChanged || ! quiet)
        handOffCurve (group, dt);
}

void KYR6102QMXSketch::handOffCurve (KYR6102FilterDisplay& group, float dt)
{
    auto& first = *group.mCurves.at (0);
    const float h = first.mElement->bounds.height;
    const unsigned n = std::min (first.mYValues.count, first.mHeights.count);
    // Turns y positions, which count down from the top, into heights above the bottom: for a
    // height of 100, y = 30 becomes 70. The y values come from the curve's sketch, so setResponse
    // has to run first when the curve is new.
    vKYR_vMapRange (first.mYValues.data, { 0.0f, h }, first.mHeights.data, { h, 0.0f }, n);
    group.mBandControls->setCurveLevels (first.mHeights.data, dt);
}

void KYR6102QMXSketch::updateTrimLine()
{
    const bool focused = static_cast<std::int32_t> (mTrimParameter) == mFocusedId;
    bool lineChanged = false;
    // A switch of display counts as a change even at an equal trim value, because the line now
    // addressed is another object that may hold an older value or focus state.
    if (focused != mTrimFocused || changed (43))
    {
        mTrimFocused = focused;
        lineChanged = true;
    }
    if (! displayChanged (mTrimParameter) && ! lineChanged)
        return;
    const float t = display (mTrimParameter);
    auto& line = *activeGroup().mTrimLine;
    if (line.mValue != t || lineChanged)
    {
        line.setValue (t, lineChanged);
        if (! line.mLayers.empty())
            line.mLayers[0].mDirty = 1;
    }
}

void KYR6102QMXSketch::updateBackgrounds()
{
    for (const auto* group : { mFilterGroup.get(), mEmphasisGroup.get() })
    {
        const bool active = group->mBandControls->isHoveringScale();
        auto& background = *group->mBackground;
        // Redrawing is limited to frames in which the hover state flips.
        if ((background.mActive != 0) == active)
            continue;
        background.setActive (active);
        if (! background.mLayers.empty())
            background.mLayers[0].mDirty = 1;
    }
}

// Fills mCurve with a slope in dB that rises with frequency for positive g and falls for negative
// g. For g = 6 it is about +2.9 dB at 20 Hz, +6.3 at 632 Hz and +9.7 at 20 kHz; the caller then
// subtracts g, which brings the middle close to 0.
void KYR6102QMXSketch::computeTilt (float g)
{
    const double s = 2.0 * g;
    // The depth is held at 12 dB or more because a depth of 0 would take the logarithm of 0 below.
    // Smaller tilts keep the 12 dB shape and scale it through the exponent -s / e: g = 3 halves
    // it, and g = 0 gives a flat 0 dB.
    const double e = std::max (std::fabs (s), 12.0);
    const double lo = 20.0;
    const double hi = std::max (20000.0, 2.0 * lo);
    const double pass = std::pow (10.0, -e / 20.0);
    const double p = std::log (1.0 / (pass * pass) - 1.0) / std::log (hi / lo);
    const double bigH = std::pow (hi / lo, p);
    const float* frequencies = mFilterGroup->mCurves.at (0)->mFrequencies.data;
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
    {
        const double f = std::max (static_cast<double> (frequencies[i]), 1.0);
        const double shelf = std::sqrt (1.0 / (std::pow (hi / f, p) + 1.0)) / (bigH + 1.0) + 1.0 / (std::pow (f / lo, p) + 1.0);
        const double t = std::pow (std::sqrt (shelf), -s / e);
        mCurve.data[i] = static_cast<float> (20.0 * std::log10 (t));
    }
}

void KYR6102QMXSketch::computeCompensation()
{
    const bool emphasis = emphasisActive();
    for (auto& model : mFilterModels)
        model->shelfMode = emphasis;

    // Band 1 drives the high cut and band 0 the low cut. The slope parameters are scaled by 0.01
    // for the models.
    const auto& upper = mBandSet.mBands.at (1);
    const auto& lower = mBandSet.mBands.at (0);
    auto& highCut = *mFilterModels[0];
    highCut.cutoff = display (upper.slotParameter (QMXBandInfo::frequencyLink).get());
    highCut.slope = display (upper.slotParameter (QMXBandInfo::highSlopeLink).get()) * 0.01f;
    highCut.resonance = display (upper.slotParameter (QMXBandInfo::resonanceLink).get());
    auto& lowCut = *mFilterModels[1];
    lowCut.cutoff = display (lower.slotParameter (QMXBandInfo::frequencyLink).get());
    lowCut.slope = display (lower.slotParameter (QMXBandInfo::lowSlopeLink).get()) * 0.01f;
    lowCut.resonance = display (lower.slotParameter (QMXBandInfo::resonanceLink).get());
    mComputeModel (highCut);
    mComputeModel (lowCut);

    // The two filters act in series, so their magnitudes multiply. The floor applied next keeps
    // zeros out of the conversion to dB.
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mResponse.data[i] = highCut.mMagnitude.data[i] * lowCut.mMagnitude.data[i];
    vKYR_vLowerBound (mResponse.data, magnitudeFloor, mResponse.data, mNumPoints);

    const float g = display (mTiltParameter);
    // computeTilt overwrites mCurve, so it has to come before the trim and the filter response are
    // added. Afterwards mCurve holds tilt - g + trim + filters in dB, which updateCurves draws.
    computeTilt (g);
    vKYR_vAddScalar (mCurve.data, display (mTrimParameter) - g, mCurve.data, mNumPoints);
    vKYR_vAmpToDb (mResponse.data, mScratch.data, mNumPoints);
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mCurve.data[i] += mScratch.data[i];

    const KYRArray<float>& weighting = emphasis ? mWeightingB : mWeightingA;
    // From here on mScratch holds the curve as weighted linear gain; mCurve itself stays in dB.
    vKYR_vDbToAmp (mCurve.data, mScratch.data, mNumPoints);
    for (std::uint32_t i = 0; i < mNumPoints; ++i)
        mScratch.data[i] *= weighting.data[i];
    float rmsWeighting = 0.0f, rmsWeighted = 0.0f;
    vKYR_vRms (weighting.data, &rmsWeighting, mNumPoints);
    vKYR_vRms (mScratch.data, &rmsWeighted, mNumPoints);
    // The gain that would restore the weighted RMS to that of a flat 0 dB curve. A curve flat at
    // -6.02 dB halves the RMS and gives +6.02. Trim enters with opposite sign: with flat filters,
    // no tilt and a trim of 3 dB the result is -3, so trim plus compensation, which the indicator
    // shows, does not depend on the trim itself.
    mCompensationDb = 20.0f * std::log10 (rmsWeighting / rmsWeighted);
}
