#include "MeterFixtures.h"
#include "definition/QMXParameterHelpers.h"
#include "visuals/meters/KYRLevelIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

using namespace meters_test;

namespace
{
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();

// The filter trim indicator (element 7, parameter 32, -18..18): mean, on the track's right edge.
std::unique_ptr<KYRLevelIndicator> trimIndicator()
{
    auto indicator = std::make_unique<KYRLevelIndicator> (7, audioFacts(), 0.0f);
    indicator->mEdge = 0;
    indicator->mVertical = true;
    indicator->mMode = 1;
    return indicator;
}

// Feeds the value for the given number of 0.125 s windows.
void feedWindows (KYRLevelIndicator& indicator, float value, int windows)
{
    for (int i = 0; i < windows; ++i)
        indicator.addValue (value, 0.125f);
}
} // namespace

TEST (KYRLevelIndicator, AnElementWithoutAParameterThrows)
{
    try
    {
        KYRLevelIndicator indicator (6, audioFacts(), 0.0f);
        FAIL() << "element 6 has no parameter";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "KYRChecked: value not valid");
    }
}

TEST (KYRLevelIndicator, ConstructionShowsTheInitialValueOnAMeterLayer)
{
    KYRLevelIndicator indicator (8, audioFacts(), 9.0f);
    EXPECT_EQ (indicator.mValue, 9.0f);
    EXPECT_FLOAT_EQ (indicator.mPosition, 0.75f);   // 9 on -18..18
    EXPECT_EQ (indicator.mTargetPosition, indicator.mPosition);
    EXPECT_EQ (indicator.mAccumulator, -std::numeric_limits<float>::max());
    ASSERT_EQ (indicator.mLayers.size(), 1u);
    EXPECT_EQ (indicator.mLayers[0].mMeterLayer, 1);
    // out of range initial values are clamped in position only
    KYRLevelIndicator high (8, audioFacts(), 100.0f);
    EXPECT_EQ (high.mPosition, 1.0f);
    EXPECT_EQ (high.mValue, 100.0f);
}

TEST (KYRLevelIndicator, TheFirstValueShowsAtTheEighthFrame)
{
    for (const int mode : { 0, 1, 2 })
    {
        KYRLevelIndicator indicator (8, audioFacts(), 0.0f);
        indicator.mMode = mode;   // set after construction, as the owner does
        for (int frame = 1; frame <= 8; ++frame)
        {
            // 800 samples at 48 kHz: one frame
            indicator.onMeterData (*arrayPayload (6.0f, 800.0f));
            EXPECT_EQ (indicator.mValue, frame < 8 ? 0.0f : 6.0f) << "mode " << mode << ", frame " << frame;
        }
        EXPECT_FLOAT_EQ (indicator.mTargetPosition, normaliseParameterValue (33, 6.0f));
        EXPECT_EQ (indicator.mHistory.size(), 1u);
    }
}

TEST (KYRLevelIndicator, MeanWeightsEachValueByItsDuration)
{
    auto trim = trimIndicator();
    KYRLevelIndicator& indicator = *trim;
    indicator.addValue (1.0f, 0.1f);
    EXPECT_EQ (indicator.addValue (6.0f, 0.025f), 2.0f);   // (4 x 1 + 1 x 6) / 5

    // the mean of the windows, rounded to the parameter's step
    indicator.addValue (3.05f, 0.125f);
    EXPECT_FLOAT_EQ (indicator.mValue, roundToParameterStep (32, (2.0f + 3.05f) / 2.0f));
}

TEST (KYRLevelIndicator, OnlyTheLastTwelveWindowsCount)
{
    struct Row
    {
        int mode;
        float odd, usual;
    };
    // the odd window is the maximum, nearest the mean's difference, or the minimum
    for (const Row& row : { Row { 0, 10.0f, 1.0f }, Row { 1, 13.0f, 1.0f }, Row { 2, -10.0f, 1.0f } })
    {
        KYRLevelIndicator indicator (8, audioFacts(), 0.0f);
        indicator.mMode = row.mode;
        feedWindows (indicator, row.odd, 1);
        feedWindows (indicator, row.usual, 11);
        EXPECT_NE (indicator.mValue, row.usual) << row.mode;
        if (row.mode == 1)
            EXPECT_FLOAT_EQ (indicator.mValue, 2.0f);   // (13 + 11) / 12
        else
            EXPECT_EQ (indicator.mValue, row.odd);
        feedWindows (indicator, row.usual, 1);
        EXPECT_EQ (indicator.mValue, row.usual) << row.mode;
        EXPECT_EQ (indicator.mHistory.size(), 12u);
    }
}

TEST (KYRLevelIndicator, InfinityHidesTheMarkerAndKeepsTheValue)
{
    KYRLevelIndicator indicator (8, audioFacts(), 0.0f);
    indicator.mMode = 2;
    feedWindows (indicator, -6.0f, 2);
    indicator.update (kFrame);
    ASSERT_GT (indicator.mOpacity, 0.9f);

    indicator.addValue (kInf, 0.1f);
    indicator.addValue (-kInf, 0.1f);
    EXPECT_EQ (indicator.mVisibleFactor, 0.0f);
    EXPECT_EQ (indicator.mValue, -6.0f);
    EXPECT_EQ (indicator.mElapsed, 0.0);
    EXPECT_EQ (indicator.mHistory.size(), 2u);
    indicator.update (kFrame);
    EXPECT_EQ (indicator.mOpacity, 0.0f);

    indicator.addValue (-3.0f, 0.05f);
    EXPECT_EQ (indicator.mVisibleFactor, 1.0f);
    indicator.update (kFrame);
    EXPECT_GT (indicator.mOpacity, 0.9f);   // before the first draw the opacity jumps to its base
}

