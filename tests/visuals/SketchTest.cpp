/*
 * Tests a sketch's construction, hit testing, layer marks, painting and compositing through its
 * public fields. Each layer paints into a surface of its own, which paintLayers() then composites
 * onto the target canvas, so a layer can be composited without being repainted. The tests
 * therefore observe the two steps separately: CountingSketch counts the callbacks, and pixels of a
 * fresh target show what was composited. State is set by writing marks and flags directly before
 * the call under test, and since painting clears a layer's mark, it has to be set again for a
 * further paint.
 */
#include "visuals/KYRSketch.h"
#include "vector/KYRSIMD.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using kyr::canvas::QMXCanvas;
using kyr::canvas::QMXRect;
using kyr::canvas::QMXSurface;

namespace
{
// With meterLayers set, the element's layers count as meter layers, which paintLayers() treats
// differently once metering is off.
QMXGuiElementInfo element (QMXRect4 bounds, bool meterLayers = false)
{
    QMXGuiElementInfo e;
    e.id = 42;
    e.bounds = bounds;
    e.receivesMeterData = meterLayers;
    return e;
}

// A sketch whose layers fill their whole surface with one colour and count their paints.
struct CountingSketch : KYRSketch
{
    CountingSketch (const QMXGuiElementInfo& e, bool onlyAnimated) : KYRSketch (e, false, onlyAnimated) {}

    // The counter exists before the callback is registered, since the callback indexes paints
    // without a check. It captures this, so the sketch must stay where it was constructed.
    void defineFill (unsigned index, std::uint32_t argb)
    {
        if (paints.size() <= index)
            paints.resize (index + 1, 0);
        defineSkiaDrawLayer (index, [this, index, argb] (QMXCanvas* c) {
            ++paints[index];
            c->drawColor (argb);
        });
    }

    // One count per layer index; indices skipped by defineFill() stay at 0.
    std::vector<int> paints;
};

// Eight digits and the terminator fit the buffer. Comparing text makes a failed expectation print
// the ARGB bytes in readable form.
std::string hex (std::uint32_t v)
{
    char text[16];
    std::snprintf (text, sizeof text, "%08X", v);
    return text;
}
} // namespace

TEST (KYRSketch, ConstructionReadsTheElementAndKeepsTheDefaults)
{
    const KYRSketch sketch (6, true, false);
    EXPECT_EQ (sketch.mId, 6);
    EXPECT_EQ (sketch.mElement, &guiElements().at (6));
    EXPECT_EQ (sketch.mSubclassFlag, 1);
    EXPECT_EQ (sketch.mOnlyAnimatedLayers, 0);
    EXPECT_FALSE (sketch.mInSidebar);   // the filter display sits at x 466
    EXPECT_NEAR (sketch.mRenderTimeSmoothing, 0.73564f, 1e-5f);
    EXPECT_EQ (sketch.mLanguage, 12);
    EXPECT_EQ (sketch.mMeteringEnabled, 1);
    EXPECT_EQ (sketch.mFocusedId, -1);
    EXPECT_TRUE (sketch.mLayers.empty());

    try
    {
        KYRSketch missing (99, false, false);
        FAIL() << "an unknown element must throw";
    }
    catch (const std::out_of_range& e)
    {
        // The message is compared word for word, so both the exception type and its exact text are
        // fixed here.
        EXPECT_STREQ (e.what(), "invalid map<K, T> key");
    }
}

