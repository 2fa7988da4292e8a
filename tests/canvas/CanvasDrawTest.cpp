/*
 * Pins down what the canvas writes to memory for fills, clips, matrices, layers, strokes, images
 * and arcs. Each drawing test makes a small surface, draws through its canvas and reads back
 * pixels chosen just inside and just outside the expected shape. Pixels are premultiplied ARGB
 * words, so the colour channels of a translucent pixel are already scaled by its alpha. Clips,
 * matrices and layers are state on the canvas that later calls build on, so the order of calls
 * within a test matters. Factories are also given unusable input and must answer with null.
 */
#include "CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

TEST (CanvasFill, OpaqueRectCoversExactlyItsPixels)
{
    auto surface = makeSurface (30, 30);
    surface->getCanvas()->drawRect (QMXRect::makeXYWH (5, 5, 10, 10), QMXPaint (0xFFFF0000));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            // The right and bottom edges are exclusive: a rect from 5 to 15 fills pixels 5 to 14.
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ (surface->getPixel (x, y), inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
}

TEST (CanvasFill, PixelBytesAreBlueGreenRedAlpha)
{
    auto surface = makeSurface (4, 4);
    surface->getCanvas()->clear (0xFF102030);
    const std::uint8_t* p = surface->pixels();
    // The colour word 0xAARRGGBB lies in memory lowest byte first, so blue comes first and alpha
    // last.
    EXPECT_EQ (p[0], 0x30);
    EXPECT_EQ (p[1], 0x20);
    EXPECT_EQ (p[2], 0x10);
    EXPECT_EQ (p[3], 0xFF);
}

TEST (CanvasFill, EdgeOnHalfPixelGivesHalfCoveragePremultiplied)
{
    auto surface = makeSurface (30, 30);
    surface->getCanvas()->drawRect ({ 5.5f, 5.0f, 15.0f, 15.0f }, antiAliasedPaint (0xFFFF8040));
    // Pixel 5 is covered from 5.5 to 6, so every channel is halved: alpha and red 255 to 128,
    // green 0x80 to 64, blue 0x40 to 32. Pixel 6 is fully covered and must be exact.
    const auto edge = surface->getPixel (5, 10);
    EXPECT_NEAR (alphaOf (edge), 128, 1);
    EXPECT_NEAR (redOf (edge), 128, 1);
    EXPECT_NEAR (greenOf (edge), 64, 1);
    EXPECT_NEAR (blueOf (edge), 32, 1);
    EXPECT_EQ (surface->getPixel (6, 10), 0xFFFF8040u);
    EXPECT_EQ (surface->getPixel (4, 10), 0u);
}

TEST (CanvasFill, SourceModeWritesTranslucentColourExactly)
{
    auto surface = makeSurface (20, 20);
    auto* canvas = surface->getCanvas();
    canvas->clear (0xFF0000FF);
    QMXPaint paint (0x80FF0000);
    paint.setBlendMode (QMXBlendMode::src);
    canvas->drawRect (QMXRect::makeXYWH (5, 5, 10, 10), paint);
    // The source replaces the blue instead of mixing with it. Premultiplying turns red 0xFF at
    // alpha 0x80 into 0x80, hence 0x80800000.
    EXPECT_EQ (surface->getPixel (10, 10), 0x80800000u);
    EXPECT_EQ (surface->getPixel (2, 2), 0xFF0000FFu);
    // source-over of the same colour blends with the blue instead
    QMXPaint over (0x80FF0000);
    canvas->drawRect (QMXRect::makeXYWH (0, 0, 4, 4), over);
    // Source-over keeps the share of the background that the paint leaves uncovered, here about
    // 127 of the blue.
    EXPECT_NE (blueOf (surface->getPixel (1, 1)), 0);
}

TEST (CanvasFill, ClearModePunchesAHole)
{
    auto surface = makeSurface (20, 20);
    auto* canvas = surface->getCanvas();
    canvas->clear (0xFF00FF00);
    QMXPaint paint (0xFFFFFFFF);
    paint.setBlendMode (QMXBlendMode::clear);
    canvas->drawCircle (10, 10, 4, paint);
    // Clear mode ignores the paint's opaque white and leaves zero in all four channels, alpha
    // included.
    EXPECT_EQ (surface->getPixel (10, 10), 0u);
    EXPECT_EQ (surface->getPixel (1, 1), 0xFF00FF00u);
}

TEST (CanvasFill, GradientIsClampedAndCoincidentStopsMakeAHardEdge)
{
    auto surface = makeSurface (100, 4);
    const std::uint32_t colours[] = { 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF };
    const float positions[] = { 0.0f, 0.5f, 0.5f, 1.0f };
    // The axis runs from x = 20 to 80, so the two stops at 0.5 meet at x = 50. Having the same
    // position, they leave no room for a blend: x = 45 is at 0.425 and pure red, x = 55 is at 0.59
    // and pure blue.
    auto shader = QMXShader::makeLinear ({ 20, 0 }, { 80, 0 }, colours, positions);
    ASSERT_NE (shader, nullptr);
    QMXPaint paint;
    paint.setShader (shader);
    surface->getCanvas()->drawRect ({ 0, 0, 100, 4 }, paint);
    EXPECT_EQ (surface->getPixel (2, 1), 0xFFFF0000u);  // clamped before the start
    EXPECT_EQ (surface->getPixel (45, 1), 0xFFFF0000u);
    EXPECT_EQ (surface->getPixel (55, 1), 0xFF0000FFu);
    EXPECT_EQ (surface->getPixel (97, 1), 0xFF0000FFu); // clamped after the end
    // the paint's alpha still scales a shader
    paint.setAlpha (0x80);
    // Without this clear the translucent draw would land on opaque pixels and the alpha would stay
    // 255.
    surface->getCanvas()->clear (0);
    surface->getCanvas()->drawRect ({ 0, 0, 100, 4 }, paint);
    EXPECT_NEAR (alphaOf (surface->getPixel (2, 1)), 128, 1);
}

TEST (CanvasFill, RadialGradientRunsFromCentreToRadiusThenClamps)
{
    auto surface = makeSurface (60, 60);
    const std::uint32_t colours[] = { 0xFFFFFFFF, 0xFF000000 };
    QMXPaint paint;
    paint.setShader (QMXShader::makeRadial ({ 30, 30 }, 20.0f, colours));
    surface->getCanvas()->drawRect ({ 0, 0, 60, 60 }, paint);
    // The pixel centre is 0.7 px from the gradient's centre, 3.5 % of the radius, so red is about
    // 246 and not quite 255.
    EXPECT_GT (redOf (surface->getPixel (30, 30)), 245);
    // The pixel centre is 10.5 px out of 20, which gives about 121, hence the tolerance of 8.
    EXPECT_NEAR (redOf (surface->getPixel (40, 30)), 128, 8); // halfway out
    EXPECT_EQ (surface->getPixel (55, 30), 0xFF000000u);      // beyond the radius
    EXPECT_EQ (surface->getPixel (2, 2), 0xFF000000u);
}

TEST (CanvasFill, ShaderFactoriesRejectBadNumbers)
{
    const std::uint32_t colours[] = { 0xFFFF0000, 0xFF0000FF };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float badPositions[] = { 0.0f, nan };
    EXPECT_EQ (QMXShader::makeLinear ({ nan, 0 }, { 1, 0 }, colours), nullptr);
    EXPECT_EQ (QMXShader::makeLinear ({ 0, 0 }, { inf, 0 }, colours), nullptr);
    EXPECT_EQ (QMXShader::makeLinear ({ 0, 0 }, { 1, 0 }, colours, badPositions), nullptr);
    // An empty colour list leaves nothing to draw with and is refused like the non-finite numbers.
    EXPECT_EQ (QMXShader::makeLinear ({ 0, 0 }, { 1, 0 }, {}), nullptr);
    EXPECT_EQ (QMXShader::makeRadial ({ 0, 0 }, 0.0f, colours), nullptr);
    EXPECT_EQ (QMXShader::makeRadial ({ 0, 0 }, nan, colours), nullptr);
    EXPECT_NE (QMXShader::makeRadial ({ 0, 0 }, 5.0f, colours), nullptr);
}

TEST (CanvasClip, DifferenceRoundRectLeavesHoleEmptyAndCornersFilled)
{
    auto surface = makeSurface (40, 40);
    auto* canvas = surface->getCanvas();
    canvas->clipRoundRect ({ 10, 10, 30, 30 }, 6.0f, QMXClipOp::difference, true);
    canvas->drawColor (0xFF00FF00);
    EXPECT_EQ (surface->getPixel (20, 20), 0u);
    EXPECT_EQ (surface->getPixel (12, 20), 0u);
    // The corner's circle is centred at (16, 16) with radius 6. This pixel's centre is 7.8 away,
    // so it lies wholly outside the hole and is filled with no partial coverage.
    EXPECT_EQ (surface->getPixel (10, 10), 0xFF00FF00u); // outside the rounded corner
    EXPECT_EQ (surface->getPixel (29, 29), 0xFF00FF00u);
    EXPECT_EQ (surface->getPixel (5, 5), 0xFF00FF00u);
    EXPECT_EQ (surface->getPixel (35, 20), 0xFF00FF00u);
}

TEST (CanvasClip, UnantialiasedClipHasNoPartialPixels)
{
    for (const bool antiAlias : { false, true })
    {
        auto surface = makeSurface (30, 30);
        auto* canvas = surface->getCanvas();
        // The small rotation makes all sides cross pixels at a slant, so an antialiased clip must
        // produce partial pixels along them.
        canvas->rotate (7.0f, 15.0f, 15.0f);
        canvas->clipRoundRect ({ 5.3f, 5.7f, 24.4f, 22.2f }, 4.0f, QMXClipOp::intersect, antiAlias);
        // The clip was fixed in device space when it was set, so resetting the matrix does not
        // straighten or move it.
        canvas->resetMatrix();
        canvas->drawColor (0xFFFFFFFF);
        int partial = 0, full = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
            {
                const int a = alphaOf (surface->getPixel (x, y));
                partial += a != 0 && a != 255;
                full += a == 255;
            }
        // The clip covers about 301 pixels of area, so more than 200 full ones remain once its
        // border pixels are taken off.
        EXPECT_GT (full, 200);
        if (antiAlias)
            EXPECT_GT (partial, 10);
        else
            EXPECT_EQ (partial, 0);
    }
}

TEST (CanvasClip, SaveAndRestoreUndoClipsAndMatrix)
{
    auto surface = makeSurface (20, 20);
    auto* canvas = surface->getCanvas();
    EXPECT_EQ (canvas->getSaveCount(), 1);
    // save returns the count from before the call, which is the value to hand to restoreToCount to
    // undo it.
    EXPECT_EQ (canvas->save(), 1);
    canvas->translate (5, 5);
    canvas->clipRect ({ 0, 0, 2, 2 });
    EXPECT_EQ (canvas->getSaveCount(), 2);
    canvas->restore();
    EXPECT_TRUE (canvas->getTotalMatrix().isIdentity());
    canvas->drawRect ({ 0, 0, 20, 20 }, QMXPaint (0xFF000000));
    // The clip covered only device pixels 5 and 6 on each axis, so ink at (15, 15) shows that
    // restore removed it.
    EXPECT_EQ (surface->getPixel (15, 15), 0xFF000000u);
    canvas->save();
    canvas->save();
    canvas->restoreToCount (1);
    EXPECT_EQ (canvas->getSaveCount(), 1);
    canvas->restore(); // one restore too many changes nothing
    EXPECT_EQ (canvas->getSaveCount(), 1);
}

TEST (CanvasMatrix, RotateAboutPointAndConcat)
{
    auto surface = makeSurface (40, 40);
    auto* canvas = surface->getCanvas();
    // a quarter turn about (20, 20) takes the square at (30..34, 18..22) to (18..22, 30..34)
    canvas->rotate (90.0f, 20.0f, 20.0f);
    // The turn maps (x, y) to (40 - y, x), since y points down and positive angles run clockwise
    // on screen.
    canvas->drawRect ({ 30, 18, 34, 22 }, QMXPaint (0xFF000000));
    EXPECT_EQ (surface->getPixel (20, 32), 0xFF000000u);
    EXPECT_EQ (surface->getPixel (32, 20), 0u);
    canvas->resetMatrix();
    canvas->concat (QMXMatrix::makeScale (2, 2));
    canvas->concat (QMXMatrix::makeTranslate (1, 0));
    // concat applies the newest matrix to the point first: (1, 1) is moved to (2, 1) and then
    // scaled to (4, 2). The opposite order would give (3, 2).
    const auto p = canvas->getTotalMatrix().mapPoint ({ 1, 1 });
    EXPECT_FLOAT_EQ (p.x, 4.0f);
    EXPECT_FLOAT_EQ (p.y, 2.0f);
    // a singular or non-finite matrix never breaks later drawing
    canvas->setMatrix (QMXMatrix::makeScale (0, 0));
    canvas->drawRect ({ 0, 0, 40, 40 }, QMXPaint (0xFFFFFFFF));
    canvas->scale (std::numeric_limits<float>::infinity(), 1);
    // The reset has to get rid of both the zero scale and the infinite one, or the last rect would
    // not land on pixel (1, 1).
    canvas->resetMatrix();
    canvas->drawRect ({ 0, 0, 2, 2 }, QMXPaint (0xFF00FF00));
    EXPECT_EQ (surface->getPixel (1, 1), 0xFF00FF00u);
}

TEST (CanvasLayer, AlphaLayerCompositesOverlapOnce)
{
    auto surface = makeSurface (40, 40);
    auto* canvas = surface->getCanvas();
    // Both rects are drawn opaque into the layer, and alpha 128 is applied once when restore
    // composites it. Two direct draws at alpha 128 would build up to about 192 in the overlap.
    EXPECT_EQ (canvas->saveLayerAlpha (nullptr, 128), 1);
    canvas->drawRect ({ 5, 5, 25, 25 }, QMXPaint (0xFFFF0000));
    canvas->drawRect ({ 15, 15, 35, 35 }, QMXPaint (0xFFFF0000));
    canvas->restore();
    EXPECT_EQ (alphaOf (surface->getPixel (8, 8)), 128);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 20)), 128); // overlap
    EXPECT_EQ (alphaOf (surface->getPixel (30, 30)), 128);
    EXPECT_EQ (surface->getPixel (20, 20), surface->getPixel (8, 8));
    EXPECT_EQ (surface->getPixel (2, 2), 0u);
}

