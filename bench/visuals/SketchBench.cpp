/*
 * Times two ways of drawing the same three-layer sketch, each at scale 1 and 2. Both benchmarks
 * build their own sketch and draw it once before the timed loop, keeping first-time work out of
 * the figures. One then repeats a plain paint, the other a backing render with one layer marked
 * dirty.
 */
#include "visuals/KYRSketch.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <benchmark/benchmark.h>

using kyr::canvas::QMXCanvas;
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXRect;

namespace
{
// The filter display's size with three layers: a background, a curve and a meter-like overlay.
struct ThreeLayerSketch
{
    ThreeLayerSketch()
    {
        e.bounds = { 466, 62, 318, 274 };
        sketch = std::make_unique<KYRSketch> (e, false, false);
        sketch->defineSkiaDrawLayer (0, [] (QMXCanvas* c) { c->drawColor (0xFF202028); });
        sketch->defineSkiaDrawLayer (1, [] (QMXCanvas* c) {
            QMXPaint paint (0xFFE0A040);
            paint.setAntiAlias (true);
            c->drawCircle (159, 137, 80, paint);
        });
        // Half-transparent and overlapping the circle, which reaches down to y = 137 + 80 = 217
        // while this bar starts at 200.
        sketch->defineSkiaDrawLayer (2, [] (QMXCanvas* c) { c->drawRect (QMXRect::makeXYWH (10, 200, 298, 60), QMXPaint (0x8040C0FF)); });
    }

    // Declared before sketch, so it is constructed first and destroyed last.
    QMXGuiElementInfo e;
    std::unique_ptr<KYRSketch> sketch;
};

void SketchComposite (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    ThreeLayerSketch s;
    auto target = kyr::canvas::QMXSurface::make (int (318 * scale), int (274 * scale));
    // Applied once, because scale multiplies the current matrix: inside the loop, 2 would become
    // 4, then 8.
    target->getCanvas()->scale (scale, scale);
    s.sketch->paintLayers (target->getCanvas(), false);   // paints once; the layers are clean after
    for (auto _ : state)
    {
        s.sketch->paintLayers (target->getCanvas(), false);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (SketchComposite)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BackingCanvasRender (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    ThreeLayerSketch s;
    SkiaCanvasWithBackingTexture backing (SkiaCanvasWithBackingTexture::Target::offscreen);
    backing.setup (scale, s.e.bounds);
    backing.render (*s.sketch, false);
    for (auto _ : state)
    {
        // Marked again in every pass; layers 0 and 1 keep the state the previous render left.
        s.sketch->mLayers[2].mDirty = 1;   // one layer repainted by data
        s.sketch->mRenderTimeMs = 0.0f;    // keep the budget out of the measurement
        backing.render (*s.sketch, false);
        benchmark::DoNotOptimize (backing.getSurface()->pixels());
    }
}
BENCHMARK (BackingCanvasRender)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
