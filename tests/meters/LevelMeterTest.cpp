#include "MeterFixtures.h"
#include "visuals/meters/KYRLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace meters_test;

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// Delivers one block of the given peak and settles the ballistics on it.
void settleAt (KYRLevelMeter& meter, float peak)
{
    meter.onMeterData (*constantPayload (2, 64, peak));
    for (int i = 0; i < 600; ++i)
        meter.update (kFrame);
}

// The opto gain-reduction meter as the product configures it.
void configureOpto (KYRLevelMeter& meter)
{
    meter.mShape = 1;
    meter.mInverted = 1;
    meter.mCapStyle = 1;
    meter.mClipFlash = false;
    meter.mThickness = 9.0f;
    meter.mScaleMinimum = -20.0f;
    meter.mScaleMaximum = 0.0f;
    meter.setMapping ([] (float x) { return (x + 20.0f) / 20.0f; });
}

std::unique_ptr<kyr::canvas::QMXSurface> drawn (KYRLevelMeter& meter)
{
    const auto& b = meter.mElement->bounds;
    auto surface = surfaceFor (b.width, b.height);
    meter.draw (surface->getCanvas());
    return surface;
}

// The first row from the top in column x that has any coverage, or -1.
int topOfColumn (const kyr::canvas::QMXSurface& s, int x)
{
    for (int y = 0; y < s.height(); ++y)
        if (alphaAt (s, x, y) != 0)
            return y;
    return -1;
}
} // namespace

TEST (KYRLevelMeter, DefaultsComeFromTheElementsParameter)
{
    KYRLevelMeter output (1, KYRLevelMeter::ColorPreset::standard);
    EXPECT_EQ (output.mScaleMinimum, -24.0f);
    EXPECT_EQ (output.mScaleMaximum, 24.0f);
    EXPECT_EQ (output.mTargetLevel, -24.0f);
    EXPECT_EQ (output.mCurrentLevel, -24.0f);
    EXPECT_NEAR (output.mDarkClipColour.g, 0.5f, 1e-6f);
    EXPECT_NEAR (output.mDarkClipColour.a, 0.6f, 1e-6f);
    ASSERT_EQ (output.mLayers.size(), 1u);
    EXPECT_EQ (output.mLayers[0].mMeterLayer, 1);
}

TEST (KYRLevelMeter, PeakInDecibelsClampedToTheScale)
{
    KYRLevelMeter meter (1, KYRLevelMeter::ColorPreset::standard);
    struct Row
    {
        float left, right, expectedDb;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        { 0.5f, -0.25f, -6.0206f },  // the larger magnitude of either channel
        { 0.1f, -0.9f, -0.91515f },
        { 0.0f, 0.0f, -24.0f },      // silence is minus infinity, pinned to the scale minimum
        { 100.0f, 0.0f, 24.0f },     // clamped at the top
        { nan, 0.25f, -12.0412f },   // a non-finite sample counts as 0
        { inf, -inf, -24.0f },
    };
    for (const auto& row : rows)
    {
        auto payload = audioPayload (2, 100, [&] (unsigned c, unsigned i) { return i == 37 ? (c == 0 ? row.left : row.right) : 0.0f; });
        EXPECT_EQ (meter.onMeterData (*payload), 100u);
        EXPECT_NEAR (meter.mTargetLevel, row.expectedDb, 1e-3f) << row.left << ", " << row.right;
    }
    // only the message's sample count is read
    auto longer = constantPayload (1, 100, 0.5f);
    longer->numSamples = 10;
    longer->copy->getWritePointer (0)[50] = 1.0f;
    EXPECT_EQ (meter.onMeterData (*longer), 10u);
    EXPECT_NEAR (meter.mTargetLevel, -6.0206f, 1e-3f);

    // linear when not in dB
    meter.mInDb = false;
    meter.onMeterData (*constantPayload (1, 8, -0.5f));
    EXPECT_FLOAT_EQ (meter.mTargetLevel, 0.5f);
}

TEST (KYRLevelMeter, AttackTakesTenAndReleaseTwoHundredFiftyMilliseconds)
{
    struct Row
    {
        int inverted;
        float fromDb, toDb, seconds;
    };
    // for an inverted meter a falling level is the rising direction
    const Row rows[] = { { 0, -60.0f, 0.0f, 0.010f }, { 0, 0.0f, -60.0f, 0.250f }, { 1, 0.0f, -60.0f, 0.010f }, { 1, -60.0f, 0.0f, 0.250f } };
    for (const auto& row : rows)
    {
        KYRLevelMeter meter (0, KYRLevelMeter::ColorPreset::standard);
        meter.mInverted = row.inverted;
        settleAt (meter, dbToGain (row.fromDb));
        ASSERT_NEAR (meter.mCurrentLevel, row.fromDb, 1e-3f);
        meter.onMeterData (*constantPayload (2, 64, dbToGain (row.toDb)));
        meter.update (row.seconds);
        const float covered = (meter.mCurrentLevel - row.fromDb) / (row.toDb - row.fromDb);
        EXPECT_NEAR (covered, 1.0f - std::exp (-1.0f), 1e-3f) << row.inverted << " " << row.fromDb;
    }

    // without ballistics the level jumps
    KYRLevelMeter direct (0, KYRLevelMeter::ColorPreset::standard);
    direct.mBallistics = false;
    direct.onMeterData (*constantPayload (1, 8, 0.5f));
    direct.update (kFrame);
    EXPECT_NEAR (direct.mCurrentLevel, -6.0206f, 1e-3f);
}