TEST (CanvasLayer, BoundsLimitTheLayerAndOpenLayersCompositeOnDestruction)
{
    // The pixels belong to the caller and are declared outside the inner block, so they can be
    // read after the surface is gone. No restore is called: destroying the surface has to
    // composite the open layer.
    std::vector<std::uint32_t> pixels (20 * 20, 0);
    {
        auto surface = QMXSurface::makeOver (pixels.data(), 20, 20, 80);
        ASSERT_NE (surface, nullptr);
        auto* canvas = surface->getCanvas();
        const QMXRect bounds { 0, 0, 10, 10 };
        canvas->saveLayerAlpha (&bounds, 255);
        canvas->drawRect ({ 0, 0, 20, 20 }, QMXPaint (0xFF0000FF));
    }
    EXPECT_EQ (pixels[5 * 20 + 5], 0xFF0000FFu);
    // The rect was drawn as far as 20, but the layer bounds end at 10, so nothing arrives here.
    EXPECT_EQ (pixels[15 * 20 + 15], 0u);
}

TEST (CanvasSurface, CallerMemoryWithPaddedRowsKeepsPadding)
{
    constexpr int width = 8, height = 4, rowBytes = 48;
    // Each row is 32 bytes of pixels and 16 of padding. 0xAB occurs in no channel of the colour
    // drawn later, so a byte that still holds it was not written.
    std::vector<std::uint8_t> memory (rowBytes * height, 0xAB);
    auto surface = QMXSurface::makeOver (memory.data(), width, height, rowBytes);
    ASSERT_NE (surface, nullptr);
    surface->getCanvas()->clear (0);
    surface->getCanvas()->drawRect ({ -5, -5, 50, 50 }, QMXPaint (0xFF112233));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width * 4; ++x)
            ASSERT_NE (memory[y * rowBytes + x], 0xAB);
        for (int x = width * 4; x < rowBytes; ++x)
            ASSERT_EQ (memory[y * rowBytes + x], 0xAB) << "padding byte " << x << " of row " << y;
    }
    EXPECT_EQ (surface->getPixel (7, 3), 0xFF112233u);
}

