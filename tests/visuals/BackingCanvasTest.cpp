/*
 * Tests how a sketch's draw callbacks become pixels in an offscreen backing texture, and two
 * conversions: colours to packed ARGB words and juce::Path to the canvas path type. The backing
 * tests share one order: build an element, attach a draw layer, call setup() with a scale and
 * bounds, render, then read pixels or public state back. Redraw marks and the render time average
 * live in the sketch, so a test that renders repeatedly sets them again between frames. The path
 * test takes JUCE's software renderer as its reference.
 */
#include "visuals/KYRJuceToSkPath.h"
#include "visuals/KYRSketch.h"
#include "visuals/QMXColourPacking.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kyr::canvas::QMXCanvas;
using kyr::canvas::QMXSurface;

namespace
{
QMXGuiElementInfo element (QMXRect4 bounds)
{
    QMXGuiElementInfo e;
    e.bounds = bounds;
    return e;
}
} // namespace

TEST (SkiaCanvasWithBackingTexture, RenderTimeBudgetSkipsFramesUntilTheAverageDecays)
{
    double now = 0.0;
    const auto e = element ({ 0, 0, 4, 4 });
    KYRSketch sketch (e, false, false);
    // every render takes 10 ms of the fake clock
    sketch.defineSkiaDrawLayer (0, [&] (QMXCanvas*) { now += 10.0; });
    SkiaCanvasWithBackingTexture backing (SkiaCanvasWithBackingTexture::Target::offscreen, [&] { return now; });
    backing.setup (1.0f, e.bounds);
    ASSERT_TRUE (backing.isValid());

    struct Frame
    {
        bool renders;
        float average;
    };
    const Frame frames[] = { { true, 2.6436f }, { true, 4.5883f }, { false, 3.3754f }, { true, 5.1266f }, { false, 3.7714f } };
    for (size_t i = 0; i < std::size (frames); ++i)
    {
        // Only the draw callback advances the fake clock, so a changed time proves that the layer
        // was painted.
        const double before = now;
        sketch.mNeedsRedraw = 1;
        backing.render (sketch, false);
        EXPECT_EQ (now != before, frames[i].renders) << "frame " << i + 1;
        EXPECT_NEAR (sketch.mRenderTimeMs, frames[i].average, 2e-4f) << "frame " << i + 1;
        // A skipped frame must leave the mark set, or the requested redraw would be lost instead
        // of postponed.
        EXPECT_EQ (sketch.mNeedsRedraw, frames[i].renders ? 0 : 1) << "frame " << i + 1;
    }
}

// The texture sits on whole physical pixels: the origin is floored and the lost fraction moves
// into the source rectangle. Here 15.45 becomes origin 15 plus 0.45, so the content ends at 0.45 +
// 90 = 90.45 and needs 91 columns; vertically 0.05 + 75 = 75.05 needs 76 rows.
TEST (SkiaCanvasWithBackingTexture, FlooredOriginFractionalOffsetAndCeiledTexture)
{
    SkiaCanvasWithBackingTexture backing (SkiaCanvasWithBackingTexture::Target::offscreen);
    const QMXRect4 rect { 10.3f, 20.7f, 60.0f, 50.0f };
    backing.setup (1.5f, rect);
    ASSERT_TRUE (backing.isValid());

    // physical x 15.45, y 31.05, width 90, height 75
    EXPECT_FLOAT_EQ (backing.mOrigin[0], 15.0f);
    EXPECT_FLOAT_EQ (backing.mOrigin[1], 31.0f);
    EXPECT_FLOAT_EQ (backing.mSourceRect[0], 0.0f);
    EXPECT_FLOAT_EQ (backing.mSourceRect[1], 0.0f);
    EXPECT_NEAR (backing.mSourceRect[2], 90.45f, 1e-4f);
    EXPECT_NEAR (backing.mSourceRect[3], 75.05f, 1e-4f);
    EXPECT_EQ (backing.getTextureWidth(), 91);
    EXPECT_EQ (backing.getTextureHeight(), 76);
    EXPECT_EQ (backing.getSurface()->width(), 91);
    EXPECT_EQ (backing.getSurface()->height(), 76);
    EXPECT_FALSE (backing.mGPU);

    // a design-unit square at (0, 0) lands at the fractional offset, scaled by 1.5
    const auto e = element (rect);
    KYRSketch sketch (e, false, false);
    sketch.defineSkiaDrawLayer (0, [] (QMXCanvas* c) {
        kyr::canvas::QMXPaint paint (0xFFFFFFFF);
        paint.setAntiAlias (true);
        c->drawRect (kyr::canvas::QMXRect::makeXYWH (0, 0, 2, 2), paint);
    });
    backing.render (sketch, false);
    const auto* surface = backing.getSurface();
    // covered span x 0.45..3.45, y 0.05..3.05: pixel 0 is partly covered, 1 and 2 fully, 3 partly
    EXPECT_EQ (surface->getPixel (1, 1), 0xFFFFFFFFu);
    EXPECT_EQ (surface->getPixel (2, 2), 0xFFFFFFFFu);
    // The top byte is alpha, which for opaque white equals the coverage: pixel 0 is covered from
    // 0.45 to 1, so 0.55 * 255 is about 140.
    EXPECT_NEAR (surface->getPixel (0, 1) >> 24, 0.55 * 255, 2.0);
    EXPECT_NEAR (surface->getPixel (3, 1) >> 24, 0.45 * 255, 2.0);
    EXPECT_NEAR (surface->getPixel (1, 0) >> 24, 0.95 * 255, 2.0);
    EXPECT_EQ (surface->getPixel (4, 1), 0u);

    backing.release();
    EXPECT_FALSE (backing.isValid());
    backing.render (sketch, false);   // nothing to render into: no crash, no timing
}