TEST (KYRLevelMeter, ClipFlashRisesAtZeroDecibelsAndDecaysBelow)
{
    KYRLevelMeter meter (0, KYRLevelMeter::ColorPreset::standard);
    meter.onMeterData (*constantPayload (1, 8, 1.0f));   // exactly 0 dB
    meter.update (0.010f);
    EXPECT_NEAR (meter.mClipAmount, 1.0f - std::exp (-1.0f), 1e-4f);
    for (int i = 0; i < 60; ++i)
        meter.update (kFrame);
    EXPECT_NEAR (meter.mClipAmount, 1.0f, 1e-4f);

    meter.onMeterData (*constantPayload (1, 8, dbToGain (-0.01f)));
    meter.update (1.0f);
    EXPECT_NEAR (meter.mClipAmount, std::exp (-1.0f), 1e-4f);

    // the clip colour is mixed in by the clip amount
    meter.mClipAmount = 1.0f;
    meter.mOpacity = 0.5f;
    const QMXColourRGBA c = meter.currentColour();
    EXPECT_NEAR (c.r, 1.0f, 1e-5f);
    EXPECT_NEAR (c.g, 0.0f, 1e-5f);
    EXPECT_NEAR (c.a, 0.25f, 1e-5f);   // the clip colour's 0.5 times the opacity
    meter.mDarkMode = 1;
    EXPECT_NEAR (meter.currentColour().g, 0.5f, 1e-5f);

    // switched off, the clip amount stays
    KYRLevelMeter quiet (0, KYRLevelMeter::ColorPreset::standard);
    quiet.mClipFlash = false;
    quiet.onMeterData (*constantPayload (1, 8, 1.0f));
    quiet.update (0.1f);
    EXPECT_EQ (quiet.mClipAmount, 0.0f);
}

TEST (KYRLevelMeter, OpacityTargetZeroFadesAndThenHidesTheLayers)
{
    KYRLevelMeter meter (1, KYRLevelMeter::ColorPreset::standard);
    meter.mOpacityTarget = 0.0f;
    meter.update (0.25f);
    EXPECT_NEAR (meter.mOpacity, std::exp (-1.0f), 1e-4f);
    EXPECT_EQ (meter.mLayers[0].mHidden, 0);
    EXPECT_EQ (meter.mNeedsRedraw, 1);

    int frames = 0;
    while (meter.mOpacity != 0.0f && frames < 200)
    {
        meter.update (kFrame);
        ++frames;
    }
    EXPECT_EQ (meter.mOpacity, 0.0f);
    // e^(-4 t) reaches 0.01 after 1.15 s; 0.25 s were already spent
    EXPECT_NEAR (frames, 54, 1);
    EXPECT_EQ (meter.mLayers[0].mHidden, 1);

    // a hidden layer is not composited
    settleAt (meter, 1.0f);
    auto target = surfaceFor (63, 284);
    meter.paintLayers (target->getCanvas(), true);
    EXPECT_EQ (target->getPixel (31, 200), 0u);

    meter.mOpacityTarget = 1.0f;
    meter.update (kFrame);
    EXPECT_EQ (meter.mLayers[0].mHidden, 0);
}

TEST (KYRLevelMeter, SilenceAndBadBlocksPinTheMeterToTheScaleMinimum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : { 0.0f, nan, inf, -inf })
    {
        KYRLevelMeter meter (0, KYRLevelMeter::ColorPreset::standard);
        meter.setMapping ([] (float x) { return (x + 24.0f) / 48.0f; });
        settleAt (meter, dbToGain (-12.0f));
        meter.onMeterData (*constantPayload (2, 512, bad));
        EXPECT_EQ (meter.mTargetLevel, -100.0f) << bad;
        meter.update (kFrame);
        EXPECT_TRUE (std::isfinite (meter.mCurrentLevel));
        EXPECT_TRUE (std::isfinite (meter.mFraction));
        // one clean block brings it back within the attack time
        meter.onMeterData (*constantPayload (2, 512, dbToGain (-12.0f)));
        for (int i = 0; i < 6; ++i)
            meter.update (kFrame);
        EXPECT_NEAR (meter.mCurrentLevel, -12.0f, 0.01f) << bad;
        EXPECT_NEAR (meter.mFraction, 0.25f, 1e-3f) << bad;
    }
}