TEST (CanvasSurface, UnusableSizesGiveNoSurface)
{
    std::uint8_t memory[64] {};
    EXPECT_EQ (QMXSurface::make (0, 10), nullptr);
    EXPECT_EQ (QMXSurface::make (10, -1), nullptr);
    // The limit holds for each side by itself, even when the other side is 1.
    EXPECT_EQ (QMXSurface::make (QMXSurface::maxDimension + 1, 1), nullptr);
    EXPECT_EQ (QMXSurface::makeOver (nullptr, 4, 4, 16), nullptr);
    EXPECT_EQ (QMXSurface::makeOver (memory, 4, 4, 12), nullptr); // rows shorter than 4 pixels
    EXPECT_EQ (QMXSurface::makeOver (memory, 2, 2, 10), nullptr); // not a multiple of 4
    EXPECT_NE (QMXSurface::makeOver (memory, 2, 2, 8), nullptr);
}

TEST (CanvasStroke, HairlineIsOnePixelWideUnderScale)
{
    auto surface = makeSurface (40, 40);
    auto* canvas = surface->getCanvas();
    canvas->scale (3, 3);
    QMXPaint hairline = antiAliasedPaint (0xFF000000);
    hairline.setStyle (QMXPaintStyle::stroke);
    hairline.setStrokeWidth (0.0f);
    canvas->drawLine (1, 3.5f, 12, 3.5f, hairline); // device y 10.5
    // The line's centre is at device y 10.5 and width 0 means one device pixel at any scale, so it
    // fills row 10 exactly and leaves its neighbours empty.
    EXPECT_EQ (alphaOf (surface->getPixel (20, 10)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 9)), 0);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 11)), 0);

    // width 1 is a local unit, three pixels here
    QMXPaint thin = hairline;
    thin.setStrokeWidth (1.0f);
    // The centre is at device y 22.5 and the width of 1 becomes 3 px, so rows 21 to 23 are full
    // and row 24 is the first empty one.
    canvas->drawLine (1.0f, 7.5f, 12.0f, 7.5f, thin); // device 21 .. 24
    EXPECT_EQ (alphaOf (surface->getPixel (20, 21)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 23)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (20, 24)), 0);
}

