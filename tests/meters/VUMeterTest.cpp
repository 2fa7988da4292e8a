/*
 * Feeds synthetic audio to the VU meter and checks the numbers and pixels that result. onMeterData
 * folds each block's channels to mono and queues it in a ring, and update(seconds) takes that
 * duration's samples out, moves the mean square and from it sets the needle position and the lamp.
 * drawFace and drawNeedle turn the scale and that state into pixels. setMode picks the scale and
 * clears the running state, so tests call it before they deliver data. Expected values are worked
 * out independently from decibels, powers and angles.
 */
#include "MeterFixtures.h"
#include "definition/QMXParameterInfo.h"
#include "visuals/meters/KYRVUMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using namespace meters_test;

namespace
{
// At the default 48 kHz one frame is 48000 / 60 = 800 samples, which is why the tests below
// deliver 2 x 400 samples per update.
constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<KYRVUMeter> meterInMode (int mode, double rate = 48000.0, int block = 512)
{
    auto meter = std::make_unique<KYRVUMeter> (4, audioFacts (rate, block), false);
    // The mode comes after construction because the constructor selects none; only the
    // construction test uses a meter without one.
    meter->setMode (mode);
    return meter;
}

// One frame: 800 samples in two blocks, then the update.
void frame (KYRVUMeter& meter, SineSource& source, unsigned channels = 2)
{
    // Delivery has to come before update, which can only consume what is already queued. Since the
    // 800 samples equal what kFrame drains at 48 kHz, the ring neither builds up nor runs dry over
    // many frames.
    meter.onMeterData (*source.block (channels, 400));
    meter.onMeterData (*source.block (channels, 400));
    meter.update (kFrame);
}

// Finds a label by its text and returns where it sits on the 0..1 scale. mLabels and mLabelValues
// are parallel, and the values go to scalePosition without transform, so they are not decibels.
float labelPosition (const KYRVUMeter& meter, const char* text)
{
    for (std::size_t i = 0; i < meter.mLabels.size(); ++i)
        if (meter.mLabels[i].text == text)
            return meter.scalePosition (meter.mLabelValues[i]);
    // The failure is not fatal, so the caller carries on; -1 lies off the scale and makes its
    // later comparisons fail too.
    ADD_FAILURE() << "no label " << text;
    return -1.0f;
}
} // namespace

TEST (KYRVUMeter, ConstructionSizesTheRingAndTheFace)
{
    // The three capacities fit a thirtieth of a second rounded up to whole blocks: 1600 samples
    // become 4 x 512, 1470 become 23 x 64 and 6400 become 2 x 4096.
    EXPECT_EQ (KYRVUMeter::ringCapacityFor (audioFacts (48000.0, 512)), 2048u);
    EXPECT_EQ (KYRVUMeter::ringCapacityFor (audioFacts (44100.0, 64)), 1472u);     // 23 blocks
    EXPECT_EQ (KYRVUMeter::ringCapacityFor (audioFacts (192000.0, 4096)), 8192u);

    KYRVUMeter meter (4, audioFacts(), true);
    EXPECT_EQ (meter.mRing->getCapacity(), 2048u);
    EXPECT_EQ (meter.mRawBlock.getNumSamples(), 2048u);
    EXPECT_EQ (meter.mMonoMix.count, 512u);
    // the sidebar element is 60 x 50: R = 30 / sin 42.5 - 6
    const float R = 30.0f / std::sin (42.5f * std::numbers::pi_v<float> / 180.0f) - 6.0f;
    // R comes to about 38.4, so the pivot lies near y = 53.8, below the 50-unit-high element, and
    // only the upper part of the dial circle is visible.
    EXPECT_NEAR (meter.mScaleRadius, R, 1e-4f);
    EXPECT_NEAR (meter.mPivotY, 50.0f + 0.1f * R, 1e-4f);
    EXPECT_NEAR (meter.mCapRadius, 0.2f * R, 1e-4f);
    EXPECT_EQ (meter.mReference, -18.0f);
    EXPECT_EQ (meter.mLabelStyle.fontId, QMXTextBoldNarrow);
    EXPECT_EQ (meter.mUnitStyle.size, 12.0f);
    EXPECT_EQ (meter.mLabelStyle.colour, 0x66FFFFFFu);
    ASSERT_EQ (meter.mLayers.size(), 2u);
    EXPECT_EQ (meter.mLayers[0].mMeterLayer, 0);
    EXPECT_EQ (meter.mLayers[1].mMeterLayer, 1);
    // Asserted rather than expected because the next line calls it. The face layer has no such
    // callback; the needle layer does and reports that it animates.
    ASSERT_TRUE (meter.mLayers[1].mAnimates);
    EXPECT_TRUE (meter.mLayers[1].mAnimates());
    EXPECT_FALSE (meter.mLayers[0].mAnimates);
    // before a mode the needle rests at 0 instead of at NaN
    meter.update (kFrame);
    EXPECT_EQ (meter.mNeedlePositions[0], 0.0f);
}