TEST (KYRSketch, SidebarStripAndHitTest)
{
    struct Row
    {
        QMXRect4 bounds;
        bool inSidebar;
    };
    // The rows outline a strip from x 404 to 466 that ends at y 428, edges included: 404 + 62 =
    // 466 still fits, while 404 + 63 = 467, a start at 403 and a bottom of 1 + 428 = 429 do not.
    for (const Row& row : { Row { { 404, 0, 62, 428 }, true }, Row { { 403, 0, 62, 428 }, false },
                            Row { { 405, 62, 60, 50 }, true }, Row { { 404, 0, 63, 428 }, false },
                            Row { { 404, 1, 62, 428 }, false } })
    {
        const auto e = element (row.bounds);
        EXPECT_EQ (KYRSketch (e, false, false).mInSidebar, row.inSidebar) << row.bounds.x << " " << row.bounds.width;
    }

    struct Hit
    {
        QMXRect4 bounds;
        float x, y;
        bool hit;
    };
    // Points are relative to the element, so (0, 0) hits although the bounds start at (10, 10).
    // The right and bottom edges count as inside, but an element without width or height is never
    // hit, not even at its origin.
    for (const Hit& row : { Hit { { 10, 10, 0, 20 }, 0, 0, false }, Hit { { 10, 10, 30, 0 }, 0, 0, false },
                            Hit { { 10, 10, 30, 20 }, 30, 20, true }, Hit { { 10, 10, 30, 20 }, 0, 0, true },
                            Hit { { 10, 10, 30, 20 }, 30.01f, 5, false }, Hit { { 10, 10, 30, 20 }, -0.01f, 5, false },
                            Hit { { 10, 10, 30, 20 }, 5, 20.5f, false } })
    {
        const auto e = element (row.bounds);
        KYRSketch sketch (e, false, false);
        EXPECT_EQ (sketch.hitTest (row.x, row.y), row.hit) << row.bounds.width << "x" << row.bounds.height << " at " << row.x << "," << row.y;
    }
}

TEST (KYRSketch, DefiningLayerThreeMakesFourAndOnlyItPaints)
{
    const auto e = element ({ 0, 0, 8, 8 });
    CountingSketch sketch (e, false);
    sketch.defineFill (3, 0xFF00FF00);
    ASSERT_EQ (sketch.mLayers.size(), 4u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (sketch.mLayers[i].mDraw) << i;
        EXPECT_EQ (sketch.mLayers[i].mDirty, 0u) << i;
    }
    // A newly defined layer starts with mark 2, the stronger one, which makes it paint even where
    // only animated layers count.
    EXPECT_EQ (sketch.mLayers[3].mDirty, 2u);

    auto surface = QMXSurface::make (8, 8);
    sketch.paintLayers (surface->getCanvas(), false);
    EXPECT_EQ (sketch.paints[3], 1);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ (sketch.mLayers[i].mSurface, nullptr) << "layer " << i << " has nothing to paint";
    EXPECT_EQ (hex (surface->getPixel (4, 4)), "FF00FF00");
    EXPECT_EQ (sketch.mLayers[3].mDirty, 0u);
}

// metering × meter layer × mDirty × force × mOnlyAnimatedLayers (and mNeedsRedraw) → painted, composited
TEST (KYRSketch, LayerPaintAndCompositeTable)
{
    // The first six fields are the state to set up, the last two the expected outcome. Mark 1 is
    // the weaker mark: with onlyAnimated set it needs force, while mark 2 does not. needsRedraw
    // paints a layer whatever its mark is.
    struct Row
    {
        bool metering, meterLayer;
        unsigned dirty;
        bool force, onlyAnimated, needsRedraw;
        bool painted, composited;
    };
    const Row rows[] = {
        // metering on: data marks paint unless only animated layers count and the render is not forced
        { true, false, 0, false, false, false, false, true },
        { true, false, 1, false, false, false, true, true },
        { true, false, 2, false, false, false, true, true },
        { true, false, 1, false, true, false, false, true },
        { true, false, 2, false, true, false, true, true },
        { true, false, 1, true, true, false, true, true },
        { true, true, 1, false, false, false, true, true },
        { true, true, 1, false, true, false, false, true },
        { true, true, 2, true, true, false, true, true },
        { true, false, 0, false, true, true, true, true },
        // metering off: a meter layer is never composited and is painted only by a whole repaint
        { false, true, 1, false, false, false, false, false },
        { false, true, 2, true, false, false, false, false },
        { false, true, 0, false, false, true, true, false },
        { false, true, 2, true, true, true, true, false },
        { false, false, 1, false, false, false, true, true },
        { false, false, 2, false, true, false, true, true },
    };

    for (const Row& row : rows)
    {
        const auto e = element ({ 0, 0, 4, 4 }, row.meterLayer);
        CountingSketch sketch (e, row.onlyAnimated);
        sketch.defineFill (0, 0xFFFF0000);

        // first paint with metering on, so the layer has a surface and content to composite
        auto warmUp = QMXSurface::make (4, 4);
        sketch.paintLayers (warmUp->getCanvas(), true);
        // The count is 1 from here on, so a count of 2 after the second call means that the row's
        // state caused a paint.
        ASSERT_EQ (sketch.paints[0], 1);

        // Set after the warm-up, because that paint would have cleared the mark and, with metering
        // off, would have left a meter layer without content.
        sketch.mMeteringEnabled = row.metering ? 1 : 0;
        sketch.mLayers[0].mDirty = row.dirty;
        sketch.mNeedsRedraw = row.needsRedraw ? 1 : 0;
        // A fresh target is transparent, so red can only come from compositing, whether the layer
        // was repainted or kept its warm-up content.
        auto target = QMXSurface::make (4, 4);
        sketch.paintLayers (target->getCanvas(), row.force);

        const std::string what = "metering " + std::to_string (row.metering) + " meter " + std::to_string (row.meterLayer)
                                 + " dirty " + std::to_string (row.dirty) + " force " + std::to_string (row.force)
                                 + " onlyAnimated " + std::to_string (row.onlyAnimated) + " redraw "
                                 + std::to_string (row.needsRedraw);
        EXPECT_EQ (sketch.paints[0] == 2, row.painted) << what;
        EXPECT_EQ (target->getPixel (1, 1) == 0xFFFF0000u, row.composited) << what;
        if (row.painted)
        {
            EXPECT_EQ (sketch.mLayers[0].mDirty, 0u) << what;
        }
    }
}