TEST (CanvasStroke, InvalidStrokeWidthIsIgnored)
{
    QMXPaint paint;
    // A valid width goes in first, so the checks can tell that a bad value leaves it alone instead
    // of resetting it.
    paint.setStrokeWidth (3.0f);
    for (const float bad : { -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        paint.setStrokeWidth (bad);
        EXPECT_EQ (paint.getStrokeWidth(), 3.0f);
    }
}

TEST (CanvasImage, StretchedStripDoesNotFadeAtItsEndsWithPadding)
{
    auto strip = makeSurface (4, 1);
    const std::uint32_t colours[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    // The words go straight into pixel memory, past the canvas. That works without premultiplying
    // because all four colours are opaque.
    for (int i = 0; i < 4; ++i)
        std::memcpy (strip->pixels() + 4 * i, &colours[i], 4);
    auto image = strip->makeImageSnapshot();
    ASSERT_NE (image, nullptr);
    strip->getCanvas()->clear (0); // the snapshot is a copy
    EXPECT_EQ (image->getPixel (0, 0), 0xFFFF0000u);

    auto target = makeSurface (400, 10);
    // Each source pixel becomes 100 px wide with its centre at 50, 150, 250 or 350. Target pixel 0
    // lies left of the first centre, so linear sampling needs a neighbour outside the image, and
    // padding repeats the edge colour there.
    target->getCanvas()->drawImageRect (*image, { 0, 0, 4, 1 }, { 0, 0, 400, 10 }, QMXSampling::linear);
    EXPECT_EQ (target->getPixel (0, 5), 0xFFFF0000u);
    EXPECT_EQ (target->getPixel (399, 5), 0xFFFFFFFFu);
    EXPECT_EQ (target->getPixel (0, 0), 0xFFFF0000u);
    EXPECT_EQ (target->getPixel (399, 9), 0xFFFFFFFFu);
    // halfway between two pixel centres the colours mix
    const auto mid = target->getPixel (100, 5); // between red (centre 50) and green (centre 150)
    // The centre of pixel 100 is at 100.5, which takes 0.505 of green and 0.495 of red.
    EXPECT_NEAR (redOf (mid), 128, 2);
    EXPECT_NEAR (greenOf (mid), 128, 2);

    // without padding the ends blend with the transparent outside
    target->getCanvas()->clear (0);
    // The last argument turns padding off, so roughly half of the sample at the left end comes
    // from transparent pixels. The clear beforehand is needed, as the earlier opaque result would
    // hide the drop in alpha.
    target->getCanvas()->drawImageRect (*image, { 0, 0, 4, 1 }, { 0, 0, 400, 10 }, QMXSampling::linear, nullptr, false);
    EXPECT_LT (alphaOf (target->getPixel (0, 5)), 255);

    // nearest keeps blocks of one colour
    target->getCanvas()->clear (0);
    target->getCanvas()->drawImageRect (*image, { 0, 0, 4, 1 }, { 0, 0, 400, 10 }, QMXSampling::nearest);
    // Target centres 99.5 and 100.5 map to 0.995 and 1.005 in the source, on either side of the
    // border between its first two pixels.
    EXPECT_EQ (target->getPixel (99, 5), 0xFFFF0000u);
    EXPECT_EQ (target->getPixel (100, 5), 0xFF00FF00u);
}

TEST (CanvasImage, DrawImageAtOffsetWithAlpha)
{
    auto source = makeSurface (2, 2);
    source->getCanvas()->clear (0xFFFFFFFF);
    auto image = source->makeImageSnapshot();
    auto target = makeSurface (10, 10);
    QMXPaint half;
    half.setAlpha (128);
    target->getCanvas()->drawImage (*image, 3, 4, &half);
    // The image covers columns 3 and 4 and rows 4 and 5, and the paint's alpha scales its opaque
    // white to 128.
    EXPECT_EQ (alphaOf (target->getPixel (3, 4)), 128);
    EXPECT_EQ (alphaOf (target->getPixel (4, 5)), 128);
    EXPECT_EQ (target->getPixel (5, 4), 0u);
    EXPECT_EQ (target->getPixel (2, 4), 0u);
}

TEST (CanvasShapes, ArcWedgeAndOval)
{
    auto surface = makeSurface (40, 40);
    auto* canvas = surface->getCanvas();
    // a quarter wedge from 0 to 90 degrees (clockwise on screen) fills the lower-right quadrant
    canvas->drawArc ({ 0, 0, 40, 40 }, 0.0f, 90.0f, true, antiAliasedPaint (0xFF000000));
    // This pixel is on the centre's side of the chord from (40, 20) to (20, 40), so it is filled
    // only if the wedge really runs to the centre.
    EXPECT_EQ (alphaOf (surface->getPixel (28, 28)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (10, 28)), 0);
    EXPECT_EQ (alphaOf (surface->getPixel (28, 10)), 0);
    // The pixel centre is 26 px from (20, 20), beyond the radius of 20, although it is inside the
    // bounding square.
    EXPECT_EQ (alphaOf (surface->getPixel (38, 38)), 0); // outside the circle
}