TEST (KYRVUMeter, FullScaleSineReachesTheZeroMarkAfterThreeHundredMilliseconds)
{
    auto meter = meterInMode (0);
    SineSource sine { 1.0, 1000.0, 48000.0 };
    // 18 frames of 800 samples are 14400 samples, exactly 300 ms.
    for (int i = 0; i < 18; ++i)
        frame (*meter, sine);
    const float zero = labelPosition (*meter, "0");
    // The 0 mark stands for the RMS of a full-scale sine, about 3 dB under its peak: 0.708 to the
    // power 0.73 is roughly 0.777 of the scale.
    EXPECT_NEAR (zero, std::pow (std::pow (10.0f, -3.0f / 20.0f), 0.73f), 1e-5f);
    EXPECT_NEAR (meter->mNeedlePositions[0] / zero, 1.0f, 0.01f);
    EXPECT_LT (meter->mNeedlePositions[0], zero);   // still rising
    // a peak of exactly 1 lights the lamp in mode 0
    EXPECT_GT (meter->mLamp, 0.99f);
}

TEST (KYRVUMeter, MinusTwelveDecibelsSettlesAtItsScalePosition)
{
    auto meter = meterInMode (0);
    SineSource sine { std::pow (10.0, -12.0 / 20.0), 1000.0, 48000.0 };
    // Two seconds, long enough for the filter to settle. The sine's RMS is about -15 dB, or 0.178,
    // and 0.178 to the power 0.73 gives the 0.2835 expected below.
    for (int i = 0; i < 120; ++i)
        frame (*meter, sine);
    EXPECT_NEAR (meter->mNeedlePositions[0] / 0.2835f, 1.0f, 0.01f);
    EXPECT_EQ (meter->mLamp, 0.0f);
}

TEST (KYRVUMeter, AFrameConsumesItsDurationsSamplesAndNoMore)
{
    auto meter = meterInMode (0);
    SineSource sine { 0.5, 1000.0, 48000.0 };
    for (int i = 0; i < 3; ++i)
        meter->onMeterData (*sine.block (2, 512));
    ASSERT_EQ (meter->mRing->getFill(), 1536u);

    meter->update (0.0f);
    EXPECT_EQ (meter->mRing->getFill(), 1536u);
    EXPECT_EQ (meter->mMeanSquares[0], 0.0f);
    EXPECT_EQ (meter->mNeedlePositions[0], 0.0f);

    // 1/64 s is exact in binary, so the sample count is exactly 48000 / 64 = 750 with no rounding,
    // leaving 1536 - 750 = 786.
    meter->update (0.015625f);   // 750 samples
    EXPECT_EQ (meter->mRing->getFill(), 786u);
    const float afterShort = meter->mMeanSquares[0];
    EXPECT_GT (afterShort, 0.0f);

    meter->update (1.0f);    // only what the ring holds
    EXPECT_EQ (meter->mRing->getFill(), 0u);
    EXPECT_GT (meter->mMeanSquares[0], afterShort);
    const float settled = meter->mMeanSquares[0];
    // With an empty ring, time alone must not move the filter: missing data holds the last value
    // instead of decaying like silence.
    meter->update (1.0f);
    EXPECT_EQ (meter->mMeanSquares[0], settled);
}