// The sketch counts only animated layers, so mark 1 asks for a render only when forced, and
// without a mark even force asks for none. A changed dim state or a whole redraw asks for one
// without either.
TEST (KYRSketch, NeedsRenderFollowsTheMarksAndFlags)
{
    const auto e = element ({ 0, 0, 4, 4 });
    CountingSketch sketch (e, true);
    sketch.defineFill (0, 0xFFFFFFFF);
    sketch.mLayers[0].mDirty = 1;
    EXPECT_FALSE (sketch.needsRender (false));
    EXPECT_TRUE (sketch.needsRender (true));
    sketch.mLayers[0].mDirty = 0;
    EXPECT_FALSE (sketch.needsRender (true));
    sketch.mDimChanged = 1;
    EXPECT_TRUE (sketch.needsRender (false));
    sketch.mDimChanged = 0;
    sketch.mNeedsRedraw = 1;
    EXPECT_TRUE (sketch.needsRender (false));

    sketch.defineSkiaDrawLayerAnimatesContinuously (0);
    ASSERT_TRUE (sketch.mLayers[0].mAnimates);
    EXPECT_TRUE (sketch.mLayers[0].mAnimates());
    // Unlike defineSkiaDrawLayer(), which grows the list, setting an animation for an index that
    // does not exist adds no layer.
    sketch.defineSkiaDrawLayerAnimation (5, [] { return true; });   // past the end: ignored
    EXPECT_EQ (sketch.mLayers.size(), 1u);
}

// Hiding affects compositing only: the callback still runs, yet the target stays empty. Showing
// the layers again requests a whole redraw, so layer 0 is painted a second time although the first
// paint cleared its mark.
TEST (KYRSketch, HiddenLayersArePaintedButNotComposited)
{
    const auto e = element ({ 0, 0, 4, 4 });
    CountingSketch sketch (e, false);
    sketch.defineFill (0, 0xFF0000FF);
    // A transparent fill gives the sketch a visible layer that adds nothing to the target, so the
    // pixels checked depend on layer 0 alone.
    sketch.defineFill (1, 0x00000000);
    sketch.mLayers[0].mHidden = 1;
    auto target = QMXSurface::make (4, 4);
    sketch.paintLayers (target->getCanvas(), false);
    EXPECT_EQ (sketch.paints[0], 1);
    EXPECT_EQ (target->getPixel (2, 2), 0u);

    sketch.setLayersHidden (false);
    EXPECT_EQ (sketch.mNeedsRedraw, 1);
    auto second = QMXSurface::make (4, 4);
    sketch.paintLayers (second->getCanvas(), false);
    EXPECT_EQ (sketch.paints[0], 2);   // the whole-sketch repaint
    EXPECT_EQ (hex (second->getPixel (2, 2)), "FF0000FF");
}

