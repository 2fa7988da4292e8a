// Random paths, effects and drawing calls made of hostile numbers: every call must return a valid
// (maybe empty) result quickly and leave memory clean (this program also runs under ASan/UBSan).

#include "CanvasTestSupport.h"
#include "platform/canvas/QMXPathMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

namespace
{
// Generates the random input for the fuzz test. Values are mixed on purpose: if everything were
// invalid, the factories would reject it all and the drawing code would hardly run, so each
// generator also yields plenty of ordinary numbers.
class HostileNumbers
{
public:
    // A seed replays the same run only with the same compiler and standard library, because the
    // distributions and the order in which call arguments are evaluated are left to the
    // implementation.
    explicit HostileNumbers (std::uint32_t seed) : mRandom (seed) {}

    float number()
    {
        static constexpr float special[] = { std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(),
                                             1e30f,
                                             -1e30f,
                                             std::numeric_limits<float>::max(),
                                             std::numeric_limits<float>::denorm_min(),
                                             0.0f,
                                             -1.0f,
                                             1e-30f };
        // One call in four returns a special value, which may be NaN or infinite; coordinate() in
        // contrast returns finite values only.
        if (pick (4) == 0)
            return special[pick (std::size (special))];
        return std::uniform_real_distribution<float> (-20.0f, 90.0f) (mRandom);
    }

    float coordinate (bool huge)
    {
        static constexpr float enormous[] = { 1e30f, -1e30f, std::numeric_limits<float>::max(),
                                              -std::numeric_limits<float>::max(), 1e9f, -3e12f };
        if (huge && pick (3) == 0)
            return enormous[pick (std::size (enormous))];
        return std::uniform_real_distribution<float> (-10.0f, 80.0f) (mRandom);
    }

    // Returns 0 to count - 1. The count must be at least 1, since 0 - 1 would wrap to the largest
    // size_t.
    std::size_t pick (std::size_t count) { return std::uniform_int_distribution<std::size_t> (0, count - 1) (mRandom); }

    // how many points and weights the verbs want; the caller sometimes gets it wrong on purpose
    void countFor (const std::vector<std::uint8_t>& verbs, std::size_t& points, std::size_t& weights)
    {
        // Indexed by the verb byte, so verbs must stay within 0 to 9, which the pick (10) calls in
        // path() ensure. Verb 3 is the one that also takes a weight.
        static constexpr std::size_t perVerb[] = { 1, 1, 2, 2, 3, 0, 1, 1, 1, 1 };
        points = weights = 0;
        for (const auto v : verbs)
        {
            points += perVerb[v];
            weights += v == 3 ? 1 : 0;
        }
        // pick (3) - 1 means -1, 0 or 1. The -1 is a wrapped size_t, and the addition wraps back,
        // so 7 points become 6.
        if (pick (5) == 0)
            points += pick (3) - 1;
        if (pick (8) == 0)
            weights = pick (3);
    }

    QMXPath path()
    {
        std::vector<std::uint8_t> verbs { 0 };
        // One path in twenty is very long, to put load on the time limit; the others have up to 30
        // verbs.
        const std::size_t count = pick (20) == 0 ? 20000 : pick (30);
        for (std::size_t i = 0; i < count; ++i)
            verbs.push_back (static_cast<std::uint8_t> (pick (40) == 0 ? pick (10) : pick (6)));
        if (pick (10) == 0)
            verbs.front() = static_cast<std::uint8_t> (pick (10));
        // The counts are taken only now because the first verb may just have been replaced.
        std::size_t pointCount = 0, weightCount = 0;
        countFor (verbs, pointCount, weightCount);
        // ordinary coordinates mostly, so that many paths survive and get drawn; some with enormous but
        // finite ones, which pass the checks
        const auto mode = pick (4);
        // Mode 0 draws from number() and can contain NaN, mode 1 mixes in enormous finite values,
        // and modes 2 and 3, half of all paths, are ordinary.
        const bool hostile = mode == 0;
        std::vector<QMXPoint> points (pointCount);
        for (auto& p : points)
            p = hostile ? QMXPoint { number(), number() } : QMXPoint { coordinate (mode == 1), coordinate (mode == 1) };
        std::vector<float> weights (weightCount);
        for (auto& w : weights)
            w = hostile ? number() : 0.5f;
        return QMXPath::fromVerbs (verbs, points, weights, pick (2) == 0 ? QMXFillType::winding : QMXFillType::evenOdd);
    }

