/*
 * Renders the frequency response background onto off-screen surfaces and checks the pixels' alpha
 * and colour. A typical test builds a background over the product's frequency range, may give it a
 * decibel range, and passes it to draw, which returns the surface to probe. The decibel range
 * starts at 0 and then no scale is painted, so tests of ticks and scale labels set it before
 * drawing. The animation tests also read mHighlightLevel, since an activation eases over later
 * frames once something has been painted but takes full effect at once when it comes first.
 */
#include "ResponseFixture.h"

#include "visuals/response/KYRFreqRespBackground.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace response::test;

namespace
{
constexpr int w = 318, h = 274;
constexpr int mid = 137;
} // namespace

TEST (KYRFreqRespBackground, FrequencyLabelsSitAtTheirLogPositions)
{
    KYRFreqRespBackground bg (6, productRange());
    auto s = draw (bg);
    const int expected[] { 39, 71, 95, 127, 151, 175, 199, 223, 255, 279 };
    // The positions run at 80 units a decade: 95, 175 and 255 are one decade apart, and 71 is 80 x
    // log10(2) = 24 left of 95. Neighbours are at least 24 apart, so the boxes of 10 units either
    // side do not overlap.
    for (const int x : expected)
        EXPECT_NEAR (inkCentreX (*s, x - 10, 0, x + 10, 12), static_cast<float> (x), 1.0f) << x;
}

TEST (KYRFreqRespBackground, LabelOutsideTheWidthIsSkipped)
{
    // a range that puts 20 Hz at x = -3: a drawn label would still reach into columns 0..2
    const float end = productRange().end;
    // Solves 318 x ln(20 / start) / ln(end / start) = -3 for start, which puts the start slightly
    // above 20 Hz.
    const float start = std::exp ((318.0f * std::log (20.0f) + 3.0f * std::log (end)) / 321.0f);
    KYRFreqRespBackground bg (6, { start, end });
    auto s = draw (bg);
    EXPECT_EQ (maxAlpha (*s, 0, 0, 3, 13), 0);
    EXPECT_GT (maxAlpha (*s, 20, 0, 40, 13), 0) << "the 50 label is drawn";
}

TEST (KYRFreqRespBackground, DecadeLinesLeaveAGapAtMidHeight)
{
    KYRFreqRespBackground bg (6, productRange());
    auto s = draw (bg);   // range 0: no decibel scale, so only the grid crosses mid-height
    for (const int x : { 95, 175, 255 })
    {
        // Inked rows at 130 to 133 and 141 to 144 bracket the blank ones around 137, so a line
        // that is missing altogether cannot pass as a gap.
        EXPECT_GT (maxAlpha (*s, x - 1, mid - 7, x, mid - 4), 0) << x;
        EXPECT_EQ (maxAlpha (*s, x - 1, mid - 1, x, mid + 1), 0) << x;
        EXPECT_GT (maxAlpha (*s, x - 1, mid + 4, x, mid + 7), 0) << x;
        EXPECT_EQ (maxAlpha (*s, x - 1, 13, x, 13), 0) << "the line starts below the labels";
    }
    // not for 50 or 250: those have labels only
    EXPECT_EQ (maxAlpha (*s, 70, 30, 72, h - 1), 0);
    EXPECT_EQ (maxAlpha (*s, w - 20, 20, w - 1, h - 1), 0) << "no scale while the range is 0";
}

// The step changes at 20 and at 15, and both limits belong to the larger step: 20 gives 6 but
// 19.99 gives 3, and 15 gives 3 but 14.99 gives 1.5.
TEST (KYRFreqRespBackground, ScaleStepFollowsTheRange)
{
    const struct
    {
        float range, step;
    } cases[] { { 33.0f, 6.0f }, { 20.0f, 6.0f }, { 19.99f, 3.0f }, { 16.5f, 3.0f }, { 15.0f, 3.0f }, { 14.99f, 1.5f }, { 8.25f, 1.5f } };
    for (const auto& c : cases)
        EXPECT_EQ (KYRFreqRespBackground::scaleStep (c.range), c.step) << c.range;
}

