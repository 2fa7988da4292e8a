/*
 * Runs a whole KYR6102QMXSketch frame by frame and reads its members directly afterwards, without
 * looking at pixels. The fixture builds one sketch with its parameters at their defaults and
 * marked changed; a test writes parameters with set(), runs frame() and inspects the children, the
 * curve or the compensation. A change flag lasts for one frame, so a test can tell work caused by
 * a change from work done anyway. Several tests replace mComputeModel with a flat response, which
 * leaves tilt and trim as the only things that shape the curve. The two range tests at the top
 * call static functions and need no fixture.
 */
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/meters/KYRLevelMeter.h"
#include "visuals/meters/KYRVUMeter.h"
#include "visuals/product/KYR6102QMXSketch.h"
#include "visuals/product/KYR6102TapeWowSketch.h"
#include "visuals/product/KYR6102TubeRippleSketch.h"
#include "visuals/product/KYR6102VariableFontSketch.h"
#include "visuals/response/KYR6102FilterDisplay.h"
#include "visuals/response/KYR6102FilterTrimLine.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespBackground.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float dt = 1.0f / 60.0f;

// The default of one input and two outputs matters to the subscription test, which expects one
// channel on meter 0 and two on the other audio meters.
QMSketchAudioParams facts (int inputs = 1, int outputs = 2)
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = 512;
    p.dspSampleRate = p.hostSampleRate = 48000.0;
    p.inputChannels = inputs;
    p.outputChannels = outputs;
    p.inputLayoutCode = p.outputLayoutCode = 1;
    return p;
}

class ProductSketchTest : public ::testing::Test
{
protected:
    // No frame runs here. The defaults are still marked changed when a test begins, so its first
    // frame() handles them together with whatever the test has set itself.
    ProductSketchTest()
    {
        sketch.mOffscreen = true;
        for (int i = 0; i < kNumParameters; ++i)
            set (i, parameterInfos[static_cast<std::size_t> (i)].defaultValue);
    }

    // a parameter's plain value in both the value and the display set, marked changed
    void set (int index, float plain)
    {
        const auto i = static_cast<std::size_t> (index);
        sketch.mValues.plain[i] = sketch.mDisplay.plain[i] = plain;
        sketch.mValues.changed[i] = sketch.mDisplay.changed[i] = 1;
    }

    // one frame: the update, then the flags cleared as the host does after a frame
    void frame()
    {
        // The flags must be cleared after the update, not before it: a set() is then seen by
        // exactly one frame, and a second frame() without a set() sees no change.
        sketch.update (dt);
        sketch.mValues.changed.fill (0);
        sketch.mDisplay.changed.fill (0);
    }

    // A magnitude of 1 is 0 dB at each point, so the two filter models add nothing and the
    // expected curve can be worked out from trim and tilt alone.
    void flatModels()
    {
        sketch.mComputeModel = [] (KYRLadderFilterDisplayModel& m) {
            for (unsigned i = 0; i < m.mMagnitude.count; ++i)
                m.mMagnitude.data[i] = 1.0f;
        };
    }

    // The order of these three members matters. JUCE must be initialised before the sketch is
    // built, and the sketch is handed a raw pointer to messaging, so it is declared last and
    // destroyed first.
    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<MeterMessaging> messaging = std::make_shared<MeterMessaging> (14, 46);
    KYR6102QMXSketch sketch { QMXSketchVisualParams {}, facts(), messaging.get() };
};
} // namespace

TEST (KYR6102QMXSketchRange, FrequencyRangeAndModelRateFromTheDisplayWidth)
{
    // 20 Hz to 20 kHz is a ratio of 1000 spread over 318 - 2 x 39 = 240 units, or ln(1000) / 240 =
    // 0.02878 per unit. The 39 units on either side are a factor of exp(39 x 0.02878) = 3.0726,
    // which gives 20 / 3.0726 = 6.509 and 20000 x 3.0726 = 61451.
    const auto range = KYR6102QMXSketch::frequencyRangeFor (318.0f);
    EXPECT_NEAR (range.start, 6.509f, 0.001f);
    EXPECT_NEAR (range.end, 61451.0f, 2.0f);
    // 20 Hz and 20 kHz 39 units inside the edges
    const float perUnit = std::log (range.end / range.start) / 318.0f;
    EXPECT_NEAR (std::log (20.0f / range.start) / perUnit, 39.0f, 1e-3f);
    EXPECT_NEAR (std::log (range.end / 20000.0f) / perUnit, 39.0f, 1e-3f);
}

