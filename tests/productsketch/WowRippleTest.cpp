#include "tests/productsketch/PaintSupport.h"
#include "visuals/product/KYR6102TapeWowSketch.h"
#include "visuals/product/KYR6102TubeRippleSketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

using productsketch::test::alphaAt;
using productsketch::test::paint;

namespace
{
constexpr float dt = 1.0f / 60.0f;

void feed (KYR6102TapeWowSketch& wow, const std::vector<float>& values)
{
    SharedMeterTypes::DataArray<float> message (static_cast<unsigned> (std::max<std::size_t> (values.size(), 1)));
    message.assign (values.data(), static_cast<unsigned> (values.size()));
    wow.onMeterData (message);
}

std::vector<float> ramp (int from, int count)
{
    std::vector<float> v (static_cast<std::size_t> (count));
    std::iota (v.begin(), v.end(), static_cast<float> (from));
    return v;
}
} // namespace

TEST (KYRRealtimeCircBufferContiguous, OldestFirstAndNewestContiguousAcrossTheWrap)
{
    KYRRealtimeCircBufferContiguous<float> ring (8);
    const auto first = ramp (0, 6);
    ring.write (first.data(), 6);
    ring.push (6.0f);
    const auto second = ramp (7, 4);   // wraps: 7, 8, 9, 10 with 8.. over the oldest
    ring.write (second.data(), 4);

    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (*ring.at (i), static_cast<float> (3 + i)) << "at " << i;
    const float* newest = ring.newest (5);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ (newest[i], static_cast<float> (6 + i)) << "newest " << i;

    // more than fits keeps the newest
    const auto many = ramp (100, 20);
    ring.write (many.data(), 20);
    EXPECT_EQ (*ring.at (0), 112.0f);
    EXPECT_EQ (ring.newest (1)[0], 119.0f);

    ring.clear();
    EXPECT_EQ (*ring.at (0), 0.0f);
    EXPECT_EQ (ring.newest (8)[7], 0.0f);
}

TEST (KYR6102TapeWowSketch, ConstructionFollowsTheElement)
{
    KYR6102TapeWowSketch wow;
    EXPECT_EQ (wow.mId, 13);
    EXPECT_EQ (wow.mNumPoints, 181u);   // 180 units wide
    EXPECT_FLOAT_EQ (wow.mX.data[180], 180.0f);
    EXPECT_FLOAT_EQ (wow.mX.data[90], 90.0f);
    EXPECT_EQ (wow.mRing.capacity(), 720u);
    EXPECT_FLOAT_EQ (wow.mPeak, 0.5f);
    EXPECT_FLOAT_EQ (wow.mScale, std::sqrt (0.5f));
    ASSERT_EQ (wow.mLayers.size(), 1u);
}

TEST (KYR6102TapeWowSketch, DownwardCrossingsAndPeakClamps)
{
    struct Crossing
    {
        std::vector<float> values;
        int sinceCrossing;
    };
    // from a last value of 0: 0.5 then a drop below zero restarts the count at 0 (or 1 when the drop
    // overshoots the value before it); a fall from 0 is no crossing
    for (const Crossing& row : { Crossing { { 0.5f, -0.2f }, 0 }, Crossing { { 0.5f, -0.7f }, 1 },
                                 Crossing { { 0.5f, 0.0f, 0.3f }, 1 }, Crossing { { 0.0f, -0.1f }, 2 },
                                 Crossing { { 0.5f, 0.4f }, 2 } })
    {
        KYR6102TapeWowSketch wow;
        feed (wow, row.values);
        EXPECT_EQ (wow.mSinceCrossing, row.sinceCrossing) << row.values.size() << " values, last " << row.values.back();
        EXPECT_EQ (wow.mSinceTrigger, static_cast<int> (row.values.size()));
    }

    struct Peak
    {
        float value;
        float peak;
    };
    for (const Peak& row : { Peak { 0.001f, 0.01f }, Peak { 5.0f, 2.0f }, Peak { -0.3f, 0.3f }, Peak { 1.5f, 1.5f } })
    {
        KYR6102TapeWowSketch wow;
        feed (wow, std::vector<float> (240, row.value));
        EXPECT_FLOAT_EQ (wow.mPeak, row.peak) << row.value;
    }

    // only the newest 240 count
    KYR6102TapeWowSketch wow;
    feed (wow, std::vector<float> (10, 1.8f));
    feed (wow, std::vector<float> (240, 0.25f));
    EXPECT_FLOAT_EQ (wow.mPeak, 0.25f);
}

