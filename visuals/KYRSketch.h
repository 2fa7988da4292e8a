#pragma once
// KYRSketch: base of every display of the editor. A sketch covers one GUI element's rectangle, paints
// through an ordered list of draw layers (each into its own raster surface, so unchanged layers are
// only composited) and is shown through its backing canvas. Render thread only.

#include "definition/QMXGuiElements.h"
#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXImage.h"
#include "platform/canvas/QMXPaint.h"
#include "platform/canvas/QMXSurface.h"
#include "visuals/KYRPixelBuffer.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SkiaCanvasWithBackingTexture;

namespace juce
{
class KeyPress;
class MouseEvent;
class QMXComponent;
class QMXSketchControl;
} // namespace juce

class KYRSketch
{
public:
    using QMXCanvas = kyr::canvas::QMXCanvas;
    using QMXPaint = kyr::canvas::QMXPaint;
    using QMXSampling = kyr::canvas::QMXSampling;

    // Draws a layer's surface onto a canvas with an optional paint and the given sampling.
    using CanvasDrawFunction = std::function<void (QMXCanvas*, const QMXPaint*, QMXSampling)>;

    // The edit a sketch returns from a mouse event; the host turns it into a host gesture.
    struct ParameterEdit
    {
        std::uint32_t parameterIndex = 0;
        float normalisedValue = 0.0f;
    };

    // Where the focus ring goes, in the sketch's element coordinates.
    struct FocusBounds
    {
        std::int32_t id = 0;
        std::uint32_t colour = 0;   // ARGB
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        float cornerRadius = 0.0f;
    };

    // One draw layer: its own surface, the size of the target it is composited onto.
    class SkiaDrawLayer
    {
    public:
        SkiaDrawLayer();
        ~SkiaDrawLayer() { releaseSurface(); }
        SkiaDrawLayer (SkiaDrawLayer&& other) noexcept;
        SkiaDrawLayer& operator= (SkiaDrawLayer&& other) noexcept;
        SkiaDrawLayer (const SkiaDrawLayer&) = delete;
        SkiaDrawLayer& operator= (const SkiaDrawLayer&) = delete;

        // Creates the surface at the target's pixel size with the target's matrix, unless there is
        // one. Raster only: the surface lives on a kernel-aligned buffer.
        void prepareSurface (QMXCanvas* target);
        void releaseSurface() noexcept;

        // 2 asks for a raster surface; the other values would allow a GPU surface, which this build
        // does not make.
        std::uint32_t mSurfaceMode = 0;
        std::unique_ptr<kyr::canvas::QMXSurface> mSurface;
        KYRPixelBuffer mPixels;
        // the surface's pixels as an image, for compositing without a copy
        std::unique_ptr<kyr::canvas::QMXImage> mImage;
        std::function<void (QMXCanvas*)> mDraw;
        // 0 clean, 1 repaint asked for by data, 2 by definition or animation
        std::uint32_t mDirty = 0;
        std::function<bool()> mAnimates;
        QMXSampling mSampling = QMXSampling::nearest;
        QMXPaint mPaint;
        std::uint8_t mUseCustomPaint = 0;
        std::uint8_t mMeterLayer = 0;
        std::uint8_t mHidden = 0;
        // both bound to this layer (rebound when the layer moves)
        std::function<void (QMXCanvas*, CanvasDrawFunction&)> mComposite;
        CanvasDrawFunction mDrawSurface;

    private:
        void bind();
    };

    // Looks the element up in guiElements (std::out_of_range "invalid map<K, T> key" when missing).
    KYRSketch (int id, bool subclassFlag, bool onlyAnimatedLayers);
    // A sketch over an element record of the caller's, which must outlive it.
    KYRSketch (const QMXGuiElementInfo& element, bool subclassFlag, bool onlyAnimatedLayers);

    virtual ~KYRSketch();
    virtual void update (float dt);
    virtual void releaseGPUResources();
    virtual FocusBounds getFocusBounds();
    // kinds 0 enter, 1 exit, 2 down, 3 up, 4 move, 5 drag; the event is in element coordinates
    virtual bool mouseEvent (int kind, const juce::MouseEvent& localEvent, std::vector<ParameterEdit>& edits);
    virtual bool handleKeyDown (const juce::KeyPress& key);
    virtual bool handleKeyUp (const juce::KeyPress& key);
    // Paints the layers that need it and composites them onto target (the backing canvas).
    virtual void paintLayers (QMXCanvas* target, bool force);
    virtual void reset();
    virtual void visibilityChanged();
    virtual void darkModeChanged();
    virtual void setFocusedId (int id);
    virtual void meteringChanged();
    virtual void setDisabled (bool disabled);
    virtual bool hitTest (float x, float y);
    // Keeps the sketch controls among components whose parameter belongs to this element.
    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components);
    virtual void setLayersHidden (bool hidden);

    void defineSkiaDrawLayer (unsigned index, std::function<void (QMXCanvas*)> draw);
    void defineSkiaDrawLayerAnimation (unsigned index, std::function<bool()> animates);
    void defineSkiaDrawLayerAnimatesContinuously (unsigned index);
    bool needsRender (bool force) const noexcept;

    // Inside the strip at the right edge of the basic page (x 404..466, y 0..428).
    static bool isInSidebar (const QMXRect4& bounds) noexcept;

    // Composite alpha of a dimmed sketch: 0.4 of 255, rounded.
    static constexpr std::uint8_t dimmedAlpha = 102;

    std::uint8_t mVisible = 0;
    std::int32_t mId;
    std::uint8_t mSubclassFlag;
    std::uint8_t mOnlyAnimatedLayers;
    const QMXGuiElementInfo* mElement;
    bool mInSidebar;
    std::vector<std::shared_ptr<juce::QMXSketchControl>> mSketchControls;
    // weight of the old value in the render-time average: 10^(-2/15)
    float mRenderTimeSmoothing = std::exp (-0.30701143f);
    std::uint8_t mNeedsRedraw = 0;
    std::uint8_t mDimChanged = 0;
    std::int32_t mZOrder = 0;
    std::int32_t mLanguage = 12;
    std::uint8_t mDarkMode = 0;
    std::uint8_t mMeteringEnabled = 1;
    // set on the render thread, read by the mouse handlers on the message thread
    std::atomic<std::uint8_t> mDoubleClickEntry { 0 };
    std::int32_t mFocusedId = -1;
    std::uint8_t mDisabled = 0;
    std::uint8_t mDisabledByParameters = 0;
    std::uint8_t mDimmed = 0;
    std::shared_ptr<SkiaCanvasWithBackingTexture> mBackingCanvas;
    std::vector<SkiaDrawLayer> mLayers;
    float mRenderTimeMs = 0.0f;

private:
    bool layerNeedsPaint (const SkiaDrawLayer& layer, bool force) const noexcept;
    bool layerSuppressed (const SkiaDrawLayer& layer) const noexcept { return layer.mMeterLayer != 0 && mMeteringEnabled == 0; }
    void compositeLayers (QMXCanvas* target);
};
