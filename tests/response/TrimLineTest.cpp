#include "ResponseFixture.h"

#include "visuals/response/KYR6102FilterTrimLine.h"

#include <gtest/gtest.h>

using namespace response::test;

namespace
{
// element 5: 360 x 274; the trim control's drawing area is 42 x 246
constexpr int w = 360, h = 274;
} // namespace

TEST (KYR6102FilterTrimLine, ZeroDrawsOnlyWhileFocused)
{
    KYR6102FilterTrimLine line (5, 32);
    line.setDecibelRange (16.5f);
    EXPECT_EQ (maxAlpha (*draw (line), 0, 0, w - 1, h - 1), 0);

    line.setFocusedId (32);
    auto s = draw (line);
    EXPECT_GT (maxAlpha (*s, 100, 136, 100, 137), 0) << "mid-height";
    EXPECT_EQ (maxAlpha (*s, 0, 0, 300, 134), 0);
    EXPECT_EQ (maxAlpha (*s, 0, 140, 300, h - 1), 0);
}

TEST (KYR6102FilterTrimLine, LevelAndElbowOnTheDisplayAxis)
{
    KYR6102FilterTrimLine line (5, 32);
    line.setDecibelRange (16.5f);
    line.setValue (6.0f, false);
    auto s = draw (line);
    // 6/16.5 of the half-height above the middle
    const float y = 137.0f - 137.0f * 6.0f / 16.5f;
    EXPECT_GT (maxAlpha (*s, 150, static_cast<int> (y) - 1, 150, static_cast<int> (y)), 0);
    EXPECT_EQ (maxAlpha (*s, 150, 120, 150, 160), 0);
    // the elbow at x2 = w - 0.78 W = 327.24 runs down to the control's level (n = 2/3 of the 246 rows)
    const float x2 = w - 0.78f * 42.0f;
    const float yc = (h - 246.0f) * 0.5f + (1.0f - normaliseParameterValue (32, 6.0f)) * 246.0f;
    EXPECT_GT (alphaAt (*s, static_cast<int> (x2), static_cast<int> ((y + yc) * 0.5f)), 0);
    EXPECT_EQ (alphaAt (*s, static_cast<int> (x2) - 3, static_cast<int> ((y + yc) * 0.5f)), 0);
    EXPECT_EQ (maxAlpha (*s, static_cast<int> (x2) + 2, static_cast<int> (y) - 1, w - 1, static_cast<int> (y)), 0)
        << "the level line stops at the elbow";
    // then across to the control's centre line x1 = w - 21
    EXPECT_GT (maxAlpha (*s, w - 24, static_cast<int> (yc) - 1, w - 24, static_cast<int> (yc) + 1), 0);
    EXPECT_EQ (maxAlpha (*s, w - 18, static_cast<int> (yc) - 1, w - 1, static_cast<int> (yc) + 1), 0);
}

TEST (KYR6102FilterTrimLine, RepaintsOnlyWhenAskedOrChanged)
{
    KYR6102FilterTrimLine line (5, 32);
    line.setDecibelRange (16.5f);
    draw (line);
    EXPECT_FALSE (line.needsRender (true));

    line.setDecibelRange (16.5f);
    line.setValue (0.0f, false);
    EXPECT_FALSE (line.needsRender (true)) << "equal values mark nothing";

    // a focus change is forced through: the unchanged value draws now
    line.setFocusedId (32);
    line.setValue (0.0f, true);
    EXPECT_TRUE (line.needsRender (true));
    auto s = surfaceFor (line);
    line.paintLayers (s->getCanvas(), true);
    EXPECT_GT (maxAlpha (*s, 100, 136, 100, 137), 0);

    line.setDecibelRange (8.25f);
    EXPECT_TRUE (line.needsRender (true));
}