TEST (KYR6102TapeWowSketch, ConstantValueReTriggersEvery492AndFillsTheView)
{
    KYR6102TapeWowSketch wow;
    int retriggers = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        feed (wow, std::vector<float> (8, 0.5f));
        const int before = wow.mSinceTrigger;
        wow.update (dt);
        if (before >= 492)
        {
            ++retriggers;
            // no crossing: the sweep restarts where the last one did, all values back
            EXPECT_EQ (wow.mSinceTrigger, wow.mSinceCrossing);
        }
    }
    EXPECT_GT (retriggers, 0);
    EXPECT_EQ (wow.mTraceLength, wow.mNumPoints);
    for (std::uint32_t i = 0; i < wow.mNumPoints; ++i)
        ASSERT_FLOAT_EQ (wow.mValues.data[i], 0.5f) << i;
    EXPECT_EQ (wow.mLayers[0].mDirty, 1u);
}

TEST (KYR6102TapeWowSketch, SineSweepStartsAtTheDownwardCrossing)
{
    KYR6102TapeWowSketch wow;
    const int period = 100;
    int n = 0;
    auto next = [&] {
        std::vector<float> v (8);
        for (auto& x : v)
            x = 0.8f * std::sin (2.0f * std::numbers::pi_v<float> * static_cast<float> (n++) / period);
        return v;
    };
    int checked = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        feed (wow, next());
        const bool triggered = wow.mSinceTrigger >= 492;
        wow.update (dt);
        if (! triggered)
            continue;
        // one frame later the sweep's first point is the first non-positive value after the crossing
        feed (wow, next());
        wow.update (dt);
        // the crossing's sample nearest zero: within half a step of it
        EXPECT_LE (std::fabs (wow.mValues.data[0]), 0.4f * std::sin (2.0f * std::numbers::pi_v<float> / period) + 1e-4f);
        EXPECT_LT (wow.mValues.data[1], wow.mValues.data[0]);
        ++checked;
    }
    EXPECT_GT (checked, 2);
    // the scale eases towards sqrt(peak), quantised to half a unit of height
    EXPECT_NEAR (wow.mScale, std::sqrt (0.8f), 0.05f);
}

TEST (KYR6102TapeWowSketch, ShortSweepFillsOnlyTheLeftAndKeepsTheRest)
{
    KYR6102TapeWowSketch wow;
    for (std::uint32_t i = 0; i < wow.mNumPoints; ++i)
        wow.mValues.data[i] = 7.0f;   // stands for the previous sweep
    feed (wow, std::vector<float> (100, 0.25f));
    wow.update (dt);
    // d = 100 - (100 - 4) + 1 = 5 values since the trigger
    EXPECT_EQ (wow.mTraceLength, static_cast<std::uint32_t> (std::round (5.0 / 492.0 * 181.0)));
    for (int frame = 0; frame < 24; ++frame)
    {
        feed (wow, std::vector<float> (4, 0.25f));
        wow.update (dt);
    }
    // 196 values since the trigger, hold-back 0: 196 / 492 of the view
    EXPECT_EQ (wow.mTraceLength, static_cast<std::uint32_t> (std::round (197.0 / 492.0 * 181.0)));
    EXPECT_LT (wow.mTraceLength, wow.mNumPoints);
    EXPECT_FLOAT_EQ (wow.mValues.data[wow.mTraceLength - 1], 0.25f);
    EXPECT_FLOAT_EQ (wow.mValues.data[wow.mTraceLength], 7.0f);
    EXPECT_FLOAT_EQ (wow.mValues.data[wow.mNumPoints - 1], 7.0f);
}

TEST (KYR6102TapeWowSketch, ShortMessagesNeverWrapTheHoldBack)
{
    // messages of 2 values: the hold-back must stop at 0 rather than wrap below 4
    KYR6102TapeWowSketch wow;
    for (int frame = 0; frame < 100; ++frame)
    {
        feed (wow, { 0.3f, 0.3f });
        wow.update (dt);
        ASSERT_EQ (wow.mHoldBack, 0) << frame;
    }
    // 200 values since the trigger: the trace covers 201 / 492 of the view
    EXPECT_EQ (wow.mTraceLength, static_cast<std::uint32_t> (std::round (201.0 / 492.0 * 181.0)));
}