TEST (KYRVUMeter, OverflowDropsTheOldestSamples)
{
    auto meter = meterInMode (0);
    // 5 x 512 = 2560 samples exceed the capacity of 2048 by 512, exactly the first block. Each
    // block has its own level, so a sample's value tells which block it came from.
    for (int block = 1; block <= 5; ++block)
        meter->onMeterData (*constantPayload (1, 512, 0.1f * float (block)));
    EXPECT_EQ (meter->mRing->getFill(), 2048u);
    // Indexed straight up to 2047 from the read position, so the queued samples must lie
    // contiguously in memory from there, without a wrap.
    const float* ring = meter->mRing->getChannel (0) + meter->mRing->getReadIndex();
    EXPECT_FLOAT_EQ (ring[0], 0.2f);      // block 1 is gone
    EXPECT_FLOAT_EQ (ring[2047], 0.5f);
}

TEST (KYRVUMeter, TheMonoMixIsTheLargestMagnitudeOrTheSmallestGain)
{
    auto stereo = [] (float left, float right) { return audioPayload (2, 4, [=] (unsigned c, unsigned) { return c == 0 ? left : right; }); };
    auto level = meterInMode (0);
    level->onMeterData (*stereo (0.25f, -0.75f));
    // Read from the ring before any update, while the sample is still queued. Taking the magnitude
    // first matters: a signed maximum of 0.25 and -0.75 would give 0.25.
    EXPECT_EQ (level->mRing->getChannel (0)[level->mRing->getReadIndex()], 0.75f);
    auto reduction = meterInMode (2);
    reduction->onMeterData (*stereo (0.5f, 0.25f));
    // In gain reduction mode the samples are gains, so the smaller one is the stronger reduction
    // and must win.
    EXPECT_EQ (reduction->mRing->getChannel (0)[reduction->mRing->getReadIndex()], 0.25f);
}

TEST (KYRVUMeter, GainReductionModeAtUnityIsFullScaleWithTheLampOff)
{
    auto meter = meterInMode (2);
    EXPECT_EQ (meter->mUnitText, "gr");
    for (int i = 0; i < 60; ++i)
    {
        meter->onMeterData (*constantPayload (2, 400, 1.0f));
        meter->onMeterData (*constantPayload (2, 400, 1.0f));
        meter->update (kFrame);
    }
    // Unity gain means no reduction and 1 to any power is 1, so the needle rests at full scale.
    // The lamp must stay dark there, although a peak of 1 lights it in mode 0.
    EXPECT_NEAR (meter->mNeedlePositions[0], 1.0f, 1e-5f);
    EXPECT_EQ (meter->mLamp, 0.0f);
    // 6 dB of reduction sits lower on the power scale
    for (int i = 0; i < 60; ++i)
    {
        meter->onMeterData (*constantPayload (2, 400, 0.5f));
        meter->onMeterData (*constantPayload (2, 400, 0.5f));
        meter->update (kFrame);
    }
    // A constant 0.5 has an RMS of 0.5, and 0.5 to the power 0.85 is about 0.555.
    EXPECT_NEAR (meter->mNeedlePositions[0], std::pow (0.5f, 0.85f), 1e-3f);
}

TEST (KYRVUMeter, DriveModeLampLightsInThreeFramesAndFadesInSixty)
{
    auto meter = meterInMode (1);
    EXPECT_EQ (meter->mUnitText, "%");
    // one spike of 0.2 in each frame of otherwise silent audio: the needle stays low
    const auto spikeFrame = [&] (float spike) {
        // The spike is in the first block and the second is silent, so the peak has to be kept
        // across blocks until update reads it. Its mean square over the frame is only 0.04 / 800,
        // an RMS near 0.007.
        meter->onMeterData (*audioPayload (2, 400, [spike] (unsigned, unsigned i) { return i == 100 ? spike : 0.0f; }));
        meter->onMeterData (*constantPayload (2, 400, 0.0f));
        meter->update (kFrame);
    };
    for (int i = 0; i < 3; ++i)
        spikeFrame (0.2f);
    // 0.2 is above this mode's threshold of 0.1. Reaching 0.99 in three frames means each frame
    // leaves about 0.215 of the remaining distance, as 0.215 cubed is 0.01.
    EXPECT_NEAR (meter->mLamp, 0.99f, 0.001f);
    EXPECT_LT (meter->mNeedlePositions[0], 1.0f);
    for (int i = 0; i < 60; ++i)
        spikeFrame (0.05f);   // below the threshold
    EXPECT_NEAR (meter->mLamp, 0.01f, 0.001f);

    // a needle at full scale lights it too in this mode
    SineSource loud { 0.5, 1000.0, 48000.0 };
    for (int i = 0; i < 40; ++i)
        frame (*meter, loud);
    // Exact equality works because the position is clamped: the sine's RMS of 0.354 is far above
    // this mode's full scale of about 0.122.
    EXPECT_EQ (meter->mNeedlePositions[0], 1.0f);
    EXPECT_GT (meter->mLamp, 0.99f);
}

