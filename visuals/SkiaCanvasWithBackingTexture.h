#pragma once
// SkiaCanvasWithBackingTexture: a sketch's backing canvas. The sketch is painted in design units onto a
// raster surface of the element's physical size (origin floored to whole pixels, the fraction kept as
// an offset inside), and the pixels are uploaded into the texture that the host composites. Renders
// are skipped while the sketch's smoothed render time is over budget.

#include "definition/QMXParameterInfo.h"
#include "platform/canvas/QMXSurface.h"
#include "visuals/KYRPixelBuffer.h"

#include <array>
#include <functional>
#include <memory>

class KYRSketch;
class QMXGPUContext;
class QMXTexture;

class SkiaCanvasWithBackingTexture
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<double()>;

    // Where the rendered pixels go: into a GL texture (the editor; needs a current GL context for
    // setup, render and release), or nowhere (offscreen tests and benchmarks).
    enum class Target
    {
        texture,
        offscreen
    };

    // 1/240 s: a sketch whose average render time reaches it is skipped.
    static constexpr float renderBudgetMs = 4.1666665f;

    explicit SkiaCanvasWithBackingTexture (Target target = Target::texture, Clock clock = {});
    ~SkiaCanvasWithBackingTexture();
    SkiaCanvasWithBackingTexture (const SkiaCanvasWithBackingTexture&) = delete;
    SkiaCanvasWithBackingTexture& operator= (const SkiaCanvasWithBackingTexture&) = delete;

    // rectangle: the element's {x, y, width, height} in design units, scaled by the context's pixel
    // scale
    void setup (QMXGPUContext* context, const QMXRect4& rectangle);
    void setup (float scale, const QMXRect4& rectangle);
    void render (KYRSketch& sketch, bool force);
    bool isValid() const noexcept;
    void release();

    int getTextureWidth() const noexcept { return mTextureWidth; }
    int getTextureHeight() const noexcept { return mTextureHeight; }
    kyr::canvas::QMXSurface* getSurface() noexcept { return mSurface.get(); }
    const std::shared_ptr<QMXTexture>& getTexture() const noexcept { return mTexture; }

    // Always false: this build renders on the CPU and uploads.
    bool mGPU = false;
    std::array<float, 2> mOrigin {};
    std::array<float, 4> mSourceRect {};
    std::unique_ptr<kyr::canvas::QMXSurface> mSurface;
    std::shared_ptr<QMXTexture> mTexture;
    KYRPixelBuffer mPixels;

private:
    Target mTarget;
    Clock mClock;
    int mTextureWidth = 0;
    int mTextureHeight = 0;
};