TEST (KYRSketch, ADimmedSketchIsCompositedAtAlpha102)
{
    const auto e = element ({ 0, 0, 4, 4 });
    CountingSketch sketch (e, false);
    sketch.defineFill (0, 0xFFFFFFFF);

    sketch.setDisabled (false);
    EXPECT_EQ (sketch.mDimChanged, 0) << "an unchanged value changes nothing";
    sketch.setDisabled (true);
    EXPECT_EQ (sketch.mDimmed, 1);
    EXPECT_EQ (sketch.mDimChanged, 1);

    auto target = QMXSurface::make (4, 4);
    sketch.paintLayers (target->getCanvas(), false);
    // Opaque white scaled by 102 / 255 gives 102, or 0x66, in alpha and in each premultiplied
    // colour byte.
    EXPECT_EQ (hex (target->getPixel (0, 0)), "66666666");   // premultiplied white at 102

    // dimmed by parameters as well: enabling the sketch keeps it dimmed and reports no change
    sketch.mDimChanged = 0;
    // A second, independent reason to be dimmed: the sketch stays dimmed as long as either one
    // holds.
    sketch.mDisabledByParameters = 1;
    sketch.setDisabled (false);
    EXPECT_EQ (sketch.mDimmed, 1);
    EXPECT_EQ (sketch.mDimChanged, 0);
}

TEST (KYRSketch, LayersPaintThroughTheTargetMatrixAndCompositeAtIdentity)
{
    const auto e = element ({ 0, 0, 10, 10 });
    CountingSketch sketch (e, false);
    sketch.defineSkiaDrawLayer (0, [] (QMXCanvas* c) { c->drawRect (QMXRect::makeXYWH (1, 1, 1, 1), kyr::canvas::QMXPaint (0xFFFF0000)); });
    // The layer's own paint is used for compositing only with this flag set. Its alpha of 128
    // turns opaque red into premultiplied 80800000.
    sketch.mLayers[0].mUseCustomPaint = 1;
    sketch.mLayers[0].mPaint.setAlpha (128);

    auto target = QMXSurface::make (8, 8);
    target->getCanvas()->scale (2.0f, 2.0f);
    sketch.paintLayers (target->getCanvas(), false);
    // design (1, 1)-(2, 2) is device (2, 2)-(4, 4); drawn once, not scaled again, at the paint's alpha
    EXPECT_EQ (target->getPixel (1, 1), 0u);
    EXPECT_EQ (hex (target->getPixel (2, 2)), "80800000");
    EXPECT_EQ (hex (target->getPixel (3, 3)), "80800000");
    EXPECT_EQ (target->getPixel (4, 4), 0u);

    // The surface and the pixel memory behind it go together, so no pointer to released pixels
    // stays in the layer.
    sketch.releaseGPUResources();
    EXPECT_EQ (sketch.mLayers[0].mSurface, nullptr);
    EXPECT_EQ (sketch.mLayers[0].mPixels.data, nullptr);
}

// Going from one layer to ten moves layer 0 to new storage, and its surface must still match its
// pixel buffer afterwards.
TEST (KYRSketch, LayersSurviveTheLayerListGrowing)
{
    const auto e = element ({ 0, 0, 4, 4 });
    CountingSketch sketch (e, false);
    sketch.defineFill (0, 0xFF00FF00);
    auto target = QMXSurface::make (4, 4);
    sketch.paintLayers (target->getCanvas(), false);
    sketch.defineFill (9, 0x00000000);   // moves layer 0 with its surface
    // Read after the growth and before the next paint, so the comparison below shows that this
    // paint reuses the buffer instead of allocating another.
    const auto* pixels = sketch.mLayers[0].mPixels.data;
    auto second = QMXSurface::make (4, 4);
    sketch.paintLayers (second->getCanvas(), false);
    EXPECT_EQ (sketch.mLayers[0].mPixels.data, pixels);
    EXPECT_EQ (hex (second->getPixel (0, 0)), "FF00FF00");
    // The buffer must start at a multiple of the alignment the SIMD layer asks for.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (pixels) % vKYR_simd()->alignment(), 0u);
}

