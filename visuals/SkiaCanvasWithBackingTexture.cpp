/*
 * Draws a KYRSketch on the CPU into a pixel buffer and, for the texture target, uploads the result
 * to a QMXTexture. The surface paints straight into the buffer's memory, so the two are made
 * together and the surface is dropped first. render does nothing until setup has succeeded, and
 * setup begins by releasing what an earlier one made. The time a render takes feeds the sketch's
 * running average, which decides whether the next is skipped.
 */
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXTexture.h"
#include "visuals/KYRSketch.h"

#include <chrono>
#include <cmath>

namespace
{
double steadyMilliseconds()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

SkiaCanvasWithBackingTexture::SkiaCanvasWithBackingTexture (Target target, Clock clock)
    : mTarget (target), mClock (clock ? std::move (clock) : Clock (&steadyMilliseconds))
{
}

SkiaCanvasWithBackingTexture::~SkiaCanvasWithBackingTexture()
{
    // the GL texture is not touched here: its owner releases GL names on the render thread
    mSurface.reset();
    mPixels.release();
}

void SkiaCanvasWithBackingTexture::setup (QMXGPUContext* context, const QMXRect4& rectangle)
{
    setup (context != nullptr ? context->pixelScale() : 1.0f, rectangle);
}

void SkiaCanvasWithBackingTexture::setup (float scale, const QMXRect4& rectangle)
{
    release();

    const float x = rectangle.x * scale, y = rectangle.y * scale;
    const float width = rectangle.width * scale, height = rectangle.height * scale;
    // Scale 1.5, x 3 and width 5 give a physical x of 4.5 and width of 7.5: origin 4, fx 0.5,
    // source width 8 and a texture 8 pixels wide.
    mOrigin = { std::floor (x), std::floor (y) };
    const float fx = x - mOrigin[0], fy = y - mOrigin[1];
    mSourceRect = { 0.0f, 0.0f, width + fx, height + fy };

    mTextureWidth = static_cast<int> (std::ceil (x + width - std::floor (x)));
    mTextureHeight = static_cast<int> (std::ceil (y + height - std::floor (y)));
    if (mTextureWidth <= 0 || mTextureHeight <= 0 || mTextureWidth > kyr::canvas::QMXSurface::maxDimension
        || mTextureHeight > kyr::canvas::QMXSurface::maxDimension)
        return;

    if (mTarget == Target::texture)
    {
        mTexture = std::make_shared<QMXTexture> (mTextureWidth, mTextureHeight);
        mTexture->x = mOrigin[0];
        mTexture->y = mOrigin[1];
    }

    mPixels = KYRPixelBuffer (mTextureWidth, mTextureHeight);
    mSurface = kyr::canvas::QMXSurface::makeOver (mPixels.data, mTextureWidth, mTextureHeight, mTextureWidth * 4);
    if (mSurface != nullptr && mSurface->getCanvas() != nullptr)
    {
        // the sketch paints in design units relative to its element
        mSurface->getCanvas()->translate (fx, fy);
        // Scaling after the translation leaves fx and fy in physical pixels: with scale 1.5 and fx
        // 0.5, design x 5 lands at 5 * 1.5 + 0.5 = 8.
        mSurface->getCanvas()->scale (scale, scale);
    }
}

bool SkiaCanvasWithBackingTexture::isValid() const noexcept
{
    const bool surface = mSurface != nullptr && mSurface->getCanvas() != nullptr && mPixels.data != nullptr;
    return surface && (mTarget == Target::offscreen || mTexture != nullptr);
}

void SkiaCanvasWithBackingTexture::render (KYRSketch& sketch, bool force)
{
    if (! isValid())
        return;
    if (sketch.mRenderTimeMs >= renderBudgetMs)
    {
        // the texture keeps its last contents until the average has decayed below the budget
        sketch.mRenderTimeMs *= sketch.mRenderTimeSmoothing;
        return;
    }

    auto* canvas = mSurface->getCanvas();
    canvas->clear (0);
    const double start = mClock();
    // Layers may change the matrix; restoring to this count keeps the offset and scale from setup
    // for the next frame.
    const int saveCount = canvas->save();
    sketch.paintLayers (canvas, force);
    if (mTexture != nullptr)
        mTexture->upload (mPixels.data, mOrigin[0], mOrigin[1]);
    const auto elapsed = static_cast<float> (mClock() - start);
    // With a factor of 0.9, an average of 2 ms and a render of 4 ms give (2 - 4) * 0.9 + 4 = 2.2
    // ms.
    sketch.mRenderTimeMs = (sketch.mRenderTimeMs - elapsed) * sketch.mRenderTimeSmoothing + elapsed;
    sketch.mNeedsRedraw = 0;
    canvas->restoreToCount (saveCount);
}

void SkiaCanvasWithBackingTexture::release()
{
    mSurface.reset();
    if (mTexture != nullptr)
    {
        mTexture->releaseGPUResources();
        mTexture.reset();
    }
    mPixels.release();
    mTextureWidth = mTextureHeight = 0;
}
