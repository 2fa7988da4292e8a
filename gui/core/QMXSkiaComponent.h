#pragma once
// juce::QMXSkiaComponent: a JUCE component that JUCE never paints. Its painter draws it on the render
// thread; everything the two threads share lives in its Scaffold and crosses lock-free.

#include "gui/core/KYRAtomicSharedPtr.h"
#include "gui/core/QMXAnimator.h"
#include "gui/core/QMXColorPalette.h"
#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXSurface.h"
#include "vector/KYRArray.h"
#include "vector/KYRChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QMXTexture;
class QMXRenderTarget;
class QMXGPUContext;

namespace juce
{
class QMXLookAndFeel;

class QMXSkiaComponent : public Component
{
public:
    class Scaffold;
    class PainterBase;
    struct RenderNode;

    // what the render tree copies from a component on every editor tick
    struct NodeInfo
    {
        float alpha = 1.0f;
        std::uint8_t visible = 0;
        std::uint32_t focusState = 0;
        std::array<std::int32_t, 4> bounds {};
        std::array<float, 2> position {};
        std::array<float, 4> clip {};
        std::vector<RenderNode> children;

        bool operator== (const NodeInfo&) const = default;
    };

    struct RenderNode
    {
        std::shared_ptr<Scaffold> scaffold;
        NodeInfo info;

        bool operator== (const RenderNode&) const = default;
    };

    QMXSkiaComponent();
    ~QMXSkiaComponent() override;

    void visibilityChanged() override;
    void alphaChanged() override;
    // does nothing here; derived classes of the framework keep its place
    virtual void skiaComponentExtension() {}

    void setPainter (std::shared_ptr<PainterBase> painter);
    // asks for new pixels (any thread); returns whether a repaint was already pending
    bool markNeedsRepaint();
    std::uint32_t getColour (int id) const;

    const std::shared_ptr<Scaffold>& getScaffold() const noexcept { return scaffold; }

    // Message thread, every editor tick: appends the nodes of the parent's children. The clip is in the
    // parent's coordinates; an invalid clip stands for the whole parent. Plain JUCE components are
    // flattened away: the Skia components below them become siblings at this level.
    static void collectChildNodes (Component& parent, KYRChecked<Rectangle<float>> clip, std::vector<RenderNode>& out);
    // The same walk over a node list that an earlier walk of the same parent filled: afterwards the list
    // holds what collectChildNodes would append to an empty one, but nodes that did not change are left
    // as they are and the vectors keep their storage, so a walk that finds nothing new neither copies
    // nor allocates. Returns whether anything changed.
    static bool updateChildNodes (Component& parent, KYRChecked<Rectangle<float>> clip, std::vector<RenderNode>& nodes);
    // this component's node, with its subtree, for a clip in its own coordinates
    RenderNode makeRenderNode (const Rectangle<float>& clip);

protected:
    std::shared_ptr<Scaffold> scaffold;

private:
    // writes the nodes of the parent's children into nodes from index on, bringing a node already there
    // up to date and appending the others; returns the index past the last one written
    static std::size_t writeChildNodes (Component& parent, const Rectangle<float>& clip, std::vector<RenderNode>& nodes, std::size_t index,
                                        bool& changed);
    static bool refreshChildNodes (Component& parent, const Rectangle<float>& clip, std::vector<RenderNode>& nodes);
    // brings a node up to date with this component and its subtree
    void refreshRenderNode (const Rectangle<float>& clip, RenderNode& node, bool& changed);
};

// Draws a component on the render thread from data that the component publishes.
class QMXSkiaComponent::PainterBase
{
public:
    PainterBase() = default;
    explicit PainterBase (std::size_t animatorCount) : animators (animatorCount) {}
    virtual ~PainterBase() = default;
    virtual void paint (kyr::canvas::QMXCanvas* canvas) = 0;

    QMXAnimatorSet animators;
};

// The component's state shared with the render tree; may outlive the component.
class QMXSkiaComponent::Scaffold
{
public:
    // takes the shared look and feel
    Scaffold();
    // with a given look and feel (its palette is the fallback of getColour; may be null)
    explicit Scaffold (std::shared_ptr<QMXLookAndFeel> lookAndFeel);
    // marks its texture and render target stale, so the render thread deletes them
    ~Scaffold();
    Scaffold (const Scaffold&) = delete;
    Scaffold& operator= (const Scaffold&) = delete;

    void setPainter (std::shared_ptr<PainterBase> painter);
    // own overrides, then the look and feel's palette, then 0 (any thread, no lock)
    std::uint32_t getColour (int id) const;
    // message thread; copy on write of the overrides; does not ask for a repaint
    void setColour (int id, std::uint32_t argb);

    // The render pass (render thread). update applies a new node description and never touches GL;
    // renderToTexture repaints this node on the CPU only when its size, scale, clip or repaint flag asks
    // for it; compositeTree draws the subtree into the current render target.
    void update (const NodeInfo& info);
    void renderToTexture (QMXGPUContext& context);
    void paintWithPainter (QMXTexture& texture, QMXRenderTarget* renderTarget, kyr::canvas::QMXCanvas& canvas, bool surfaceRecreated);
    void renderTree (QMXGPUContext& context);
    bool subtreeNeedsComposite() const;
    void compositeTree (QMXGPUContext& context);

    std::uint8_t mForceRenderTarget = 0;
    std::uint8_t mNeedsComposite = 1;
    std::atomic<std::uint8_t> mNeedsRepaint { 1 };
    float mAlpha = 1.0f;
    std::uint8_t mVisible = 0;
    std::uint32_t mFocusState = 0;
    std::array<std::int32_t, 4> mBounds {};
    std::array<float, 2> mPosition {};
    std::array<float, 4> mClip {};
    std::vector<RenderNode> mChildren;
    KYRArray<std::uint8_t> mPixels;
    // draws into mPixels, so it is declared after them and destroyed first
    std::unique_ptr<kyr::canvas::QMXSurface> mSurface;
    std::array<std::int32_t, 2> mTextureSize {};
    float mAppliedAlpha = 1.0f;
    float mRenderScale = 1.0f;
    std::int32_t mFramesSinceMove = 0;
    KYRChecked<std::array<float, 2>> mPixelPosition;
    KYRChecked<std::array<float, 4>> mPaintedClip;
    KYRChecked<std::array<float, 2>> mSubpixelOffset;
    KYRAtomicSharedPtr<PainterBase> mPainter;
    std::weak_ptr<QMXTexture> mTexture;
    std::weak_ptr<QMXRenderTarget> mRenderTarget;
    std::mutex mColourLock;
    KYRAtomicSharedPtr<QMXColorPalette> mColourOverrides;
    std::shared_ptr<QMXLookAndFeel> mLookAndFeel;
};
} // namespace juce
