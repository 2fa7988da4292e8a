// The touched bounds let a layer's owner composite only what was drawn: every pixel a drawing changes
// on a transparent surface must lie inside them, and they stay within the clip.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXImageFilter.h"
#include "platform/canvas/QMXMaskFilter.h"
#include "platform/canvas/QMXShader.h"
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

namespace
{
// Side of the square test surface in device pixels. At scale 2 only 32 local units fit across it,
// so the shapes in scaled cases must stay below that to remain visible.
constexpr int kSize = 64;

struct TouchCase
{
    std::string name;
    // Applied before the clip and the drawing, so the coordinates of both are multiplied by it.
    float scale;
    std::optional<QMXRect> clip;   // local
    // Must leave at least one non-zero pixel, because the test fails a case that draws nothing.
    std::function<void (QMXCanvas&)> draw;
};

QMXPaint stroke (float width, QMXStrokeJoin join)
{
    QMXPaint paint (0xFF336699u);
    paint.setAntiAlias (true);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (width);
    paint.setStrokeJoin (join);
    return paint;
}

std::vector<TouchCase> cases()
{
    std::vector<TouchCase> c;
    // a sharp turn: the miter tip reaches far past the path's own bounds
    c.push_back ({ "miterTip", 1.0f, std::nullopt, [] (QMXCanvas& canvas) {
                      QMXPath p;
                      p.moveTo (10, 40).lineTo (30, 20).lineTo (50, 40);
                      auto paint = stroke (6.0f, QMXStrokeJoin::miter);
                      // The right-angled turn needs a miter ratio of about 1.41, below this limit
                      // of 4, so the tip is kept. It reaches 3 x 1.41, about 4.2, above the corner
                      // at y = 20, while half the stroke width alone would account for only 3.
                      paint.setStrokeMiter (4.0f);
                      canvas.drawPath (p, paint);
                  } });
    c.push_back ({ "hairlineScaled", 2.0f, std::nullopt, [] (QMXCanvas& canvas) {
                      // After scaling, the ends lie at (6.6, 10.2) and (51.4, 19.8). A width of 0
                      // adds nothing to the geometric extent, so bounds taken from the end points
                      // alone could miss pixels the line partly covers.
                      canvas.drawLine (3.3f, 5.1f, 25.7f, 9.9f, stroke (0.0f, QMXStrokeJoin::miter));
                  } });
    c.push_back ({ "gradientTrace", 2.0f, std::nullopt, [] (QMXCanvas& canvas) {
                      QMXPath p;
                      p.moveTo (1, 16);
                      for (int i = 1; i <= 30; ++i)
                          p.lineTo (static_cast<float> (i), 16.0f + 12.0f * std::sin (static_cast<float> (i) * 0.4f));
                      auto paint = stroke (2.0f, QMXStrokeJoin::round);
                      const std::uint32_t colours[] = { 0xFFFF0000u, 0xFF0000FFu };
                      const float positions[] = { 0.0f, 1.0f };
                      paint.setShader (QMXShader::makeLinear ({ 0.0f, 0.0f }, { 32.0f, 0.0f }, colours, positions));
                      canvas.drawTrace (p, paint);
                  } });
    // the blur spreads beyond the shape and its antialiasing
    c.push_back ({ "blurredFill", 1.0f, std::nullopt, [] (QMXCanvas& canvas) {
                      // Opaque black still has a non-zero alpha, so the scan for non-zero pixels
                      // finds it.
                      QMXPaint paint (0xFF000000u);
                      paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, 4.0f));
                      canvas.drawRect (QMXRect::makeXYWH (24, 24, 8, 8), paint);
                  } });
    c.push_back ({ "fillUnderClip", 1.0f, QMXRect { 5.0f, 5.0f, 30.0f, 30.0f }, [] (QMXCanvas& canvas) {
                      // The circle spans 2 to 38 on both axes and so passes the clip on each side;
                      // bounds taken from the shape alone would fail the clip check.
                      canvas.drawCircle (20, 20, 18, antiAliasedPaint (0xFF00FF00u));
                  } });
    c.push_back ({ "colourUnderClip", 1.0f, QMXRect { 7.5f, 3.0f, 20.25f, 11.0f }, [] (QMXCanvas& canvas) { canvas.drawColor (0x80FFFFFFu); } });
    // the shadow is offset and blurred away from what the layer holds
    c.push_back ({ "layerWithShadow", 1.0f, std::nullopt, [] (QMXCanvas& canvas) {
                      QMXPaint layer;
                      layer.setImageFilter (QMXImageFilter::makeDropShadow (9.0f, 7.0f, 3.0f, 3.0f, 0xFF000000u));
                      const QMXRect bounds { 10.0f, 10.0f, 30.0f, 30.0f };
                      canvas.saveLayer (&bounds, &layer);
                      canvas.drawRect (QMXRect::makeXYWH (12, 12, 10, 10), QMXPaint (0xFFFF8000u));
                      // The layer reaches the canvas with its filter here, so the shadow must be
                      // in the touched bounds by the time draw returns. Before blurring it covers
                      // 21 to 31 across and 19 to 29 down, mostly clear of the rectangle at 12 to
                      // 22.
                      canvas.restore();
                  } });
    c.push_back ({ "imageScaled", 1.5f, std::nullopt, [] (QMXCanvas& canvas) {
                      auto source = makeSurface (4, 4);
                      source->getCanvas()->drawColor (0xFF808000u);
                      // At scale 1.5 the left and top edges fall at 4.95 and 11.4, so the bounds
                      // have to round outwards, to 4 and 11 or less, to hold the partly covered
                      // pixels.
                      canvas.drawImageRect (*source->makeImageSnapshot(), { 0, 0, 4, 4 }, { 3.3f, 7.6f, 13.1f, 12.2f }, QMXSampling::linear);
                  } });
    return c;
}