TEST (KYRFreqRespBackground, ScaleLabelsEverySecondStep)
{
    // Labelled levels are the even multiples of the step, the others the odd ones. A range of 16.5
    // has step 3, hence labels at 6 and 12 and bare ticks at 3, 9 and 15.
    const struct
    {
        float range;
        float majors[2];
        float minors[3];
    } cases[] { { 33.0f, { 12, 24 }, { 6, 18, 30 } }, { 16.5f, { 6, 12 }, { 3, 9, 15 } }, { 8.25f, { 3, 6 }, { 1.5f, 4.5f, 7.5f } } };
    for (const auto& c : cases)
    {
        KYRFreqRespBackground bg (6, productRange());
        bg.setDecibelRange (c.range);
        auto s = draw (bg);
        // Maps +range to y 0 and -range to y 274, then takes the row above the rounded position.
        // Level 12 in a range of 33 gives 274 - 45 x 274 / 66 = 87.2, so row 86.
        const auto yOf = [&] (float v) { return static_cast<int> (std::round ((v + c.range) * -h / (2 * c.range) + h)) - 1; };
        for (const float level : c.majors)
            for (const float v : { level, -level })
            {
                const int y = yOf (v);
                EXPECT_GT (maxAlpha (*s, w - 15, y - 3, w - 3, y + 3), 100) << c.range << " label " << v;
                EXPECT_GT (alphaAt (*s, 8, y), 0) << c.range << " long tick " << v;
            }
        for (const float level : c.minors)
            for (const float v : { level, -level })
            {
                const int y = yOf (v);
                // The box ends at column w - 7 to stay clear of the right tick, which is expected
                // at w - 2 even where there is no label.
                EXPECT_EQ (maxAlpha (*s, w - 15, y - 2, w - 7, y + 2), 0) << c.range << " no label " << v;
                EXPECT_GT (alphaAt (*s, w - 2, y), 0) << c.range << " right tick " << v;
                EXPECT_GT (alphaAt (*s, 3, y), 0) << c.range << " short tick " << v;
                EXPECT_EQ (alphaAt (*s, 8, y), 0) << c.range << " short tick " << v;
            }
    }
}

TEST (KYRFreqRespBackground, ZeroLineIsDashedInThrees)
{
    KYRFreqRespBackground bg (6, productRange());
    bg.setDecibelRange (16.5f);
    auto s = draw (bg);
    // y = 137 exactly: the 1-unit line covers half of rows 136 and 137
    for (int x = 0; x < 90; ++x)
    {
        const bool on = (x / 3) % 2 == 0;
        if (on)
            EXPECT_GT (alphaAt (*s, x, mid), 50) << x;
        else
            EXPECT_EQ (alphaAt (*s, x, mid), 0) << x;
    }
}

TEST (KYRFreqRespBackground, HighlightEasesOverThirtyFrames)
{
    KYRFreqRespBackground bg (6, productRange());
    bg.setDecibelRange (16.5f);
    auto s = surfaceFor (bg);
    const auto frame = [&] {
        bg.update (1.0f / 60.0f);
        bg.paintLayers (s->getCanvas(), false);
    };
    // One frame has to be painted before the activation, otherwise the level would jump straight
    // to 1 and there would be no easing to measure.
    frame();
    EXPECT_FALSE (bg.needsRender (false)) << "nothing animates before an activation";

    bg.setActive (true);
    for (int k = 1; k <= 30; ++k)
    {
        frame();
        // The distance to the target shrinks by exp(-1/6) a frame. Frame 30 reaches 1 - exp(-5) =
        // 0.9933, and the frame after it lands on exactly 1.
        EXPECT_NEAR (bg.mHighlightLevel, 1.0f - std::exp (-k / 6.0f), 1e-4f) << k;
    }
    frame();
    EXPECT_EQ (bg.mHighlightLevel, 1.0f);
    bg.update (1.0f / 60.0f);
    EXPECT_FALSE (bg.needsRender (false)) << "the animation has ended";

    // a repeat before the end eases on from where the level is
    bg.setActive (false);
    for (int k = 0; k < 10; ++k)
        frame();
    const float level = bg.mHighlightLevel;
    EXPECT_NEAR (level, std::exp (-10.0f / 6.0f), 1e-4f);
    bg.setActive (true);
    frame();
    // Ten frames of fading leave 0.189, so the first frame back gives 1 - 0.811 x 0.846 = 0.313.
    // Restarting from 0 would give 0.154 instead.
    EXPECT_NEAR (bg.mHighlightLevel, 1.0f + (level - 1.0f) * std::exp (-1.0f / 6.0f), 1e-4f);
}

