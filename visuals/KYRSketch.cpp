/*
 * Draws a display as a stack of retained raster layers, so unchanged ones need not be repainted.
 * defineSkiaDrawLayer stores a draw function and marks its layer dirty; needsRender reports
 * pending work; paintLayers repaints the layers that need it on their own surfaces, then
 * composites the shown ones onto the target in index order, inside one faded group when the sketch
 * is dimmed. Surfaces are made when a layer is first painted and stay until released. Several
 * event handlers here do nothing and leave the work to derived classes.
 */
#include "visuals/KYRSketch.h"

#include "vector/KYRCheckedAccess.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

using kyr::canvas::QMXCanvas;
using kyr::canvas::QMXRect;

namespace
{
const QMXGuiElementInfo& elementFor (int id)
{
    const auto& elements = guiElements();
    const auto it = elements.find (id);
    if (it == elements.end())
        kyr::throwBadKey();
    return it->second;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// SkiaDrawLayer

KYRSketch::SkiaDrawLayer::SkiaDrawLayer()
{
    bind();
}

KYRSketch::SkiaDrawLayer::SkiaDrawLayer (SkiaDrawLayer&& other) noexcept
{
    *this = std::move (other);
}

KYRSketch::SkiaDrawLayer& KYRSketch::SkiaDrawLayer::operator= (SkiaDrawLayer&& other) noexcept
{
    if (this == &other)
        return *this;
    mSurfaceMode = other.mSurfaceMode;
    // The old image and surface refer to the old pixel bytes, so they are replaced before the move
    // into mPixels frees those bytes.
    mImage = std::move (other.mImage);
    mSurface = std::move (other.mSurface);
    mPixels = std::move (other.mPixels);
    mDraw = std::move (other.mDraw);
    mDirty = other.mDirty;
    mAnimates = std::move (other.mAnimates);
    mSampling = other.mSampling;
    mPaint = other.mPaint;
    mUseCustomPaint = other.mUseCustomPaint;
    mMeterLayer = other.mMeterLayer;
    mHidden = other.mHidden;
    // the composite functions capture the layer they belong to, so they are made afresh here
    bind();
    return *this;
}

void KYRSketch::SkiaDrawLayer::bind()
{
    mComposite = [this] (QMXCanvas* canvas, CanvasDrawFunction& draw) {
        draw (canvas, mUseCustomPaint != 0 ? &mPaint : nullptr, mSampling);
    };
    // mImage is a separate cairo surface over the bytes that mSurface paints, so it is marked
    // dirty before each draw; otherwise cairo could use something it cached from older pixels.
    mDrawSurface = [this] (QMXCanvas* canvas, const QMXPaint* paint, QMXSampling sampling) {
        if (mSurface == nullptr || mImage == nullptr)
            return;
        // the surface already holds device pixels: draw them 1:1 whatever the target's matrix
        cairo_surface_mark_dirty (mImage->cairoSurface());
        const auto w = static_cast<float> (mSurface->width()), h = static_cast<float> (mSurface->height());
        QMXRect area { 0.0f, 0.0f, w, h };
        // Drawn over the target, the transparent pixels the paint left untouched change nothing: only
        // the touched ones (whole pixels, so 1:1 sampling stays exact) are composited.
        if (paint == nullptr || paint->getBlendMode() == kyr::canvas::QMXBlendMode::srcOver)
        {
            // Other blend modes can change the target even under transparent pixels, so they take
            // the whole area. Here, on a surface 200 pixels wide, touched bounds of -3 to 50
            // become 0 to 50.
            const QMXRect touched = mSurface->getCanvas()->getTouchedBounds();
            area = { std::max (touched.left, 0.0f), std::max (touched.top, 0.0f), std::min (touched.right, w), std::min (touched.bottom, h) };
            if (area.isEmpty())
                return;
        }
        canvas->save();
        canvas->resetMatrix();
        canvas->drawImageRect (*mImage, area, area, sampling, paint, false);
        canvas->restore();
    };
}

void KYRSketch::SkiaDrawLayer::prepareSurface (QMXCanvas* target)
{
    // An existing surface is kept even if the target's size or matrix has changed; releaseSurface
    // must run first to get a new one.
    if (mSurface != nullptr || target == nullptr)
        return;
    // The target's pixel size: its device clip, which is the whole surface on an unclipped backing
    // canvas.
    const QMXRect device = target->getDeviceClipBounds();
    // Measured from 0, not from the clip's left edge, so layer pixels line up with target pixels
    // when composited; 300.5 rounds up to 301.
    const int width = static_cast<int> (std::ceil (device.right));
    const int height = static_cast<int> (std::ceil (device.bottom));
    if (width <= 0 || height <= 0 || width > kyr::canvas::QMXSurface::maxDimension
        || height > kyr::canvas::QMXSurface::maxDimension)
        return;

    KYRPixelBuffer pixels (width, height);
    auto surface = kyr::canvas::QMXSurface::makeOver (pixels.data, width, height, width * 4);
    cairo_surface_t* view = cairo_image_surface_create_for_data (pixels.data, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (surface == nullptr || cairo_surface_status (view) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (view);
        return;
    }
    mImage = std::make_unique<kyr::canvas::QMXImage> (view);
    // Moving the buffer hands over the pointer without moving the bytes, so the surface and the
    // view made over them stay valid.
    mPixels = std::move (pixels);
    mSurface = std::move (surface);
    mSurface->getCanvas()->setMatrix (target->getTotalMatrix());
    mSurface->getCanvas()->clear (0);
}

void KYRSketch::SkiaDrawLayer::releaseSurface() noexcept
{
    mImage.reset();
    mSurface.reset();
    mPixels.release();
}

// ---------------------------------------------------------------------------------------------------
// KYRSketch

KYRSketch::KYRSketch (int id, bool subclassFlag, bool onlyAnimatedLayers)
    : KYRSketch (elementFor (id), subclassFlag, onlyAnimatedLayers)
{
    mId = id;
}

KYRSketch::KYRSketch (const QMXGuiElementInfo& element, bool subclassFlag, bool onlyAnimatedLayers)
    : mId (element.id),
      mSubclassFlag (subclassFlag ? 1 : 0),
      mOnlyAnimatedLayers (onlyAnimatedLayers ? 1 : 0),
      mElement (&element),
      mInSidebar (isInSidebar (element.bounds))
{
}

KYRSketch::~KYRSketch() = default;

bool KYRSketch::isInSidebar (const QMXRect4& b) noexcept
{
    return b.x >= 404.0f && b.x + b.width <= 404.0f + 62.0f && b.y >= 0.0f && b.y + b.height <= 428.0f;
}

void KYRSketch::update (float) {}

void KYRSketch::releaseGPUResources()
{
    if (mBackingCanvas != nullptr)
        mBackingCanvas->release();
    for (auto& layer : mLayers)
        layer.releaseSurface();
}

KYRSketch::FocusBounds KYRSketch::getFocusBounds()
{
    return {};
}

bool KYRSketch::mouseEvent (int, const juce::MouseEvent&, std::vector<ParameterEdit>&)
{
    return false;
}

bool KYRSketch::handleKeyDown (const juce::KeyPress&)
{
    return false;
}

bool KYRSketch::handleKeyUp (const juce::KeyPress&)
{
    return false;
}

bool KYRSketch::layerNeedsPaint (const SkiaDrawLayer& layer, bool force) const noexcept
{
    // Without force, a sketch limited to animated layers ignores state 1 and waits for 2; the
    // layer stays dirty meanwhile, so a later forced call can paint it.
    if (force || mOnlyAnimatedLayers == 0)
        return layer.mDirty != 0;
    return layer.mDirty == 2;
}

void KYRSketch::paintLayers (QMXCanvas* target, bool force)
{
    for (auto& layer : mLayers)
    {
        if (! layer.mDraw)
            continue;
        // mNeedsRedraw overrides the other tests and paints clean and suppressed layers too.
        // Otherwise a suppressed meter layer is skipped but stays dirty, so its pending paint is
        // not lost while metering is off.
        const bool paint = mNeedsRedraw != 0 || (layerNeedsPaint (layer, force) && ! layerSuppressed (layer));
        if (! paint)
            continue;
        layer.prepareSurface (target);
        if (layer.mSurface == nullptr)
            continue;
        QMXCanvas* canvas = layer.mSurface->getCanvas();
        canvas->clear (0);
        // transparent again: only what the draw function touches needs compositing
        canvas->resetTouchedBounds();
        // a draw function that leaves its saves open must not shift the next paint
        const int saveCount = canvas->save();
        layer.mDraw (canvas);
        canvas->restoreToCount (saveCount);
        layer.mDirty = 0;
    }

    if (mDimmed == 0)
    {
        compositeLayers (target);
        return;
    }
    // Fading the group once keeps overlaps even: two opaque layers each drawn at 0.4 would cover 1
    // - 0.6 x 0.6 = 0.64 where they overlap, while the group covers 0.4 there.
    target->saveLayerAlpha (nullptr, dimmedAlpha);
    compositeLayers (target);
    target->restore();
}

void KYRSketch::compositeLayers (QMXCanvas* target)
{
    for (auto& layer : mLayers)
        if (layer.mSurface != nullptr && layer.mSurface->getCanvas() != nullptr && layer.mHidden == 0
            && ! layerSuppressed (layer))
            layer.mComposite (target, layer.mDrawSurface);
}

void KYRSketch::reset() {}

void KYRSketch::visibilityChanged() {}

void KYRSketch::darkModeChanged() {}

void KYRSketch::setFocusedId (int id)
{
    mFocusedId = id;
}

void KYRSketch::meteringChanged() {}

void KYRSketch::setDisabled (bool disabled)
{
    const std::uint8_t value = disabled ? 1 : 0;
    if (value == mDisabled)
        return;
    mDisabled = value;
    const std::uint8_t dimmed = (mDisabled != 0 || mDisabledByParameters != 0) ? 1 : 0;
    // Only a flip of the combined state counts: disabling a sketch already dimmed through
    // mDisabledByParameters changes mDisabled but asks for no new composite.
    if (dimmed != mDimmed)
    {
        mDimmed = dimmed;
        mDimChanged = 1;
    }
}

bool KYRSketch::hitTest (float x, float y)
{
    // The point is relative to the element's own corner, so b.x and b.y play no part. Edges count
    // as hits, and an element without area is never hit.
    const auto& b = mElement->bounds;
    return b.width > 0.0f && b.height > 0.0f && x >= 0.0f && x <= b.width && y >= 0.0f && y <= b.height;
}

void KYRSketch::setLayersHidden (bool hidden)
{
    for (auto& layer : mLayers)
        layer.mHidden = hidden ? 1 : 0;
    mNeedsRedraw = 1;
}

void KYRSketch::defineSkiaDrawLayer (unsigned index, std::function<void (QMXCanvas*)> draw)
{
    // Indexes skipped by the resize get layers with no draw function, which paintLayers passes
    // over.
    if (index >= mLayers.size())
        mLayers.resize (index + 1);
    auto& layer = mLayers[index];
    layer.mDraw = std::move (draw);
    // State 2 gets the new drawing painted even in a sketch limited to animated layers.
    layer.mDirty = 2;
    layer.mMeterLayer = mElement->receivesMeterData ? 1 : 0;
}

void KYRSketch::defineSkiaDrawLayerAnimation (unsigned index, std::function<bool()> animates)
{
    // An index without a layer is ignored, so the layer must be defined first.
    if (index < mLayers.size())
        mLayers[index].mAnimates = std::move (animates);
}

void KYRSketch::defineSkiaDrawLayerAnimatesContinuously (unsigned index)
{
    defineSkiaDrawLayerAnimation (index, [] { return true; });
}

bool KYRSketch::needsRender (bool force) const noexcept
{
    // A dimming change leaves the layers clean, so it is tested separately to get the new alpha
    // composited.
    if (mNeedsRedraw != 0 || mDimChanged != 0)
        return true;
    return std::any_of (mLayers.begin(), mLayers.end(), [&] (const SkiaDrawLayer& l) { return layerNeedsPaint (l, force); });
}
