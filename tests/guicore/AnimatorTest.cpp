/*
 * Drives animators frame by frame, with no clock or window, and compares progress, running and
 * finished with expected values. A set starts one animator by index and each advanceFrame call
 * then moves it one step, so the expected lists depend on the number of calls alone. Further tests
 * cover how a duration becomes a step and a decay factor, and the accuracy and limits of the
 * exponential series.
 */
#include "gui/core/QMXAnimator.h"
#include "gui/core/QMXMath.h"
#include "gui/core/QMXSkiaComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Frame
{
    float progress;
    bool running;
    bool finished;
};

struct AnimatorCase
{
    const char* name;
    bool skip;
    int repeatCount;
    int finishAfterFrame; // sets finishRequest after this frame; -1 never
    std::vector<Frame> frames;
};

// Builds the expected frames of repeats + 1 ramps of nine steps, plus one frame after the end. For
// ramp (2) that is 3 * 9 + 1 = 28 entries: the 9th and 18th hold 0, the 27th holds 1 with running
// still true, and the 28th shows it stopped.
std::vector<Frame> ramp (int repeats)
{
    std::vector<Frame> frames;
    for (int r = 0; r <= repeats; ++r)
    {
        for (int i = 1; i <= 9; ++i)
            frames.push_back ({ i / 9.0f, true, false });
        if (r < repeats)
            frames.back() = { 0.0f, true, false }; // reaching 1 starts the next ramp at once
    }
    // The frame that reaches 1 already reports finished but still counts as running; running drops
    // one call later.
    frames.back() = { 1.0f, true, true };
    frames.push_back ({ 1.0f, false, true });
    return frames;
}