TEST (KYRFreqRespBackground, ActivationBeforeTheFirstPaintJumps)
{
    KYRFreqRespBackground bg (6, productRange());
    bg.setActive (true);
    draw (bg);
    EXPECT_EQ (bg.mHighlightLevel, 1.0f);
}

TEST (KYRFreqRespBackground, HighlightColoursTheScaleLabels)
{
    KYRFreqRespBackground bg (6, productRange());
    bg.setDecibelRange (16.5f);
    const int y = static_cast<int> (std::round (137.0f - 137.0f * 6.0f / 16.5f));
    // Measures tint as red minus blue over the area of the +6 label, which is centred on row 87.
    // Grey has equal channels and scores about 0, and the start value of 0 hides any bluish pixel.
    const auto reddest = [&] (const kyr::canvas::QMXSurface& s) {
        int best = 0;
        for (int x = w - 15; x < w - 3; ++x)
            for (int yy = y - 5; yy <= y + 5; ++yy)
            {
                const auto p = s.getPixel (x, yy);
                best = std::max (best, static_cast<int> ((p >> 16) & 0xff) - static_cast<int> (p & 0xff));
            }
        return best;
    };
    // This draw comes before the activation, so the highlight eases in and needs the thirty draws
    // below before the lit label is measured.
    const int grey = reddest (*draw (bg));
    bg.setActive (true);
    for (int k = 0; k < 30; ++k)
        draw (bg);
    const int lit = reddest (*draw (bg));
    EXPECT_LE (grey, 2);
    EXPECT_GT (lit, 20);
}

TEST (KYRFreqRespBackground, DrawLabelCentresTheInk)
{
    for (const int alignment : { 1 })
    {
        auto s = kyr::canvas::QMXSurface::make (40, 20);
        KYRFreqRespBackground::drawLabel (s->getCanvas(), { 0.0f, 0.0f, 40.0f, 20.0f }, "K", 12.0f, 0xff000000u, alignment);
        // The box starts inside out, so a surface without ink leaves right below left and the
        // assertion stops the test before a centre is computed.
        int left = 40, right = -1, top = 20, bottom = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                if (alphaAt (*s, x, y) > 127)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        ASSERT_GE (right, left);
        // The indexes are inclusive, so the right edge of the ink is right + 1: columns 16 to 23
        // have their centre at (16 + 23 + 1) / 2 = 20.
        EXPECT_NEAR ((left + right + 1) * 0.5f, 20.0f, 0.5f);
        EXPECT_NEAR ((top + bottom + 1) * 0.5f, 10.0f, 0.5f);
    }
}

// Alignment 0 puts the text at the left edge and 2 at the right. Both labels share one box, so
// blank middle columns show that neither spreads beyond its own side.
TEST (KYRFreqRespBackground, DrawLabelAlignsLeftAndRight)
{
    auto s = kyr::canvas::QMXSurface::make (60, 20);
    KYRFreqRespBackground::drawLabel (s->getCanvas(), { 0.0f, 0.0f, 60.0f, 20.0f }, "10K", 12.0f, 0xff000000u, 0);
    KYRFreqRespBackground::drawLabel (s->getCanvas(), { 0.0f, 0.0f, 60.0f, 20.0f }, "10K", 12.0f, 0xff000000u, 2);
    EXPECT_GT (maxAlpha (*s, 0, 0, 4, 19), 0);
    EXPECT_GT (maxAlpha (*s, 55, 0, 59, 19), 0);
    EXPECT_EQ (maxAlpha (*s, 27, 0, 33, 19), 0);
}