TEST (KYR6102TapeWowSketch, AnUnchangedTraceIsNotPaintedAgain)
{
    KYR6102TapeWowSketch wow;
    wow.mScale = std::sqrt (0.5f);
    for (int frame = 0; frame < 20; ++frame)
    {
        feed (wow, std::vector<float> (60, 0.5f));
        wow.update (dt);
    }
    // no more audio: once the hold-back has run out, every frame shows the same trace
    for (int frame = 0; frame < 20; ++frame)
        wow.update (dt);
    paint (wow);
    ASSERT_EQ (wow.mLayers[0].mDirty, 0u);
    for (int frame = 0; frame < 5; ++frame)
    {
        wow.update (dt);
        EXPECT_EQ (wow.mLayers[0].mDirty, 0u) << frame;
    }
    // a new amplitude scale moves the points, the trace length stays
    const auto length = wow.mTraceLength;
    wow.mScale = 0.3f;
    wow.update (dt);
    EXPECT_EQ (wow.mTraceLength, length);
    EXPECT_EQ (wow.mLayers[0].mDirty, 1u);
    paint (wow);
    // new audio with a downward crossing starts a sweep (from the frame after it): the trace moves again
    feed (wow, std::vector<float> (60, -0.5f));
    wow.update (dt);
    wow.update (dt);
    EXPECT_EQ (wow.mLayers[0].mDirty, 1u);
}

TEST (KYR6102TapeWowSketch, LongMessageKeepsItsNewest720)
{
    KYR6102TapeWowSketch wow;
    feed (wow, ramp (0, 1000));
    EXPECT_EQ (*wow.mRing.at (0), 280.0f);
    EXPECT_EQ (wow.mRing.newest (1)[0], 999.0f);
    EXPECT_EQ (wow.mHoldBack, 720);
    EXPECT_EQ (wow.mSinceTrigger, 720);
    EXPECT_FLOAT_EQ (wow.mPeak, 2.0f);

    wow.reset();
    EXPECT_EQ (*wow.mRing.at (0), 0.0f);
    EXPECT_EQ (wow.mRing.newest (1)[0], 0.0f);
}

TEST (KYR6102TapeWowSketch, CentreLineIsDashedFourOnTwoOff)
{
    for (const bool dark : { false, true })
    {
        KYR6102TapeWowSketch wow;
        wow.mDarkMode = dark ? 1 : 0;
        // a trace far above the view keeps the centre row to the dashes
        for (std::uint32_t i = 0; i < wow.mNumPoints; ++i)
            wow.mValues.data[i] = 10.0f;
        wow.update (dt);
        const auto surface = paint (wow);
        const int row = 120;   // the line at 121 covers rows 120 and 121 by half
        for (int x = 0; x < 60; ++x)
        {
            const bool on = x % 6 < 4;
            if (on)
                ASSERT_GT (alphaAt (*surface, x, row), 15) << "x " << x << (dark ? " dark" : "");
            else
                ASSERT_EQ (alphaAt (*surface, x, row), 0) << "x " << x << (dark ? " dark" : "");
        }
        const std::uint32_t pixel = surface->getPixel (1, row);
        const std::uint32_t red = (pixel >> 16) & 0xFF;
        EXPECT_EQ (red > 0, dark) << std::hex << pixel;
        EXPECT_EQ (alphaAt (*surface, 1, 60), 0);
    }
}

TEST (KYR6102TapeWowSketch, TraceIsDrawnAtItsValuesAndFadesPastTheHead)
{
    KYR6102TapeWowSketch wow;
    wow.mScale = std::sqrt (0.5f);
    // a quarter of a sweep at +0.35, the rest of the view at the centre from the previous sweep
    feed (wow, std::vector<float> (2, 0.0f));
    wow.update (dt);
    for (int frame = 0; frame < 30; ++frame)
    {
        feed (wow, std::vector<float> (4, 0.35f));
        wow.update (dt);
    }
    ASSERT_GT (wow.mTraceLength, 40u);
    ASSERT_LT (wow.mTraceLength, 70u);
    const auto surface = paint (wow);
    const float h = wow.mElement->bounds.height;
    const float s = std::round (wow.mScale / (0.5f / h)) * (0.5f / h);
    const int traceRow = static_cast<int> (h - (0.35f + s) / (2.0f * s) * h);
    const int x = 20;
    EXPECT_GT (alphaAt (*surface, x, traceRow), 200) << traceRow;
    // the gradient stops hard at the head (x 44): the previous sweep behind it starts faded (alpha 64)
    // and comes back towards the colour at the right edge
    const int y0 = static_cast<int> (h * 0.5f) - 1;
    EXPECT_LT (alphaAt (*surface, 150, y0 - 3), 10);
    auto oldAlpha = [&] (int x) { return std::max (alphaAt (*surface, x, y0), alphaAt (*surface, x, y0 + 1)); };
    EXPECT_GT (oldAlpha (50), 40);
    EXPECT_LT (oldAlpha (50), 110);
    EXPECT_GT (oldAlpha (175), 150);
}