TEST (KYRVUMeter, ModesSetTheirScalesAndUnknownModesChangeNothing)
{
    auto meter = meterInMode (1);
    EXPECT_NEAR (meter->transform (-40.0f), std::pow (0.01f, 0.75f), 1e-6f);
    EXPECT_EQ (meter->mLampThreshold, 0.1f);
    EXPECT_EQ (meter->mMajorTicks.size(), 3u);
    EXPECT_TRUE (meter->mMinorTicks.empty());
    // Ten percent is a gain of 0.1 and full scale is -18.25 dB, or 0.1223, so the label sits at
    // (0.1 / 0.1223) to the power 0.75, about 0.86.
    EXPECT_NEAR (labelPosition (*meter, "10"), 1.0f / std::pow (std::pow (10.0f, -18.25f / 20.0f), 0.75f) * std::pow (0.1f, 0.75f), 1e-4f);

    // make_tuple copies the vectors and the text, so the snapshot stays as it was while setMode
    // runs on the meter.
    const auto before = std::make_tuple (meter->mReference, meter->mPower, meter->mSmoothingMode, meter->mLevelRangeT.high,
                                         meter->mMajorTicks, meter->mLabelValues, meter->mUnitText, meter->mLampThreshold);
    for (const int mode : { 5, -1, 3 })
    {
        meter->setMode (mode);
        EXPECT_EQ (before, std::make_tuple (meter->mReference, meter->mPower, meter->mSmoothingMode, meter->mLevelRangeT.high,
                                            meter->mMajorTicks, meter->mLabelValues, meter->mUnitText, meter->mLampThreshold))
            << mode;
    }

    // a mode change resets: the lamp goes out and the filter forgets
    SineSource loud { 1.0, 1000.0, 48000.0 };
    for (int i = 0; i < 10; ++i)
        frame (*meter, loud);
    // Makes sure there is lit state to clear; otherwise the zero checks after the mode change
    // would prove nothing.
    ASSERT_GT (meter->mLamp, 0.5f);
    meter->setMode (0);
    EXPECT_EQ (meter->mLamp, 0.0f);
    EXPECT_EQ (meter->mMeanSquares[0], 0.0f);
    EXPECT_EQ (meter->mRing->getFill(), 0u);
    EXPECT_FALSE (meter->mHasData);
    EXPECT_EQ (meter->mUnitText, "vu");
}