// The parameterised tests run as Cases/TouchedBounds; the plain TEST further down forms its own
// suite and does not use this fixture.
class TouchedBounds : public ::testing::TestWithParam<TouchCase>
{
};
} // namespace

TEST_P (TouchedBounds, HoldEveryChangedPixelWithinTheClip)
{
    const auto& c = GetParam();
    auto surface = makeSurface (kSize, kSize);
    auto* canvas = surface->getCanvas();
    canvas->scale (c.scale, c.scale);
    if (c.clip)
        canvas->clipRect (*c.clip, QMXClipOp::intersect, true);
    canvas->resetTouchedBounds();
    ASSERT_TRUE (canvas->getTouchedBounds().isEmpty());

    c.draw (*canvas);
    const QMXRect touched = canvas->getTouchedBounds();
    int changed = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (surface->getPixel (x, y) != 0)
            {
                ++changed;
                // Pixel x covers x to x + 1, so pixel 10 needs left at most 10 and right at least
                // 11.
                EXPECT_TRUE (x >= touched.left && x + 1 <= touched.right && y >= touched.top && y + 1 <= touched.bottom)
                    << "pixel " << x << ", " << y << " outside " << touched.left << ", " << touched.top << " - " << touched.right << ", " << touched.bottom;
            }
    // Without a changed pixel the loop above would pass without having checked a thing.
    ASSERT_GT (changed, 0) << "the case must draw something";
    EXPECT_EQ (touched.left, std::floor (touched.left));
    EXPECT_EQ (touched.bottom, std::floor (touched.bottom));
    // A fractional clip may touch the whole pixel it cuts, so its edges are rounded outwards
    // before comparing: a left edge of 7.5 permits touched bounds from 7.
    const QMXRect clip = canvas->getDeviceClipBounds();
    EXPECT_TRUE (touched.left >= std::floor (clip.left) && touched.top >= std::floor (clip.top)
                 && touched.right <= std::ceil (clip.right) && touched.bottom <= std::ceil (clip.bottom));
}

INSTANTIATE_TEST_SUITE_P (Cases, TouchedBounds, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

TEST (TouchedBounds, GrowOverDrawsAndEmptyAfterReset)
{
    auto surface = makeSurface (kSize, kSize);
    auto* canvas = surface->getCanvas();
    canvas->resetTouchedBounds();
    canvas->drawRect (QMXRect::makeXYWH (2, 3, 4, 5), QMXPaint (0xFF000000u));
    canvas->drawRect (QMXRect::makeXYWH (40, 50, 2, 2), QMXPaint (0xFF000000u));
    // The union of both rectangles runs from (2, 3) to (42, 52). Inequalities are used because the
    // bounds may be larger than what was drawn, but not smaller.
    const QMXRect both = canvas->getTouchedBounds();
    EXPECT_LE (both.left, 2.0f);
    EXPECT_LE (both.top, 3.0f);
    EXPECT_GE (both.right, 42.0f);
    EXPECT_GE (both.bottom, 52.0f);
    // nothing drawn: a shape outside the surface leaves the bounds as they were
    canvas->resetTouchedBounds();
    canvas->drawRect (QMXRect::makeXYWH (200, 200, 4, 4), QMXPaint (0xFF000000u));
    EXPECT_TRUE (canvas->getTouchedBounds().isEmpty());
}