TEST (KYR6102QMXSketchRange, WeightingsAtTheirReferenceFrequencies)
{
    // The last frequency has no entry in the expected tables; it is compared further down with the
    // result for 1 Hz.
    const float f[] = { 100.0f, 1000.0f, 10000.0f, 0.25f };
    float a[4], b[4];
    KYR6102QMXSketch::computeWeightings (f, 4, a, b);
    const float expectA[] = { 0.12223f, 0.15652f, 0.0058764f };
    const float expectB[] = { 0.093319f, 0.032200f, 0.00021953f };
    for (int i = 0; i < 3; ++i)
    {
        // The tolerance is relative because the expected values run from about 0.16 down to
        // 0.0002; one absolute limit would be too loose for the small ones.
        EXPECT_NEAR (a[i], expectA[i], expectA[i] * 2e-4f) << f[i];
        EXPECT_NEAR (b[i], expectB[i], expectB[i] * 2e-4f) << f[i];
    }
    // below 1 Hz counts as 1 Hz
    float one[2], oneB[2];
    const float f1[] = { 1.0f, 1.0f };
    KYR6102QMXSketch::computeWeightings (f1, 2, one, oneB);
    EXPECT_EQ (a[3], one[0]);
    EXPECT_EQ (b[3], oneB[0]);
}