TEST (KYRVUMeter, ABadBlockDecaysWithTheFilter)
{
    auto meter = meterInMode (0);
    SineSource sine { std::pow (10.0, -12.0 / 20.0), 1000.0, 48000.0 };
    for (int i = 0; i < 120; ++i)
        frame (*meter, sine);
    const float steady = meter->mNeedlePositions[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    meter->onMeterData (*audioPayload (2, 400, [nan] (unsigned c, unsigned i) {
        // Channel 0 is non-finite in every sample and channel 1 is either NaN or negative zero, so
        // the block can only count as silence. A single NaN let into the recursive mean square
        // would stay there for good.
        return i % 3 == 0 ? nan : c == 0 ? std::numeric_limits<float>::infinity() : -1e30f * 0.0f;
    }));
    // Half a frame is 400 samples, just the bad block, so the checks see its effect alone before
    // good audio returns.
    meter->update (kFrame / 2.0f);
    EXPECT_TRUE (std::isfinite (meter->mMeanSquares[0]));
    EXPECT_TRUE (std::isfinite (meter->mNeedlePositions[0]));
    for (int i = 0; i < 30; ++i)
        frame (*meter, sine);
    EXPECT_NEAR (meter->mNeedlePositions[0] / steady, 1.0f, 0.01f);
}

TEST (KYRVUMeter, TheZeroTickIsWhiteAtFortyPercent)
{
    auto meter = meterInMode (0);
    const auto& b = meter->mElement->bounds;
    // at scale 2 the 0.5-unit stroke is one pixel wide
    auto s = surfaceFor (b.width, b.height, 2.0f);
    meter->drawFace (s->getCanvas());
    const float p = meter->scalePosition (meter->transform (0.0f));
    // Maps 0..1 onto an 85 degree sweep centred on vertical: 0.5 points straight up, 1 points 42.5
    // degrees right. After the quarter turn, minus cosine runs rightwards and minus sine upwards,
    // since y grows downwards.
    const float a = p * 1.4835298f - 0.7417649f + std::numbers::pi_v<float> / 2.0f;
    const float radius = meter->mScaleRadius - 4.5f;   // inside the major tick (R - 6 .. R), below the minor ones
    const float x = 2.0f * (meter->mPivotX - std::cos (a) * radius), y = 2.0f * (meter->mPivotY - std::sin (a) * radius);
    std::uint32_t brightest = 0;
    // The 5 x 5 search absorbs the truncation to whole pixels. Alpha is the top byte, so the
    // largest integer is the most opaque pixel.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            brightest = std::max (brightest, s->getPixel (int (x) + dx, int (y) + dy));
    // Colour is premultiplied: white at 40 percent has alpha 0x66, and its colour channels are
    // scaled to 0x66 as well.
    EXPECT_EQ (brightest, 0x66666666u);
    // nothing beside it at that radius, half-way to the -5 tick
    const float pm = meter->scalePosition (meter->transform (-2.5f));
    const float am = pm * 1.4835298f - 0.7417649f + std::numbers::pi_v<float> / 2.0f;
    EXPECT_EQ (s->getPixel (int (2.0f * (meter->mPivotX - std::cos (am) * radius)), int (2.0f * (meter->mPivotY - std::sin (am) * radius))), 0u);
}

TEST (KYRVUMeter, NeedleAndLampFollowTheirState)
{
    auto meter = meterInMode (0);
    const auto& b = meter->mElement->bounds;
    // State is set directly and update is not called, so the drawing is tested apart from the
    // ballistics.
    meter->mNeedlePositions[0] = 1.0f;
    meter->mLamp = 1.0f;
    auto s = surfaceFor (b.width, b.height, 2.0f);
    meter->drawNeedle (s->getCanvas());
    // full scale points 42.5 degrees right of vertical
    const float a = 1.4835298f - 0.7417649f + std::numbers::pi_v<float> / 2.0f;
    const float r = meter->mScaleRadius * 0.8f;
    EXPECT_GT (alphaAt (*s, int (2.0f * (meter->mPivotX - std::cos (a) * r)), int (2.0f * (meter->mPivotY - std::sin (a) * r))), 128);
    // The mirror image of the point above, left of vertical, must stay empty; a needle with its
    // angle reversed would land here.
    EXPECT_EQ (alphaAt (*s, int (2.0f * (meter->mPivotX + std::cos (a) * r)), int (2.0f * (meter->mPivotY - std::sin (a) * r))), 0);
    // the lamp: 19 right of the centre, 7 above the bottom; half alpha when fully lit
    EXPECT_NEAR (double (alphaAt (*s, 2 * 49, 2 * 43)), 128.0, 2.0);
    meter->mLamp = 0.0f;
    // A new surface is needed, because drawing over the first one would leave the lit lamp's
    // pixels in place.
    auto dark = surfaceFor (b.width, b.height, 2.0f);
    meter->drawNeedle (dark->getCanvas());
    EXPECT_EQ (alphaAt (*dark, 2 * 49, 2 * 43), 0);
}