TEST (KYR6102TubeRippleSketch, CornerFrequencyFromAmountAndFilter)
{
    struct Row
    {
        float amount;
        bool secondOrder;
        float corner;
        float depth;
    };
    for (const Row& row : { Row { 0.5f, false, 223.645f, 1.0f }, Row { 0.5f, true, 163.82f, 1.0f },
                            Row { 0.0f, false, 0.75f, 0.0f }, Row { 0.0f, true, 0.75f, 0.0f },
                            Row { 0.002f, false, 0.75f, 0.647f } })
    {
        KYR6102TubeRippleSketch ripple;
        ripple.setRipple (row.amount, row.secondOrder);
        EXPECT_NEAR (ripple.mCorner, row.corner, 0.02f) << row.amount << " " << row.secondOrder;
        EXPECT_NEAR (ripple.mDepth, row.depth, 0.001f) << row.amount << " " << row.secondOrder;
        EXPECT_EQ (ripple.mSecondOrder, row.secondOrder);
    }
}

TEST (KYR6102TubeRippleSketch, AmountZeroIsFlatButTheRawWaveStaysDrawn)
{
    for (const bool secondOrder : { false, true })
    {
        KYR6102TubeRippleSketch ripple;
        EXPECT_EQ (ripple.mNumPoints, 241u);
        ripple.setRipple (0.0f, secondOrder);
        const float h = ripple.mElement->bounds.height;
        const float flat = h * (1.0f - 1.0f / 1.414f);
        for (std::uint32_t i = 0; i < ripple.mNumPoints; ++i)
            ASSERT_NEAR (ripple.mSmoothed.data[i], flat, 1e-4f) << i << (secondOrder ? " second order" : "");
        // the raw wave touches the bottom at the zero crossings and peaks at 1.344 of 1.414
        EXPECT_FLOAT_EQ (ripple.mRaw.data[0], h);
        EXPECT_NEAR (ripple.mRaw.data[30], h * (1.0f - 1.3441514f / 1.414f), 1e-3f);

        const auto surface = paint (ripple);
        const int flatRow = static_cast<int> (flat);
        EXPECT_GT (alphaAt (*surface, 30, flatRow), 200);
        // inside the wave (below its crest at x 15) is the faint fill
        EXPECT_NEAR (alphaAt (*surface, 15, 50), 26, 2);
        EXPECT_EQ (alphaAt (*surface, 1, 5), 0);
    }
}

TEST (KYR6102TubeRippleSketch, FilteredRippleIsSmootherWithTheSecondPole)
{
    KYR6102TubeRippleSketch one, two;
    one.setRipple (0.5f, false);
    two.setRipple (0.5f, true);
    // the ripple's swing over the second period (settled), as a part of the raw wave's swing
    auto swing = [] (const KYRArray<float>& wave) {
        float lo = 1e9f, hi = -1e9f;
        for (std::uint32_t i = wave.count / 2; i < wave.count; ++i)
        {
            lo = std::min (lo, wave.data[i]);
            hi = std::max (hi, wave.data[i]);
        }
        return hi - lo;
    };
    const float raw = swing (one.mRaw);
    // one pole at 223.6 Hz leaves about 0.72 of the 120 Hz ripple; two poles at 163.8 Hz about half
    // (a single pole at 163.8 Hz would leave about 0.64)
    EXPECT_NEAR (swing (one.mSmoothed) / raw, 0.72f, 0.03f);
    EXPECT_NEAR (swing (two.mSmoothed) / raw, 0.49f, 0.03f);
    EXPECT_EQ (one.mLayers[0].mDirty, 1u);
    EXPECT_EQ (one.mLayers[0].mMeterLayer, 0u);
}