    std::shared_ptr<const QMXPathEffect> effect()
    {
        if (pick (2) == 0)
            return QMXPathEffect::makeDiscrete (number(), number(), static_cast<std::uint32_t> (pick (1000)));
        // Mostly 2, 4 or 6 intervals; one time in four any count from 0 to 69, so empty and odd
        // lists occur too.
        std::vector<float> intervals (pick (4) == 0 ? pick (70) : 2 * (1 + pick (3)));
        for (auto& v : intervals)
            v = pick (2) == 0 ? number() : std::uniform_real_distribution<float> (0.0f, 6.0f) (mRandom);
        return QMXPathEffect::makeDash (intervals, number());
    }

    QMXMatrix matrix()
    {
        // Two matrices in three are plain scales by 1 to 3, so that most drawing still reaches the
        // surface.
        if (pick (3) != 0)
            return QMXMatrix::makeScale (1.0f + pick (3), 1.0f + pick (3));
        return { number(), number() * 0.1f, number(), number() * 0.1f, number(), number() };
    }

private:
    std::mt19937 mRandom;
};

bool allFinite (const QMXPath& path)
{
    // An empty path counts as finite, which is also how a rejected one passes.
    for (const auto& p : path.points())
        if (! p.isFinite())
            return false;
    return true;
}
} // namespace

class CanvasFuzz : public ::testing::TestWithParam<std::uint32_t>
{
};

// Each round builds a path, measures it, runs an effect on it and then draws with the same path
// and effect under a random matrix, clip and layer. Surface and canvas are shared by all rounds,
// so damage done by one round can surface in a later one.
TEST_P (CanvasFuzz, HostileInputGivesValidResultsInBoundedTime)
{
    HostileNumbers random (GetParam());
    auto surface = makeSurface (64, 64);
    auto* canvas = surface->getCanvas();
    int drawnPaths = 0;
    for (int round = 0; round < 600; ++round)
    {
        const auto started = std::chrono::steady_clock::now();

        const auto path = random.path();
        ASSERT_TRUE (allFinite (path));
        ASSERT_EQ (path.verbs().empty(), path.points().empty());
        drawnPaths += path.isEmpty() ? 0 : 1;

        // The measure must not report contours of zero or non-finite length, whatever path and
        // scale it was given.
        const QMXPathMeasure measure (path, random.pick (2) == 0, random.number());
        for (int c = 0; c < measure.getContourCount(); ++c)
            ASSERT_TRUE (std::isfinite (measure.getLength (c)) && measure.getLength (c) > 0.0f);

        const auto effect = random.effect();
        if (effect != nullptr)
        {
            QMXPath out;
            // A filter that returns false must leave the output path empty.
            if (effect->filterPath (out, path, random.number()))
                ASSERT_TRUE (allFinite (out));
            else
                ASSERT_TRUE (out.isEmpty());
        }

        QMXPaint paint (0xC0336699);
        paint.setAntiAlias (random.pick (2) == 0);
        paint.setStyle (random.pick (2) == 0 ? QMXPaintStyle::fill : QMXPaintStyle::stroke);
        paint.setStrokeWidth (random.number());
        paint.setStrokeMiter (random.number());
        paint.setStrokeJoin (static_cast<QMXStrokeJoin> (random.pick (3)));
        paint.setStrokeCap (static_cast<QMXStrokeCap> (random.pick (3)));
        paint.setPathEffect (effect);
        // An unusable sigma makes the factory return null, which just means no blur for this
        // round.
        if (random.pick (3) == 0)
            paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, random.number()));
        if (random.pick (4) == 0)
        {
            const std::uint32_t colours[] = { 0xFFFF0000, 0x800000FF, 0xFF00FF00 };
            const float positions[] = { random.number(), random.number(), random.number() };
            paint.setShader (QMXShader::makeLinear ({ random.number(), random.number() },
                                                    { random.number(), random.number() }, colours, positions));
        }

        canvas->save();
        canvas->concat (random.matrix());
        if (random.pick (3) == 0)
            canvas->clipPath (random.path(), random.pick (2) == 0 ? QMXClipOp::intersect : QMXClipOp::difference,
                              random.pick (2) == 0);
        if (random.pick (3) == 0)
        {
            QMXPaint layer;
            layer.setAlpha (static_cast<std::uint8_t> (random.pick (256)));
            layer.setImageFilter (QMXImageFilter::makeDropShadow (random.number(), random.number(),
                                                                  random.number(), random.number(), 0xFF000000));
            // The sides may be NaN or in the wrong order, and saveLayer has to cope with that.
            const QMXRect bounds { random.number(), random.number(), random.number(), random.number() };
            canvas->saveLayer (random.pick (2) == 0 ? &bounds : nullptr, &layer);
        }
        canvas->drawPath (path, paint);
        canvas->drawRoundRect ({ random.number(), random.number(), random.number(), random.number() }, random.number(), paint);
        canvas->drawArc ({ random.number(), random.number(), random.number(), random.number() }, random.number(),
                         random.number(), random.pick (2) == 0, paint);
        // The count is 2 here, or 3 if a layer was opened; going back to 1 handles both and
        // composites the layer while the clock is still running.
        canvas->restoreToCount (1);

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        ASSERT_LT (seconds, 5.0) << "round " << round;
    }
    // Guards the test itself: if nearly all paths were rejected, the rounds would pass without
    // drawing much.
    EXPECT_GT (drawnPaths, 100); // the generator really exercises the drawing paths
    // the canvas still works after all that
    canvas->clear (0);
    // An exact opaque pixel shows that no matrix, clip or layer from the rounds is still in force.
    canvas->drawRect ({ 0, 0, 4, 4 }, QMXPaint (0xFF00FF00));
    EXPECT_EQ (surface->getPixel (1, 1), 0xFF00FF00u);
}

