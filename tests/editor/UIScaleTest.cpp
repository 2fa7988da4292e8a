/*
 * Checks the arithmetic that turns a host scale, a user percentage and the pane state into a
 * window size, and the choice of the zoom steps offered to the user. The width starts from 826
 * with the pane open or 466 with it closed, is cut to whole pixels and kept between a minimum and
 * an upper bound; the height follows from that width in the proportion of the base size. The
 * minimum depends on the plug-in wrapper and feeds both calculations. The last test joins them by
 * computing the window for each step that is offered.
 */
#include "editor/QMXUIScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
using namespace QMXUIScale;

// Worked out once before the tests run and used as the minimum in their tables; the first test
// pins both values, 453 here and 100 for the other.
const int aax = minimumWindowWidth (wrapperTypeAAX);
const int other = minimumWindowWidth (2);
} // namespace

TEST (UIScale, TheMinimumWidthIsRaisedOnlyUnderAAX)
{
    EXPECT_EQ (aax, 453);
    for (const int wrapper : { 0, 1, 2, 3, 4, 6, 7, 8 })
        EXPECT_EQ (minimumWindowWidth (wrapper), 100) << wrapper;
}

TEST (UIScale, WindowSizeFollowsHostScalePercentAndPane)
{
    struct Row
    {
        const char* what;
        float hostScale;
        int percent;
        bool paneOpen;
        int minimumWidth;
        int width;
        int height;
    };
    // Fractions are cut, and the height is taken from the final width. Closed at 80 percent under
    // AAX, 466 x 0.8 = 372.8 is below 453, so the width becomes 453 and the height 453 x 428 / 466
    // = 416.06, cut to 416.
    const Row rows[] {
        { "open 100", 1.0f, 100, true, other, 826, 428 },
        { "open 80", 1.0f, 80, true, other, 660, 341 },
        { "open 200", 1.0f, 200, true, other, 1652, 856 },
        { "closed 100", 1.0f, 100, false, other, 466, 428 },
        { "closed 80 AAX", 1.0f, 80, false, aax, 453, 416 },
        { "closed 80 other", 1.0f, 80, false, other, 372, 341 },
        { "open 80 AAX", 1.0f, 80, true, aax, 660, 341 },
        { "host 1.5 open 100", 1.5f, 100, true, other, 1239, 642 },
        { "host 1.25 closed 110", 1.25f, 110, false, other, 640, 587 },
        { "custom 110 open", 1.0f, 110, true, other, 908, 470 },
        { "smallest percent 50 closed", 1.0f, 50, false, other, 233, 214 },
        { "tiny scale gives the minimum", 1.0f, 10, false, other, 100, 91 },
        { "zero host scale gives the minimum", 0.0f, 100, true, aax, 453, 234 },
        { "negative host scale gives the minimum", -2.0f, 100, true, other, 100, 51 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const auto size = computeWindowSize (r.hostScale, static_cast<float> (r.percent) * 0.01f, r.paneOpen, r.minimumWidth);
        EXPECT_EQ (size.width, r.width);
        EXPECT_EQ (size.height, r.height);
        // The checks inside divide by the host scale, so the rows with a zero or negative one are
        // left out.
        if (r.hostScale > 0.0f)
        {
            // The content scale k = uiScale x host scale fills the window exactly.
            const float base = r.paneOpen ? 826.0f : 466.0f;
            // The returned scale is the one in effect, not the one asked for: the closed AAX row
            // asks for 0.8 and gets 453 / 466, about 0.972.
            EXPECT_FLOAT_EQ (size.uiScale, static_cast<float> (size.width) / base / r.hostScale);
            EXPECT_NEAR (size.uiScale * r.hostScale * base, static_cast<float> (size.width), 1e-3f);
        }
    }
}

TEST (UIScale, AbsurdHostScalesGiveABoundedWindowWithoutOverflow)
{
    // Even the smallest of these gives 826 x 4 x 1,000,000, which is more than an int holds, so
    // the width must be limited before it is converted.
    for (const float hostScale : { 1.0e6f, 3.0e38f, std::numeric_limits<float>::infinity() })
    {
        const auto size = computeWindowSize (hostScale, 4.0f, true, 100);
        EXPECT_EQ (size.width, 65536) << hostScale;
        EXPECT_GT (size.height, 0);
    }
    // Not-a-number ends at the minimum width, with the height in proportion, just as a zero scale
    // does.
    const auto nan = computeWindowSize (std::numeric_limits<float>::quiet_NaN(), 1.0f, false, 453);
    EXPECT_EQ (nan.width, 453);
    EXPECT_EQ (nan.height, 416);
}

TEST (UIScale, ZoomStepsOfferTheFittingStepsAroundTheClosest)
{
    struct Row
    {
        const char* what;
        int current;
        int minimumWidth;
        int baseWidth;
        bool canGrow;
        bool canShrink;
        // Percentages. At either end of the range they repeat the end step, and the two flags tell
        // whether a move is possible.
        float previous;
        float next;
    };
    // Steps whose window would be narrower than the minimum are dropped, then the neighbours of
    // the step closest to the current percentage are taken; a tie goes to the smaller step. For
    // 110 the closest is 100, giving 80 and 120. If no step fits, both are 100 and both flags are
    // false. The INT_MIN row would overflow if the distance were taken in int.
    const Row rows[] {
        { "AAX closed: no 80, 100 is the smallest", 100, aax, 466, true, false, 100, 120 },
        { "AAX closed at a stored 80", 80, aax, 466, true, false, 100, 120 },
        { "AAX open: 80 offered", 100, aax, 826, true, true, 80, 120 },
        { "AAX open at 80", 80, aax, 826, true, false, 80, 100 },
        { "other closed at 80", 80, other, 466, true, false, 80, 100 },
        { "custom 110 ties to 100", 110, other, 826, true, true, 80, 120 },
        { "custom 130 ties to 120", 130, other, 826, true, true, 100, 140 },
        { "custom 111 is closer to 120", 111, other, 826, true, true, 100, 140 },
        { "at 200", 200, other, 826, false, true, 140, 200 },
        { "at 140", 140, other, 466, true, true, 120, 200 },
        { "above every step", 400, other, 826, false, true, 140, 200 },
        { "below every step", 50, other, 826, true, false, 80, 100 },
        { "extreme current", INT_MIN, other, 826, true, false, 80, 100 },
        { "extreme current high", INT_MAX, other, 826, false, true, 140, 200 },
        { "exactly fitting 80 (0.8 x 500 = 400)", 100, 400, 500, true, true, 80, 120 },
        { "only 200 fits", 100, 1600, 826, true, false, 200, 200 },
        { "nothing fits", 110, 2000, 826, false, false, 100, 100 },
        { "nothing fits at 200", 200, 2000, 826, false, false, 100, 100 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const auto steps = findZoomSteps (r.current, r.minimumWidth, r.baseWidth);
        EXPECT_EQ (steps.canGrow, r.canGrow);
        EXPECT_EQ (steps.canShrink, r.canShrink);
        EXPECT_EQ (steps.previous, r.previous);
        EXPECT_EQ (steps.next, r.next);
    }
}

TEST (UIScale, EveryOfferedStepGivesAWindowAtLeastTheMinimumWide)
{
    for (const int minimumWidth : { aax, other })
        for (const bool paneOpen : { true, false })
        {
            const int base = paneOpen ? baseWidthPaneOpen : baseWidthPaneClosed;
            for (const int step : zoomSteps)
            {
                // Each step also serves as the current size, including 80 with the pane closed
                // under AAX, which is not itself on offer there.
                const auto steps = findZoomSteps (step, minimumWidth, base);
                for (const float offered : { steps.previous, steps.next })
                {
                    const auto size = computeWindowSize (1.0f, offered * 0.01f, paneOpen, minimumWidth);
                    // An offered step is never raised by the minimum: the window really takes that size.
                    EXPECT_EQ (size.width, static_cast<int> (std::floor (offered * 0.01f * static_cast<float> (base))))
                        << minimumWidth << " " << paneOpen << " " << step << " " << offered;
                }
            }
        }
}