TEST (KYRLevelMeter, FractionOneQuarterEndsAtAQuarterOfTheTrack)
{
    // the input meter: track 0, 18, 63 x 225; an 8-unit bar centred on x 31.5
    KYRLevelMeter meter (0, KYRLevelMeter::ColorPreset::standard);
    meter.setMapping ([] (float x) { return (x + 24.0f) / 48.0f; });
    settleAt (meter, dbToGain (-12.0f));
    ASSERT_NEAR (meter.mFraction, 0.25f, 1e-4f);
    auto s = drawn (meter);
    const float expectedTop = 18.0f + 225.0f * 0.75f;
    EXPECT_NEAR (topOfColumn (*s, 31), expectedTop, 1.0f);
    EXPECT_NE (alphaAt (*s, 31, 242), 0);   // down to the track's bottom
    EXPECT_EQ (alphaAt (*s, 31, 244), 0);
    EXPECT_NE (alphaAt (*s, 28, 230), 0);   // 8 wide: 27.5 .. 35.5
    EXPECT_NE (alphaAt (*s, 34, 230), 0);
    EXPECT_EQ (alphaAt (*s, 26, 230), 0);
    EXPECT_EQ (alphaAt (*s, 36, 230), 0);
    // the normal appearance: black at half alpha
    EXPECT_EQ (s->getPixel (31, 230), 0x80000000u);

    // the output meter's fraction is its level normalised by its parameter (-24..24)
    KYRLevelMeter output (1, KYRLevelMeter::ColorPreset::standard);
    settleAt (output, dbToGain (-12.0f));
    EXPECT_NEAR (output.mFraction, 0.25f, 1e-4f);
}

TEST (KYRLevelMeter, RoundedEndsDrawNothingAtZeroAndTheWholeCapsuleAtOne)
{
    // opto track: 16, 0, 192 x 42; a 9-unit bar on y 16.5 .. 25.5, capsule x 11.5 .. 212.5
    for (const int inverted : { 0, 1 })
    {
        KYRLevelMeter meter (2, KYRLevelMeter::ColorPreset::standard);
        configureOpto (meter);
        meter.mInverted = inverted;

        meter.mFraction = inverted != 0 ? 1.0f : 0.0f;
        auto empty = drawn (meter);
        for (int y = 0; y < empty->height(); ++y)
            for (int x = 0; x < empty->width(); ++x)
                ASSERT_EQ (empty->getPixel (x, y), 0u) << x << ", " << y;

        meter.mFraction = inverted != 0 ? 0.0f : 1.0f;
        auto full = drawn (meter);
        for (const auto& [x, y] : { std::pair { 12, 20 }, { 211, 20 }, { 110, 17 }, { 110, 24 }, { 14, 17 }, { 209, 24 } })
            EXPECT_EQ (alphaAt (*full, x, y), alphaAt (*full, 110, 20)) << inverted << ": " << x << ", " << y;
        for (const auto& [x, y] : { std::pair { 10, 20 }, { 213, 20 }, { 110, 15 }, { 110, 26 }, { 12, 16 }, { 211, 25 } })
            EXPECT_EQ (alphaAt (*full, x, y), 0) << inverted << ": " << x << ", " << y;
    }
}

TEST (KYRLevelMeter, OptoMeterFillsFromTheRightAsTheGainFalls)
{
    KYRLevelMeter meter (2, KYRLevelMeter::ColorPreset::standard);
    configureOpto (meter);

    settleAt (meter, 1.0f);   // no gain reduction
    EXPECT_EQ (meter.mFraction, 1.0f);
    auto none = drawn (meter);
    EXPECT_EQ (alphaAt (*none, 210, 20), 0);
    EXPECT_EQ (alphaAt (*none, 110, 20), 0);

    // -10 dB: half of the 201-unit capsule from its right end, so the bar reaches 208 - 96 = 112
    settleAt (meter, dbToGain (-10.0f));
    auto half = drawn (meter);
    EXPECT_NE (alphaAt (*half, 211, 20), 0);
    EXPECT_NE (alphaAt (*half, 114, 20), 0);
    EXPECT_EQ (alphaAt (*half, 110, 20), 0);
    EXPECT_EQ (alphaAt (*half, 12, 20), 0);

    settleAt (meter, dbToGain (-30.0f));   // clamped at the scale's -20
    EXPECT_EQ (meter.mTargetLevel, -20.0f);
    auto full = drawn (meter);
    EXPECT_NE (alphaAt (*full, 12, 20), 0);
    EXPECT_NE (alphaAt (*full, 211, 20), 0);
}

TEST (KYRLevelMeter, ResetReturnsToTheRestingEnd)
{
    KYRLevelMeter meter (2, KYRLevelMeter::ColorPreset::standard);
    configureOpto (meter);
    settleAt (meter, dbToGain (-10.0f));
    meter.reset();
    EXPECT_EQ (meter.mTargetLevel, 0.0f);
    EXPECT_EQ (meter.mCurrentLevel, 0.0f);
    meter.mInverted = 0;
    meter.reset();
    EXPECT_EQ (meter.mCurrentLevel, -20.0f);
}