TEST (KYRSketch, ALayerCompositesLikeItsWholeSurfaceWhateverItsPaint)
{
    // The layer draws a large shape, then a small one elsewhere: compositing only what the second
    // paint touched must give the target exactly what compositing the whole layer gives, with no
    // trace of the first shape; a paint that replaces rather than blends needs the whole layer.
    struct Row
    {
        const char* name;
        bool customPaint;
        std::uint8_t alpha;
        kyr::canvas::QMXBlendMode mode;
    };
    // The plain row leaves the custom paint off, so its alpha and mode are set on the layer but
    // take no part in compositing.
    const Row rows[] = { { "plain", false, 255, kyr::canvas::QMXBlendMode::srcOver },
                         { "translucent", true, 96, kyr::canvas::QMXBlendMode::srcOver },
                         { "replacing", true, 255, kyr::canvas::QMXBlendMode::src } };
    for (const auto& row : rows)
    {
        const auto e = element ({ 0, 0, 12, 12 });
        CountingSketch sketch (e, false);
        QMXRect shape = QMXRect::makeXYWH (0.5f, 0.5f, 10.0f, 10.0f);
        // The shape is captured by reference, so changing the variable between the two paints
        // changes what the same callback draws.
        sketch.defineSkiaDrawLayer (0, [&shape] (QMXCanvas* c) {
            kyr::canvas::QMXPaint paint (0xC0FF4000u);
            paint.setAntiAlias (true);
            c->drawOval (shape, paint);
        });
        sketch.mLayers[0].mUseCustomPaint = row.customPaint ? 1 : 0;
        sketch.mLayers[0].mPaint.setAlpha (row.alpha);
        sketch.mLayers[0].mPaint.setBlendMode (row.mode);

        auto first = QMXSurface::make (24, 24);
        first->getCanvas()->scale (2.0f, 2.0f);
        sketch.paintLayers (first->getCanvas(), false);
        // At scale 2 the first oval covers device (1, 1)-(21, 21) and this one (14.5, 13)-(20.5,
        // 17). Pixel (4, 4) thus lies in the first only, and (17, 15) close to the centre of the
        // second.
        shape = QMXRect::makeXYWH (7.25f, 6.5f, 3.0f, 2.0f);
        sketch.mLayers[0].mDirty = 1;

        auto target = QMXSurface::make (24, 24);
        // The opaque background tells the cases apart: a pixel the layer leaves alone keeps this
        // colour, one that is replaced by a transparent layer pixel becomes 0.
        target->getCanvas()->drawColor (0xFF203040u);
        target->getCanvas()->scale (2.0f, 2.0f);
        sketch.paintLayers (target->getCanvas(), false);

        auto expected = QMXSurface::make (24, 24);
        expected->getCanvas()->drawColor (0xFF203040u);
        const auto& layer = sketch.mLayers[0];
        ASSERT_NE (layer.mImage, nullptr);
        // The reference draws the layer's whole image one to one, at identity and with nearest
        // sampling, so no filtering can blur the comparison and exact equality is required.
        expected->getCanvas()->drawImageRect (*layer.mImage, { 0, 0, 24, 24 }, { 0, 0, 24, 24 }, kyr::canvas::QMXSampling::nearest,
                                              row.customPaint ? &layer.mPaint : nullptr, false);
        int differing = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                differing += target->getPixel (x, y) != expected->getPixel (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << row.name;
        // Guards against an equality that would hold merely because neither target received the
        // layer.
        EXPECT_NE (target->getPixel (17, 15), 0xFF203040u) << row.name << ": the small shape is drawn";
        // Blending a transparent layer pixel keeps the background, while the src mode copies it
        // over the background and leaves 0. Restricting that mode to the small shape's area would
        // miss this pixel.
        EXPECT_EQ (target->getPixel (4, 4), row.mode == kyr::canvas::QMXBlendMode::src ? 0u : 0xFF203040u) << row.name;
    }
}
