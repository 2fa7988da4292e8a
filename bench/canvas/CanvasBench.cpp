// Drawing-layer timings of the editor's heavier effects, at the editor's usual scale 2 unless stated.
// Goals: BlurShadow < 0.2 ms, EdgeGlow < 3 ms, FullFrame < 2 ms, DashedRing < 30 us, DropShadowLayer < 0.1 ms.

#include "platform/canvas/QMXPathMeasure.h"
#include "platform/canvas/QMXSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kyr::canvas;

namespace
{
std::unique_ptr<QMXSurface> scaledSurface (int width, int height, float scale)
{
    auto surface = QMXSurface::make (width, height);
    surface->getCanvas()->scale (scale, scale);
    return surface;
}

QMXPaint antiAliased (std::uint32_t argb)
{
    QMXPaint paint (argb);
    paint.setAntiAlias (true);
    return paint;
}
} // namespace

// the blurred shadow of a 60x60 rounded rect (corner radius 4, shadow radius 4)
static void BlurShadow (benchmark::State& state)
{
    auto surface = scaledSurface (200, 200, 2.0f);
    QMXPaint paint = antiAliased (0x90000000);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (4.0f)));
    for (auto _ : state)
    {
        surface->getCanvas()->drawRoundRect ({ 20, 20, 80, 80 }, 4.0f, paint);
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (BlurShadow)->Unit (benchmark::kMicrosecond);

// a blurred 4-px stroke round an 826x428 frame at scale 1 (blur radius 10)
static void EdgeGlow (benchmark::State& state)
{
    auto surface = scaledSurface (866, 468, 1.0f);
    QMXPaint paint = antiAliased (0xC0FFFFFF);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (4.0f);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (10.0f)));
    for (auto _ : state)
    {
        surface->getCanvas()->drawRoundRect ({ 20, 20, 846, 448 }, 6.0f, paint);
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (EdgeGlow)->Unit (benchmark::kMicrosecond);

// clearing a 1652x856 surface and filling 20 rounded rects
static void FullFrame (benchmark::State& state)
{
    auto surface = scaledSurface (1652, 856, 2.0f);
    const QMXPaint paint = antiAliased (0xFF3A4150);
    for (auto _ : state)
    {
        auto* canvas = surface->getCanvas();
        canvas->clear (0xFF101214);
        for (int i = 0; i < 20; ++i)
        {
            const float x = 10.0f + static_cast<float> (i % 5) * 160.0f;
            const float y = 10.0f + static_cast<float> (i / 5) * 100.0f;
            canvas->drawRoundRect ({ x, y, x + 140.0f, y + 80.0f }, 4.0f, paint);
        }
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (FullFrame)->Unit (benchmark::kMicrosecond);

// the focus ring: measure a 60x30 rounded rect, fit whole dash periods to it and stroke it dashed
static void DashedRing (benchmark::State& state)
{
    auto surface = scaledSurface (200, 100, 2.0f);
    QMXPath ring;
    ring.addRoundRect ({ 10, 10, 70, 40 }, 4.0f, 4.0f);
    QMXPaint paint = antiAliased (0xA6FFFFFF);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (2.0f);
    const float dash = 4.0f, gap = 4.0f;
    float phase = 0.0f;
    for (auto _ : state)
    {
        const float length = QMXPathMeasure (ring, false, 2.0f).getLength (0);
        const float k = length / (std::round (length / (dash + gap)) * (dash + gap));
        const float intervals[] = { dash * k, gap * k };
        phase = std::fmod (phase - 0.011111112f, 1.0f);
        paint.setPathEffect (QMXPathEffect::makeDash (intervals, (dash + gap) * k * phase));
        surface->getCanvas()->drawPath (ring, paint);
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (DashedRing)->Unit (benchmark::kMicrosecond);

// a 40x40 layer with a drop shadow
static void DropShadowLayer (benchmark::State& state)
{
    auto surface = scaledSurface (200, 200, 2.0f);
    QMXPaint layerPaint;
    layerPaint.setImageFilter (QMXImageFilter::makeDropShadow (0.0f, 2.0f, 2.0f, 2.0f, 0x80000000));
    const QMXRect bounds { 30, 30, 70, 70 };
    const QMXPaint content = antiAliased (0xFF5080C0);
    for (auto _ : state)
    {
        auto* canvas = surface->getCanvas();
        canvas->saveLayer (&bounds, &layerPaint);
        canvas->drawRoundRect ({ 32, 32, 68, 68 }, 4.0f, content);
        canvas->restore();
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (DropShadowLayer)->Unit (benchmark::kMicrosecond);