INSTANTIATE_TEST_SUITE_P (Seeds, CanvasFuzz, ::testing::Values (20261217u, 1u, 2u, 3u, 4u, 5u));

TEST (CanvasHostile, EnormousFiniteShapesAreSkippedNotHandedToCairo)
{
    constexpr float big = std::numeric_limits<float>::max();
    // All sides are finite, but the width of the second rect, big - (-big), overflows to infinity.
    // Cairo keeps coordinates in 24.8 fixed point, which ends near 8.4 million, so the first three
    // rects cannot be represented there.
    const QMXRect rects[] = { { -1e30f, 5, 1e30f, 60 }, { -big, -big, big, big }, { 3, 4, 3e12f, 1e9f }, { 10, 10, 50, 50 } };
    const float widths[] = { 0.0f, 2.0f, 1e30f, big };
    auto surface = makeSurface (64, 64);
    auto* canvas = surface->getCanvas();
    for (const auto& rect : rects)
        for (const float width : widths)
            for (const auto style : { QMXPaintStyle::fill, QMXPaintStyle::stroke })
            {
                QMXPaint paint = antiAliasedPaint (0xFF000000);
                paint.setStyle (style);
                paint.setStrokeWidth (width);
                paint.setStrokeJoin (QMXStrokeJoin::round);
                paint.setStrokeCap (QMXStrokeCap::round);
                // The radius of 43 exceeds half of the ordinary rect's 40 px side, so that rect
                // tests an oversized radius as well.
                canvas->drawRoundRect (rect, 43.0f, paint);
                canvas->drawArc (rect, 10.0f, 300.0f, true, paint);
            }
    // the ordinary rect was drawn, and the canvas still works
    EXPECT_EQ (alphaOf (surface->getPixel (30, 30)), 255);
    canvas->clear (0);
    canvas->drawRect ({ 0, 0, 4, 4 }, QMXPaint (0xFF00FF00));
    EXPECT_EQ (surface->getPixel (1, 1), 0xFF00FF00u);
}