TEST (Animator, FramesFromStart)
{
    const AnimatorCase cases[] = {
        { "skipped start: one frame at 1, then stops", true, 0, -1, { { 1.0f, true, true }, { 1.0f, false, true } } },
        { "nine frames then one more", false, 0, -1, ramp (0) },
        { "repeat count 2 runs three ramps", false, 2, -1, ramp (2) },
        { "finish request ends at the next frame", false, 0, 2,
          { { 1 / 9.0f, true, false }, { 2 / 9.0f, true, false }, { 1.0f, true, true }, { 1.0f, false, true } } },
        { "finish request stops repeating", false, 5, 0, { { 1.0f, true, true }, { 1.0f, false, true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QMXAnimatorSet set (2);
        auto& a = set[1];
        a.skipAnimation = c.skip ? 1 : 0;
        a.repeatCount = c.repeatCount;
        set.start (1);
        EXPECT_EQ (a.progress.load(), c.skip ? 1.0f : 0.0f);
        // A value of 0 means a request made before the first frame. The check inside the loop
        // cannot express it, because f + 1 starts at 1.
        if (c.finishAfterFrame == 0)
            a.finishRequest = 1;
        for (std::size_t f = 0; f < c.frames.size(); ++f)
        {
            SCOPED_TRACE (f);
            a.advanceFrame();
            EXPECT_NEAR (a.progress.load(), c.frames[f].progress, 1e-6f);
            EXPECT_EQ (a.running.load() != 0, c.frames[f].running);
            EXPECT_EQ (a.finished.load() != 0, c.frames[f].finished);
            // With finishAfterFrame = 2 the request is set once f = 1 is checked, so f = 2 is the
            // frame expected to jump to 1.
            if (static_cast<int> (f) + 1 == c.finishAfterFrame)
                a.finishRequest = 1;
        }
        // Both must be back at 0 after the run, also where a request cut a repeatCount of 5 short.
        EXPECT_EQ (a.finishRequest.load(), 0);
        EXPECT_EQ (a.repeatsDone, 0);
        EXPECT_EQ (set[0].running.load(), 0); // the other animator was not started
    }
}

TEST (Animator, DisabledAnimationJumpsToTheEnd)
{
    QMXAnimatorSet set (1);
    set[0].skipAnimation = 0;
    // The skip flag is cleared first, so the jump to 1 can only come from animationEnabled.
    set[0].animationEnabled = 0;
    QMXAnimatorSet::start (set, 0);
    EXPECT_EQ (set[0].progress.load(), 1.0f);
}

TEST (Animator, RampReachesExactlyOneOnTheNinthFrame)
{
    QMXAnimator a;
    a.skipAnimation = 0;
    std::vector<QMXAnimator> one (1);
    one[0].skipAnimation = 0;
    QMXAnimatorSet::start (one, 0);
    for (int i = 0; i < 8; ++i)
        one[0].advanceFrame();
    EXPECT_LT (one[0].progress.load(), 1.0f);
    one[0].advanceFrame();
    // Compared without a tolerance, since nine float steps of 1/9 need not add up to exactly 1 by
    // themselves.
    EXPECT_EQ (one[0].progress.load(), 1.0f);
}

TEST (Animator, DurationStepAndDecay)
{
    QMXAnimator a;
    EXPECT_EQ (a.durationMs.load(), 150.0f);
    // 150 ms are 9 frames at 60 per second, and the decay per frame is chosen so that 9 frames
    // together give exp (-5).
    EXPECT_FLOAT_EQ (a.step.load(), 1.0f / 9.0f);
    EXPECT_NEAR (a.decayPerFrame.load(), std::exp (-5.0 / 9.0), 1e-6);
    EXPECT_NEAR (a.decayPerFrame.load(), 0.574f, 1e-3f);

    // the same duration changes nothing, even when the derived values were disturbed
    a.step = 0.5f;
    a.setDurationMs (150.0f);
    EXPECT_EQ (a.step.load(), 0.5f);

    a.setDurationMs (300.0f);
    EXPECT_FLOAT_EQ (a.step.load(), 1.0f / 18.0f);
    EXPECT_NEAR (std::pow (a.decayPerFrame.load(), 18.0f), std::exp (-5.0f), 1e-5f);
}

TEST (Animator, OutOfRangeStartThrows)
{
    QMXAnimatorSet set (2);
    try
    {
        set.start (2);
        FAIL() << "no throw";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid vector subscript");
    }
    // Index 1 is the last valid one, and the failed start must leave it alone.
    EXPECT_EQ (set[1].running.load(), 0);
}

struct TestPainter : juce::QMXSkiaComponent::PainterBase
{
    TestPainter() : PainterBase (3) {}
    void paint (kyr::canvas::QMXCanvas*) override {}
};

TEST (Animator, PainterOwnsItsAnimators)
{
    TestPainter painter;
    ASSERT_EQ (painter.animators.size(), 3u);
    painter.animators.start (2);
    EXPECT_EQ (painter.animators[2].running.load(), 1);
}

TEST (ExpSeries, ValuesAndGuards)
{
    EXPECT_EQ (QMXMath::expSeries (0.0f), 1.0f);
    const float e5 = QMXMath::expSeries (-5.0f);
    EXPECT_NEAR (e5, 0.0067379f, 1e-7f);
    EXPECT_LE (std::fabs (e5 - static_cast<float> (std::exp (-5.0))), 4 * std::numeric_limits<float>::epsilon() * e5);
    for (float x : { -1.0f, -0.5f, 0.25f, 1.0f, 3.0f, 7.5f, 12.0f, 40.0f, -30.0f, -80.0f })
    {
        SCOPED_TRACE (x);
        const double expected = std::exp (static_cast<double> (x));
        EXPECT_NEAR (QMXMath::expSeries (x), expected, expected * 1e-5);
    }
    EXPECT_TRUE (std::isnan (QMXMath::expSeries (NAN)));
    EXPECT_EQ (QMXMath::expSeries (-1e30f), 0.0f);
    EXPECT_EQ (QMXMath::expSeries (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (QMXMath::expSeries (1e30f), std::numeric_limits<float>::infinity());
    EXPECT_EQ (QMXMath::expSeries (std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    // exp (100) is about 2.7e43, beyond the largest float of about 3.4e38.
    EXPECT_EQ (QMXMath::expSeries (100.0f), std::numeric_limits<float>::infinity());
}
} // namespace