TEST (KYRLevelIndicator, AZeroDurationValueCannotPoisonTheMean)
{
    auto trim = trimIndicator();
    KYRLevelIndicator& indicator = *trim;
    // a 0-sample block opens the window
    indicator.onMeterData (*arrayPayload (5.0f, 0.0f));
    indicator.addValue (4.0f, 0.125f);
    EXPECT_EQ (indicator.mValue, 4.0f);
    EXPECT_TRUE (std::isfinite (indicator.mTargetPosition));
    // and NaN values are dropped the same way
    indicator.addValue (std::numeric_limits<float>::quiet_NaN(), 0.05f);
    indicator.addValue (2.0f, 0.125f);
    EXPECT_EQ (indicator.mValue, 3.0f);
    indicator.update (kFrame);
    EXPECT_TRUE (std::isfinite (indicator.mPosition));
}

TEST (KYRLevelIndicator, UpdateSmoothsThePositionAndTheOpacity)
{
    KYRLevelIndicator indicator (8, audioFacts(), 0.0f);
    indicator.mRelease = 3000.0f;
    feedWindows (indicator, 18.0f, 1);
    ASSERT_EQ (indicator.mTargetPosition, 1.0f);
    indicator.update (3.0f);
    EXPECT_NEAR (indicator.mPosition, 1.0f - 0.5f * std::exp (-1.0f), 1e-5f);

    indicator.mDimmedMarker = true;
    indicator.update (kFrame);
    EXPECT_EQ (indicator.mOpacity, 0.25f);   // not drawn yet: straight to the base
    auto s = surfaceFor (360, 40);
    indicator.draw (s->getCanvas());
    EXPECT_TRUE (indicator.mDrawnOnce);
    indicator.mDimmedMarker = false;
    indicator.update (0.25f);
    EXPECT_NEAR (indicator.mOpacity, 1.0f - 0.75f * std::exp (-1.0f), 1e-5f);
    indicator.mShown = false;
    indicator.update (100.0f);
    EXPECT_NEAR (indicator.mOpacity, 0.0f, 1e-6f);

    indicator.reset();
    EXPECT_EQ (indicator.mValue, 0.0f);
    EXPECT_EQ (indicator.mPosition, 0.5f);
    EXPECT_EQ (indicator.mOpacity, 0.0f);
    EXPECT_EQ (indicator.mHistory.size(), 1u);   // the history stays
}

TEST (KYRLevelIndicator, EachEdgesTriangleCoversItsInsideOnly)
{
    struct Row
    {
        int element;
        int edge;
        bool vertical;
        float baseX, baseY;   // the middle of the triangle's base
        float dirX, dirY;     // from the base towards the tip
    };
    // position 0.25: element 7's track runs 42 .. 288 (y), element 8's 70 .. 340 (x)
    const float y = 42.0f + 0.75f * 246.0f, x = 70.0f + 0.25f * 270.0f;
    const Row rows[] = {
        { 7, 1, true, 0.0f, y, 1.0f, 0.0f },
        { 7, 0, true, 42.0f, y, -1.0f, 0.0f },
        { 8, 3, false, x, 0.0f, 0.0f, 1.0f },
        { 8, 2, false, x, 40.0f, 0.0f, -1.0f },
    };
    for (const Row& row : rows)
    {
        KYRLevelIndicator indicator (row.element, audioFacts(), 0.0f);
        indicator.mEdge = row.edge;
        indicator.mVertical = row.vertical;
        indicator.mPosition = 0.25f;
        indicator.mOpacity = 1.0f;
        const auto& b = indicator.mElement->bounds;
        auto s = surfaceFor (b.width, b.height);
        indicator.draw (s->getCanvas());

        const auto at = [&] (float along, float across) {
            // the pixel whose centre is nearest the point
            const float px = row.baseX + row.dirX * along + row.dirY * across;
            const float py = row.baseY + row.dirY * along + row.dirX * across;
            return s->getPixel (int (std::floor (px)), int (std::floor (py)));
        };
        const std::string where = "edge " + std::to_string (row.edge);
        EXPECT_EQ (at (4.0f, 0.5f), 0xFF808080u) << where;   // the fill, opaque grey
        EXPECT_EQ (at (7.0f, 0.5f), 0xFF808080u) << where;
        // beyond the tip (12) and beside the base's ends (8.49), only the soft outline reaches
        EXPECT_LT (at (14.5f, 0.5f) >> 24, 43u) << where;
        EXPECT_LT (at (1.0f, 11.0f) >> 24, 43u) << where;
        EXPECT_LT (at (1.0f, -11.0f) >> 24, 43u) << where;
        EXPECT_EQ (at (30.0f, 0.5f), 0u) << where;

        // below full opacity the marker is drawn through an alpha layer
        indicator.mOpacity = 0.5f;
        auto faded = surfaceFor (b.width, b.height);
        indicator.draw (faded->getCanvas());
        const float px = row.baseX + row.dirX * 4.0f, py = row.baseY + row.dirY * 4.0f;
        EXPECT_NEAR (double (faded->getPixel (int (px), int (py)) >> 24), 128.0, 1.0) << where;
    }

    // nearly transparent: nothing at all
    KYRLevelIndicator hidden (8, audioFacts(), 0.0f);
    hidden.mOpacity = 0.0005f;
    auto s = surfaceFor (360, 40);
    hidden.draw (s->getCanvas());
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 360; ++px)
            ASSERT_EQ (s->getPixel (px, py), 0u);
}
