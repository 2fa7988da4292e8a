// A stroke with a gradient that varies along device x only is composited by the canvas itself; it must
// give the pixels Cairo gives for the same stroke (to the level of Cairo's own gradient rounding), under
// every matrix, clip, paint alpha and background.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXShader.h"
#include "tests/canvas/CanvasTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

namespace
{
constexpr int kWidth = 96, kHeight = 64;

struct GradientStrokeCase
{
    std::string name;
    QMXMatrix matrix;
    std::optional<QMXRect> clip;   // device pixels
    std::uint32_t background;      // premultiplied, filled before the stroke
    std::uint8_t alpha;
    float width;
    bool antiAlias;
    QMXPoint gradientEnd;          // from (0, 0); a y other than 0 is not horizontal
    QMXStrokeJoin join;
};

QMXPath wave()
{
    QMXPath p;
    p.moveTo (2.0f, 30.0f);
    for (int i = 1; i <= 45; ++i)
        p.lineTo (2.0f + 2.0f * static_cast<float> (i), 30.0f + 22.0f * std::sin (static_cast<float> (i) * 0.3f));
    return p;
}

std::shared_ptr<const QMXShader> gradient (QMXPoint end)
{
    // a translucent end, a hard stop and an opaque run, as the scope traces use
    const std::uint32_t colours[] = { 0x80FF8000, 0xFF2060C0, 0x40E0F0FF, 0xC0102030 };
    const float positions[] = { 0.0f, 0.4f, 0.4f, 1.0f };
    return QMXShader::makeLinear ({ 0.0f, 0.0f }, end, colours, positions);
}

QMXPaint paintFor (const GradientStrokeCase& c)
{
    QMXPaint paint;
    paint.setAntiAlias (c.antiAlias);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (c.width);
    paint.setStrokeJoin (c.join);
    paint.setShader (gradient (c.gradientEnd));
    paint.setAlpha (c.alpha);
    return paint;
}

// the same stroke drawn by Cairo alone, over a copy of the background
std::vector<std::uint8_t> cairoReference (const GradientStrokeCase& c, const std::uint8_t* background, int rowBytes)
{
    std::vector<std::uint8_t> pixels (background, background + static_cast<std::size_t> (rowBytes) * kHeight);
    cairo_surface_t* surface = cairo_image_surface_create_for_data (pixels.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, rowBytes);
    cairo_t* cr = cairo_create (surface);
    if (c.clip)
    {
        // the canvas clips without antialiasing unless asked
        cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle (cr, c.clip->left, c.clip->top, c.clip->width(), c.clip->height());
        cairo_clip (cr);
    }
    cairo_matrix_t m;
    cairo_matrix_init (&m, c.matrix.scaleX, c.matrix.skewY, c.matrix.skewX, c.matrix.scaleY, c.matrix.transX, c.matrix.transY);
    cairo_set_matrix (cr, &m);
    cairo_pattern_t* pattern = gradient (c.gradientEnd)->createPattern (c.alpha / 255.0f);
    cairo_set_source (cr, pattern);
    cairo_pattern_destroy (pattern);
    cairo_set_antialias (cr, c.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // a hairline is one device pixel wide (the hairline case draws under the identity matrix)
    cairo_set_line_width (cr, c.width > 0.0f ? c.width : 1.0f);
    cairo_set_line_join (cr, c.join == QMXStrokeJoin::round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit (cr, 4.0);
    wave().forEachSegment ([cr] (QMXPathVerb verb, const QMXPoint* p, float) {
        if (verb == QMXPathVerb::move)
            cairo_move_to (cr, p[0].x, p[0].y);
        else
            cairo_line_to (cr, p[1].x, p[1].y);
    });
    cairo_stroke (cr);
    cairo_destroy (cr);
    cairo_surface_destroy (surface);
    return pixels;
}

class GradientStroke : public ::testing::TestWithParam<GradientStrokeCase>
{
};
} // namespace

TEST_P (GradientStroke, MatchesCairo)
{
    const auto& c = GetParam();
    auto surface = makeSurface (kWidth, kHeight);
    auto* canvas = surface->getCanvas();
    if (c.background != 0)
        canvas->drawColor (c.background, QMXBlendMode::src);
    const std::vector<std::uint8_t> background (surface->pixels(), surface->pixels() + static_cast<std::size_t> (surface->rowBytes()) * kHeight);
    const auto expected = cairoReference (c, background.data(), surface->rowBytes());

    if (c.clip)
        canvas->clipRect (*c.clip);
    canvas->setMatrix (c.matrix);
    // twice, so the scratch surfaces are reused once: nothing of the first stroke may leak into the second
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            std::memcpy (surface->pixels(), background.data(), background.size());
        canvas->drawPath (wave(), paintFor (c));
        int changed = 0, offByOne = 0, offByMore = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            changed += expected[i] != background[i] ? 1 : 0;
            const int d = std::abs (surface->pixels()[i] - expected[i]);
            offByOne += d == 1 ? 1 : 0;
            offByMore += d > 1 ? 1 : 0;
        }
        ASSERT_GT (changed, 200) << "the stroke must draw something to compare";
        EXPECT_EQ (offByMore, 0) << "pass " << pass;
        // Cairo steps the gradient along each span it composites, so a colour can round one level
        // apart where a span starts elsewhere than the row does; that stays rare
        EXPECT_LE (offByOne * 100, changed) << "pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, GradientStroke,
    ::testing::Values (
        GradientStrokeCase { "plain", {}, std::nullopt, 0, 255, 2.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "overTranslucentBackground", {}, std::nullopt, 0x80204060, 255, 2.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::round },
        GradientStrokeCase { "paintAlpha", {}, std::nullopt, 0xFF102030, 0x5A, 2.5f, true, { 90.0f, 0.0f }, QMXStrokeJoin::round },
        GradientStrokeCase { "scaledAndShifted", { 0.5f, 0.0f, 20.3f, 0.0f, 0.7f, 5.6f }, std::nullopt, 0x40404040, 255, 3.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "gradientRunsLeftward", {}, std::nullopt, 0, 255, 2.0f, true, { -40.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "pixelClip", {}, QMXRect { 10.0f, 8.0f, 70.0f, 50.0f }, 0x30303030, 255, 2.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "hairline", {}, std::nullopt, 0, 255, 0.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "aliased", {}, std::nullopt, 0x80000000, 255, 2.0f, false, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        // drawn by Cairo as before: a fractional clip, a rotated matrix, a gradient with a vertical part
        GradientStrokeCase { "fractionalClip", {}, QMXRect { 10.5f, 8.0f, 70.0f, 50.25f }, 0, 255, 2.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "rotated", QMXMatrix::makeRotate (10.0f, 48.0f, 32.0f), std::nullopt, 0, 255, 2.0f, true, { 90.0f, 0.0f }, QMXStrokeJoin::miter },
        GradientStrokeCase { "diagonalGradient", {}, std::nullopt, 0, 255, 2.0f, true, { 90.0f, 30.0f }, QMXStrokeJoin::miter }),
    [] (const ::testing::TestParamInfo<GradientStrokeCase>& info) { return info.param.name; });