TEST (SkiaCanvasWithBackingTexture, EachRenderStartsFromAClearSurface)
{
    const auto e = element ({ 0, 0, 4, 4 });
    KYRSketch sketch (e, false, false);
    bool draw = true;
    sketch.defineSkiaDrawLayer (0, [&] (QMXCanvas* c) {
        if (draw)
            c->drawColor (0xFF00FF00);
    });
    SkiaCanvasWithBackingTexture backing (SkiaCanvasWithBackingTexture::Target::offscreen);
    backing.setup (2.0f, e.bounds);
    backing.render (sketch, false);
    EXPECT_EQ (backing.getSurface()->getPixel (7, 7), 0xFF00FF00u);
    draw = false;
    // The first render cleared the layer's mark, so it is set again to make the callback run.
    // Zeroing the average keeps a slow first render, measured on the real clock here, from using
    // up the budget and skipping this frame.
    sketch.mLayers[0].mDirty = 1;
    sketch.mRenderTimeMs = 0.0f;
    backing.render (sketch, false);
    EXPECT_EQ (backing.getSurface()->getPixel (7, 7), 0u);
}

TEST (ColourToARGB, RoundsAndClampsEachComponent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        QMXColourRGBA colour;
        std::uint32_t argb;
    };
    // Components scale to 0..255 and round to nearest: 0.5 gives 127.5 and 0x80, 0.25 gives 63.75
    // and 0x40, 0.4 gives 102 and 0x66. NaN becomes 0 in a colour component and in alpha alike.
    const Row rows[] = {
        { { 1, 0, 0, 1 }, 0xFFFF0000u },
        { { 0.5f, 0.25f, 1.0f, 0.4f }, 0x668040FFu },
        { { 1.2f, 0, 0, 1 }, 0xFFFF0000u },   // no carry into the alpha byte
        { { 0, 0, -0.1f, 1 }, 0xFF000000u },  // no borrow through the word
        { { nan, 1, 0, 1 }, 0xFF00FF00u },
        { { 0, 0, 1, nan }, 0x000000FFu },
        { { 0, 1.7f, 0, -3 }, 0x0000FF00u },
    };
    for (const Row& row : rows)
        EXPECT_EQ (colourToARGB (row.colour), row.argb) << row.colour.r << " " << row.colour.g << " " << row.colour.b << " " << row.colour.a;
}

TEST (JuceToSkPath, FillsTheSamePixelsAsJuce)
{
    juce::Path path;
    path.startNewSubPath (2.0f, 2.0f);
    path.lineTo (30.0f, 4.0f);
    path.quadraticTo (36.0f, 20.0f, 22.0f, 30.0f);
    path.closeSubPath();
    path.startNewSubPath (8.0f, 34.0f);
    path.cubicTo (4.0f, 20.0f, 30.0f, 44.0f, 36.0f, 38.0f);
    path.lineTo (12.0f, 39.0f);
    path.closeSubPath();

    const auto converted = juceToSkPath (path);
    // Each subpath must give exactly one move; closing a subpath must not add another.
    int moves = 0;
    for (auto verb : converted.verbs())
        moves += verb == kyr::canvas::QMXPathVerb::move ? 1 : 0;
    EXPECT_EQ (moves, 2);

    constexpr int size = 40;
    auto surface = QMXSurface::make (size, size);
    kyr::canvas::QMXPaint paint (0xFFFFFFFF);
    paint.setAntiAlias (true);
    surface->getCanvas()->drawPath (converted, paint);

    // The image starts cleared, and the software type keeps its pixels in ordinary memory. The
    // Graphics object below has its own scope, so it is gone before the pixels are read.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }

    // Counts fully opaque pixels, because two blank images would also pass the comparison.
    int covered = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const int ours = static_cast<int> (surface->getPixel (x, y) >> 24);
            const int juces = image.getPixelAt (x, y).getAlpha();
            // antialiasing differs at the edges only
            EXPECT_NEAR (ours, juces, 100) << x << "," << y;
            covered += ours == 255 ? 1 : 0;
        }
    EXPECT_GT (covered, 300);
}