TEST_F (ProductSketchTest, BuildsTheDisplaysInTheirDrawingOrder)
{
    EXPECT_NEAR (sketch.mFrequencyRange.start, 6.509f, 0.001f);
    // Twice the upper end of the range is 2 x 61451 = 122902, so at 123000 the displayed
    // frequencies stay below half the model's sample rate.
    EXPECT_EQ (sketch.mModelSampleRate, 123000.0f);
    EXPECT_EQ (sketch.mNumPoints, sketch.mFilterGroup->mCurves[0]->mNumPoints);
    EXPECT_EQ (sketch.mCurve.count, sketch.mNumPoints);
    EXPECT_TRUE (sketch.mFilterModels[1]->lowCut);
    EXPECT_FALSE (sketch.mFilterModels[0]->lowCut);

    const auto& f = *sketch.mFilterGroup;
    const auto& e = *sketch.mEmphasisGroup;
    // The children are compared by address, so two displays of the same type cannot be swapped
    // unnoticed. The second emphasis curve comes before both main curves and therefore lies
    // beneath them.
    const std::vector<const KYRSketch*> expected {
        sketch.mVUMeter.get(), sketch.mInputMeter.get(), sketch.mOutputMeter.get(), sketch.mCalibrationIndicator.get(),
        sketch.mOptoMeter.get(), f.mTrimLine.get(), f.mBackground.get(), f.mTrimIndicator.get(), f.mSpectrumBars.get(),
        e.mTrimLine.get(), e.mBackground.get(), e.mTrimIndicator.get(), e.mSpectrumBars.get(), sketch.mTubeRipple.get(),
        sketch.mTapeWow.get(), e.mCurves[1].get(), f.mCurves[0].get(), e.mCurves[0].get(), sketch.mTitle.get(),
        f.mBandControls.get(), e.mBandControls.get()
    };
    ASSERT_EQ (sketch.mChildren.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (sketch.mChildren[i].get(), expected[i]) << "child " << i << " is element " << sketch.mChildren[i]->mId;

    EXPECT_EQ (f.mCurves[0]->mStrokeWidth, 2.5f);
    EXPECT_EQ (e.mCurves[1]->mStrokeWidth, 0.5f);
    EXPECT_EQ (e.mCurves[1]->mNormalColour.a, 0.25f);
    EXPECT_EQ (e.mCurves[1]->mDarkColour.r, 1.0f);
    EXPECT_EQ (sketch.mVUMeter->mReference, -12.0f);
    EXPECT_EQ (sketch.mOptoMeter->mThickness, 9.0f);
    EXPECT_FLOAT_EQ (sketch.mInputMeter->mMapping (0.0f), 0.5f);
    EXPECT_FLOAT_EQ (sketch.mOptoMeter->mMapping (-10.0f), 0.5f);
    EXPECT_EQ (sketch.mCalibrationIndicator->mMode, 2);
    // Each emphasis entry is the filter entry plus 10, in the same order: 25 and 35, 28 and 38, up
    // to 32 and 42. Parameters 24 and 34 are the tilts, 32 and 42 the trims.
    EXPECT_EQ (sketch.mFilterBandList, (std::vector<std::uint32_t> { 25, 28, 26, 29, 27, 30, 24, 31, 32 }));
    EXPECT_EQ (sketch.mEmphasisBandList, (std::vector<std::uint32_t> { 35, 38, 36, 39, 37, 40, 34, 41, 42 }));
}

TEST_F (ProductSketchTest, SubscribesEveryMeterDisplayWithItsShape)
{
    struct Row
    {
        std::uint32_t id;
        MeterPayloadKind kind;
        std::uint32_t channels, values;
    };
    using K = MeterPayloadKind;
    // mono in, stereo out: only meter 0 has one channel
    const std::vector<Row> expected { { 0, K::audioBuffer, 1, 0 }, { 1, K::audioBuffer, 2, 0 }, { 8, K::dataArray, 0, 2 },
                                      { 4, K::audioBuffer, 2, 0 }, { 6, K::audioBuffer, 2, 0 }, { 10, K::audioBuffer, 2, 0 },
                                      { 2, K::audioBuffer, 2, 0 }, { 13, K::dataArray, 0, 60 } };
    ASSERT_EQ (sketch.mSubscriptions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& s = sketch.mSubscriptions[i];
        EXPECT_EQ (s.meterId, expected[i].id) << i;
        EXPECT_EQ (s.kind, expected[i].kind) << i;
        EXPECT_EQ (s.channels, expected[i].channels) << i;
        EXPECT_EQ (s.values, expected[i].values) << i;
    }

    // what goes through the transport reaches the children
    messaging->open();
    // Deliberately 20 values more than the 60 that meter 13 is subscribed with.
    std::vector<float> lfo (80, 0.4f);
    EXPECT_TRUE (messaging->publishValues (13, 0, lfo.data(), 80));
    KYRAudioBuffer<float> block (2, 512);
    EXPECT_TRUE (messaging->publishAudio (1, 0, block, 512));
    EXPECT_FALSE (messaging->publishValues (1, 0, lfo.data(), 2));   // an audio meter takes no value array
    const float calibration[] = { -3.0f, 512.0f };
    EXPECT_TRUE (messaging->publishValues (8, 0, calibration, 2));
    // The children are inspected only after this call, and a callback that failed during it would
    // show in the failure count.
    messaging->dispatch();
    EXPECT_EQ (messaging->getCallbackFailures(), 0u);
    EXPECT_EQ (sketch.mTapeWow->mSinceTrigger, 60);   // cut to the subscribed 60
    EXPECT_FLOAT_EQ (sketch.mTapeWow->mRing.newest (1)[0], 0.4f);

    // Without a transport the sketch can still be built and simply subscribes to nothing; the
    // truncation test relies on this for its short-lived sketches.
    KYR6102QMXSketch quiet (QMXSketchVisualParams {}, facts(), nullptr);
    EXPECT_TRUE (quiet.mSubscriptions.empty());
}

TEST_F (ProductSketchTest, VUModeAndDecibelRangesFollowTheirParameters)
{
    struct Mode
    {
        float value;
        std::int32_t smoothing;
        const char* unit;
    };
    // 0 drive, 1 gain reduction with "dB", 2 output level
    for (const Mode& row : { Mode { 1, 1, "dB" }, Mode { 0, 0, nullptr }, Mode { 2, 0, nullptr } })
    {
        // A row with a null unit checks only the smoothing mode, since the unit text is of
        // interest for gain reduction alone.
        set (22, row.value);
        frame();
        EXPECT_EQ (sketch.mVUMeter->mSmoothingMode, row.smoothing) << row.value;
        if (row.unit != nullptr)
        {
            EXPECT_EQ (sketch.mVUMeter->mUnitText, row.unit);
        }
    }
    set (22, 0);
    frame();
    const float driveReference = sketch.mVUMeter->mReference;
    set (22, 2);
    frame();
    EXPECT_NE (sketch.mVUMeter->mReference, driveReference);

    struct Range
    {
        float value;
        float range;
    };
    // Each step from 0 to 2 halves the range: 33, 16.5, 8.25. A value outside the steps (5) or
    // between them (1.5) falls back to 33 and is not rounded to a neighbour.
    for (const Range& row : { Range { 0, 33.0f }, Range { 1, 16.5f }, Range { 2, 8.25f }, Range { 5, 33.0f }, Range { 1.5f, 33.0f } })
    {
        set (31, row.value);
        // Parameter 41 is kept different from 31 in the row for 1, so the two displays must show
        // 8.25 and 16.5 there; a display that read the other one's parameter would fail.
        set (41, row.value == 1 ? 2.0f : 1.0f);
        frame();
        EXPECT_EQ (sketch.mFilterGroup->mBackground->mDecibelRange, row.range) << row.value;
        EXPECT_EQ (sketch.mEmphasisGroup->mBackground->mDecibelRange, row.value == 1 ? 8.25f : 16.5f) << row.value;
    }
}

TEST_F (ProductSketchTest, FlatModelsWithoutTiltOrTrimGiveZeroCurveAndCompensation)
{
    flatModels();
    set (24, 0);
    set (32, 0);
    frame();
    for (std::uint32_t i = 0; i < sketch.mNumPoints; ++i)
        ASSERT_NEAR (sketch.mCurve.data[i], 0.0f, 1e-5f) << i;
    EXPECT_NEAR (sketch.mCompensationDb, 0.0f, 1e-5f);

    // a trim raises the whole curve and the compensation takes it back
    set (32, 6);
    frame();
    EXPECT_NEAR (sketch.mCurve.data[sketch.mNumPoints / 2], 6.0f, 1e-4f);
    EXPECT_NEAR (sketch.mCompensationDb, -6.0f, 1e-3f);

    // a tilt turns the curve about the middle of the band: down at the lows, up at the highs
    set (32, 0);
    set (24, 6);
    frame();
    const auto& freqs = sketch.mFilterGroup->mCurves[0]->mFrequencies;
    // The frequencies ascend, so each index ends on the last point below its limit. The bounds of
    // 2 dB that follow test the direction of the tilt, not its exact slope.
    std::uint32_t at50 = 0, at10k = 0;
    for (std::uint32_t i = 0; i < freqs.count; ++i)
    {
        at50 = freqs.data[i] < 50.0f ? i : at50;
        at10k = freqs.data[i] < 10000.0f ? i : at10k;
    }
    EXPECT_LT (sketch.mCurve.data[at50], -2.0f);
    EXPECT_GT (sketch.mCurve.data[at10k], 2.0f);
}

TEST_F (ProductSketchTest, CompensationFollowsTheActiveBandsOnly)
{
    // One calculation runs both filter models, so the counter moves in twos. It goes 2 for the
    // first frame, 2 while idle, 2 for a band of the hidden page, 4 for a band of the shown page,
    // 6 for the page switch and 8 for parameter 36, which counts now that its page is shown.
    int computed = 0;
    sketch.mComputeModel = [&computed] (KYRLadderFilterDisplayModel& m) {
        ++computed;
        for (unsigned i = 0; i < m.mMagnitude.count; ++i)
            m.mMagnitude.data[i] = 1.0f;
    };
    frame();
    EXPECT_EQ (computed, 2);
    frame();
    EXPECT_EQ (computed, 2);   // nothing changed
    set (36, 3);               // an emphasis band while the ladder filter is shown
    frame();
    EXPECT_EQ (computed, 2);
    set (26, 3);
    frame();
    EXPECT_EQ (computed, 4);
    set (43, 1);
    frame();
    EXPECT_EQ (computed, 6);
    EXPECT_TRUE (sketch.mFilterModels[0]->shelfMode);
    set (36, 4);
    frame();
    EXPECT_EQ (computed, 8);
}

TEST_F (ProductSketchTest, EmphasisPageHandsTrimAndTiltToItsParameters)
{
    flatModels();
    set (43, 1);
    // The two trims differ in size and sign, so the compensation tells which one was used: -3 on
    // the emphasis page, +5 after the switch back.
    set (42, 3);
    set (32, -5);
    frame();
    EXPECT_EQ (sketch.mTrimParameter, 42u);
    EXPECT_EQ (sketch.mTiltParameter, 34u);
    EXPECT_EQ (sketch.mBandSet.mBands.size(), emphasisBandInfos().size());
    // the compensation cancels the trim, so the emphasis indicator shows 0 and the filter's is untouched
    EXPECT_NEAR (sketch.mCompensationDb, -3.0f, 1e-3f);
    EXPECT_NEAR (sketch.mEmphasisGroup->mTrimIndicator->mAccumulator, 0.0f, 1e-4f);
    EXPECT_EQ (sketch.mFilterGroup->mTrimIndicator->mElapsed, 0.0);   // never fed

    set (43, 0);
    frame();
    EXPECT_EQ (sketch.mTrimParameter, 32u);
    EXPECT_EQ (sketch.mTiltParameter, 24u);
    EXPECT_NEAR (sketch.mCompensationDb, 5.0f, 1e-3f);
}

TEST_F (ProductSketchTest, TrimIndicatorValueIsTruncatedToTheTrimStep)
{
    flatModels();
    frame();
    // The step comes as a fraction and is asked for at 1.26, the value used in the rows below.
    const float step = [] {
        const auto r = parameterStep (32, 1.26f);
        return static_cast<float> (r.numerator) / static_cast<float> (r.denominator);
    }();
    ASSERT_GT (step, 0.0f);
    struct Row
    {
        float compensation;
        // The last row separates truncation from its alternatives: -0.99 of a step becomes 0,
        // where rounding down or to the nearest step would give a whole step below zero.
        float expect;
    };
    // with trim 0 the indicator shows the compensation alone, cut towards zero to a whole step
    for (const Row& row : { Row { 1.26f, std::trunc (1.26f / step) * step }, Row { -1.26f, -std::trunc (1.26f / step) * step },
                            Row { 0.5f * step - 1e-4f, 0.0f }, Row { -0.99f * step, 0.0f } })
    {
        // Each row gets a new sketch, so nothing from the row before is left in the indicator's
        // accumulator. With the flags cleared, the update does not recalculate the compensation
        // and the value written by hand survives.
        KYR6102QMXSketch fresh (QMXSketchVisualParams {}, facts(), nullptr);
        fresh.mValues = sketch.mValues;
        fresh.mDisplay = sketch.mDisplay;
        fresh.mDisplay.changed.fill (0);
        fresh.mValues.changed.fill (0);
        fresh.mCompensationDb = row.compensation;
        fresh.update (dt);
        EXPECT_NEAR (fresh.mFilterGroup->mTrimIndicator->mAccumulator, row.expect, 1e-5f) << row.compensation;
    }
}

TEST_F (ProductSketchTest, CurvesFollowOnlyWhileThePaneIsOpen)
{
    flatModels();
    set (32, 6);
    frame();
    auto& curve = *sketch.mFilterGroup->mCurves[0];
    // The frame above has already changed the trim, yet no path exists: with the pane closed the
    // curve's geometry is not built at all.
    EXPECT_FALSE (curve.mCurve.isValid());

    sketch.mAdvancedOpen = true;
    sketch.advancedPaneChanged();
    frame();
    ASSERT_TRUE (curve.mCurve.isValid());
    EXPECT_FALSE (sketch.mFilterGroup->mSpectrumBars->mClipPath.isEmpty());
    const std::uint32_t mid = curve.mYValues.count / 2;
    const float atSix = curve.mYValues.data[mid];

    set (32, 12);
    frame();
    const float atTwelve = curve.mYValues.data[mid];
    EXPECT_LT (atTwelve, atSix);   // higher on the display

    sketch.mAdvancedOpen = false;
    set (32, 0);
    frame();
    // An exact comparison is right here, because the points must be left untouched rather than
    // recalculated to something close.
    EXPECT_EQ (curve.mYValues.data[mid], atTwelve);
    EXPECT_NEAR (sketch.mCompensationDb, 0.0f, 1e-3f);   // the estimate still follows
}

TEST_F (ProductSketchTest, RippleFollowsItsAmountInHundredths)
{
    set (57, 50);
    set (59, 0);
    frame();
    // At 50 the formula used below gives 102.307 + 121.338 = 223.645. At 51 it gives about 234.5,
    // so a single hundredth moves the corner by far more than the tolerance.
    EXPECT_NEAR (sketch.mTubeRipple->mCorner, 223.645f, 0.02f);
    set (57, 51);
    frame();
    const float x = 51.0f;
    EXPECT_NEAR (sketch.mTubeRipple->mCorner, 1.6369138e-5f * x * x * x * x + 2.4267645f * x, 0.02f);
    set (59, 1);
    frame();
    EXPECT_TRUE (sketch.mTubeRipple->mSecondOrder);
}
