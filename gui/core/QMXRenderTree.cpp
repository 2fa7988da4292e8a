// The render tree: the message thread's walk that turns the visible Skia components into node values,
// and the render thread's per-node repaint, upload and compositing of those values.

#include "gui/core/QMXSkiaComponent.h"

#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXRenderTarget.h"
#include "gui/core/QMXTexture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <cmath>

using namespace juce::gl;

namespace juce
{
namespace
{
// the child's visible part in its own coordinates; all zeros when nothing of it is visible
Rectangle<float> clipForChild (const Component& parent, const Component& child, const Rectangle<float>& parentClip)
{
    // For a child at x = 80, 50 wide, in a parent clip of 0 to 100, c runs from -80 to 20. The
    // limits below cut that to 0 to 20, so 20 units of the child are visible.
    const auto c = child.getLocalArea (&parent, parentClip);
    const auto w = static_cast<float> (child.getWidth());
    const auto h = static_cast<float> (child.getHeight());
    const float left = std::max (c.getX(), 0.0f);
    const float right = std::min (w, c.getX() + c.getWidth());
    const float top = std::max (c.getY(), 0.0f);
    const float bottom = std::min (h, c.getY() + c.getHeight());
    // A negative extent means no overlap. Edges that just touch give a zero size, which
    // writeChildNodes filters out.
    if (right - left < 0.0f || bottom - top < 0.0f)
        return {};
    return { left, top, right - left, bottom - top };
}

// the origin in the nearest editor's coordinates (screen coordinates without one), in unscaled units
std::array<float, 2> editorPosition (const Component& component)
{
    Point<float> origin;
    if (auto* editor = component.findParentComponentOfClass<AudioProcessorEditor>())
        origin = editor->getLocalPoint (&component, Point<float>());
    else
        origin = component.localPointToGlobal (Point<float>());
    float scale = 1.0f;
    // The square root of the determinant is the scale of a uniform transform: an ancestor scaled
    // by 2 has determinant 4 and factor 2, so an origin of (200, 100) becomes (100, 50).
    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        if (ancestor->isTransformed())
            scale *= std::sqrt (std::abs (ancestor->getTransform().getDeterminant()));
    // A collapsed transform has determinant 0; dividing by it would put infinities or NaN into the
    // position.
    if (scale > 0.0f && std::isfinite (scale))
        origin /= scale;
    return { origin.x, origin.y };
}

// 1 when the component has the focus itself, 2 when a descendant at any depth has it, otherwise 0.
std::uint32_t focusStateOf (const Component& component)
{
    const auto* focused = Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return 0;
    if (focused == &component)
        return 1;
    return component.isParentOf (focused) ? 2 : 0;
}

Rectangle<float> wholeOf (const Component& component, const KYRChecked<Rectangle<float>>& clip)
{
    if (clip.isValid())
        return clip.get();
    return { 0.0f, 0.0f, static_cast<float> (component.getWidth()), static_cast<float> (component.getHeight()) };
}

// assigns only a value that differs, so that an unchanged node is not written to
template <typename T>
void refresh (T& field, const T& value, bool& changed)
{
    if (field == value)
        return;
    field = value;
    changed = true;
}
} // namespace

void QMXSkiaComponent::collectChildNodes (Component& parent, KYRChecked<Rectangle<float>> clip, std::vector<RenderNode>& out)
{
    bool changed = false;
    // Starting at out.size() appends behind the nodes already in the list instead of overwriting
    // them.
    writeChildNodes (parent, wholeOf (parent, clip), out, out.size(), changed);
}

bool QMXSkiaComponent::updateChildNodes (Component& parent, KYRChecked<Rectangle<float>> clip, std::vector<RenderNode>& nodes)
{
    return refreshChildNodes (parent, wholeOf (parent, clip), nodes);
}

QMXSkiaComponent::RenderNode QMXSkiaComponent::makeRenderNode (const Rectangle<float>& clip)
{
    RenderNode node;
    bool changed = false;
    refreshRenderNode (clip, node, changed);
    return node;
}

// Fills nodes in place from index on and returns the next free slot. Slots are matched by
// position, not by component, so an unchanged tree is compared without building new nodes. Nodes
// left over beyond the returned index are the caller's to remove.
std::size_t QMXSkiaComponent::writeChildNodes (Component& parent, const Rectangle<float>& clip, std::vector<RenderNode>& nodes, std::size_t index,
                                               bool& changed)
{
    for (auto* child : parent.getChildren())
    {
        const auto childClip = clipForChild (parent, *child, clip);
        if (! child->isVisible() || childClip.getWidth() <= 0.0f || childClip.getHeight() <= 0.0f)
            continue;
        if (auto* skia = dynamic_cast<QMXSkiaComponent*> (child))
        {
            if (index == nodes.size())
            {
                nodes.emplace_back();
                changed = true;
            }
            // The reference into nodes stays valid during the call, because the recursion grows
            // the node's own child list and not this one.
            skia->refreshRenderNode (childClip, nodes[index++], changed);
        }
        else
        {
            // A plain component gets no node. Its Skia descendants join the same list and so
            // become children of the nearest Skia ancestor, with their clip still narrowed by the
            // plain component.
            index = writeChildNodes (*child, childClip, nodes, index, changed);
        }
    }
    return index;
}

bool QMXSkiaComponent::refreshChildNodes (Component& parent, const Rectangle<float>& clip, std::vector<RenderNode>& nodes)
{
    bool changed = false;
    const auto count = writeChildNodes (parent, clip, nodes, 0, changed);
    // Slots past count belong to children that are gone or hidden: with three nodes from the last
    // tick and two written now, the third is erased.
    if (count < nodes.size())
    {
        nodes.erase (nodes.begin() + static_cast<std::ptrdiff_t> (count), nodes.end());
        changed = true;
    }
    return changed;
}

void QMXSkiaComponent::refreshRenderNode (const Rectangle<float>& clip, RenderNode& node, bool& changed)
{
    auto& info = node.info;
    // The flag is raised but not lowered, so a change deep in the tree still reaches the outermost
    // caller.
    if (refreshChildNodes (*this, clip, info.children))
        changed = true;
    refresh (info.alpha, getAlpha(), changed);
    refresh (info.visible, static_cast<std::uint8_t> (isVisible() ? 1 : 0), changed);
    refresh (info.focusState, focusStateOf (*this), changed);
    refresh (info.bounds, { getX(), getY(), getWidth(), getHeight() }, changed);
    refresh (info.position, editorPosition (*this), changed);
    refresh (info.clip, { clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight() }, changed);
    // The scaffold is the node's link to its render state. When a slot passes to another
    // component, this pointer is what tells the two apart.
    refresh (node.scaffold, scaffold, changed);
}

void QMXSkiaComponent::Scaffold::update (const NodeInfo& info)
{
    // Children added, removed or reordered change the composite even if no texture does. Equal
    // sizes are established first, so the loop can index both lists.
    bool changed = info.children.size() != mChildren.size();
    for (std::size_t i = 0; ! changed && i < info.children.size(); ++i)
        changed = info.children[i].scaffold != mChildren[i].scaffold;
    if (changed)
        mNeedsComposite = 1;

    mAlpha = info.alpha;
    mVisible = info.visible;
    mFocusState = info.focusState;
    mBounds = info.bounds;
    mPosition = info.position;
    mClip = info.clip;
    // The scaffold keeps its own copy, so rendering and compositing walk mChildren without going
    // back to the record.
    mChildren = info.children;

    for (const auto& child : mChildren)
        if (child.scaffold != nullptr)
            child.scaffold->update (child.info);
}

// Works in three stages: rebuild texture, pixels and surface when the size or scale changed, add
// or drop the render target as the alpha asks, then repaint, shift or keep the pixels. A stage
// that changes the picture sets mNeedsComposite, which compositeTree reads later in the pass.
void QMXSkiaComponent::Scaffold::renderToTexture (QMXGPUContext& context)
{
    auto texture = mTexture.lock();
    auto renderTarget = mRenderTarget.lock();
    const float s = context.pixelScale();
    const int width = mBounds[2];
    const int height = mBounds[3];

    bool recreated = false;
    bool newTexture = false;
    // A texture that no longer exists is handled like a size change, so the surface and pixel
    // memory are renewed with it.
    if (texture == nullptr || width != mTextureSize[0] || height != mTextureSize[1] || s != mRenderScale)
    {
        mNeedsComposite = 1;
        // Kept in component units, not pixels, because the test above compares them with the
        // bounds.
        mTextureSize = { width, height };
        mRenderScale = s;
        mNeedsRepaint.store (1);
        // one spare pixel for the subpixel shift of the content
        const auto pixelWidth = static_cast<int> (std::ceil (static_cast<float> (width) * s + 1.0f));
        // A height of 33 at scale 1.5 gives ceil (49.5 + 1) = 51 rows.
        const auto pixelHeight = static_cast<int> (std::ceil (static_cast<float> (height) * s + 1.0f));

        // An empty node holds no GPU resources. Its texture stays null, so later passes come back
        // into this branch until the size is positive.
        if (width <= 0 || height <= 0)
        {
            mSurface.reset();
            QMXTexture::releaseShared (mTexture);
            QMXTexture::releaseShared (mRenderTarget);
            return;
        }

        QMXTexture::releaseShared (mTexture);
        texture = std::make_shared<QMXTexture> (pixelWidth, pixelHeight);
        mTexture = texture;
        context.registerReleasable (texture);
        newTexture = true;
        // The target keeps its framebuffer and gets a colour texture of the new size. That texture
        // starts without the node's alpha, which the end of this method sets.
        if (renderTarget != nullptr)
        {
            renderTarget->width = static_cast<float> (pixelWidth);
            renderTarget->height = static_cast<float> (pixelHeight);
            renderTarget->create();
        }

        // the surface draws into mPixels: it goes first
        mSurface.reset();
        mPixels.reallocate (static_cast<unsigned> (pixelWidth) * static_cast<unsigned> (pixelHeight) * 4u);
        mSurface = kyr::canvas::QMXSurface::makeOver (mPixels.data, pixelWidth, pixelHeight, pixelWidth * 4);
        recreated = true;
        if (mSurface == nullptr || mSurface->getCanvas() == nullptr)
            return;
    }

    // Besides a changed alpha, a new texture without a target leads here, so a node that needs a
    // target gets one even when its alpha stayed the same.
    if (texture != nullptr && ((newTexture && renderTarget == nullptr) || mAlpha != mAppliedAlpha))
    {
        mNeedsComposite = 1;
        mAppliedAlpha = mAlpha;
        // Translucent nodes are drawn with their children into a target and faded as one picture.
        // Fading the parts singly at 0.5 would let overlapping ones show through each other.
        const bool wantsTarget = mAlpha < 1.0f || mForceRenderTarget != 0;
        if (wantsTarget && renderTarget == nullptr)
        {
            QMXTexture::releaseShared (mRenderTarget);
            renderTarget = std::make_shared<QMXRenderTarget> (texture->x, texture->y, static_cast<float> (texture->width),
                                                              static_cast<float> (texture->height));
            mRenderTarget = renderTarget;
            renderTarget->create();
            context.registerReleasable (renderTarget);
        }
        else if (! wantsTarget && renderTarget != nullptr)
        {
            QMXTexture::releaseShared (mRenderTarget);
            renderTarget.reset();
        }
    }

    auto* canvas = mSurface != nullptr ? mSurface->getCanvas() : nullptr;
    if (canvas == nullptr || texture == nullptr)
        return;

    // Reading and clearing in one step keeps a mark that arrives during painting for the next
    // pass. It comes after the early returns, so a request that can't be served yet is not lost.
    const bool repaint = mNeedsRepaint.exchange (0) != 0;
    // The pixels were cut to the old clip, so a part that has just become visible has nothing
    // painted in it.
    const bool clipChanged = ! mPaintedClip.isValid() || mPaintedClip.get() != mClip;
    if (clipChanged)
        mPaintedClip = mClip;
    const std::array<float, 2> p { mPosition[0] * s, mPosition[1] * s };
    const bool moved = ! mPixelPosition.isValid() || mPixelPosition.get() != p;
    if (moved)
        mPixelPosition = p;

    // A repaint already uses the new position, so a node that moved and was marked in the same
    // pass needs no separate shift.
    if (repaint || clipChanged)
        paintWithPainter (*texture, renderTarget.get(), *canvas, recreated);
    else if (moved)
    {
        // the old pixels are shown at the new place at once; the exact repaint waits until the node is still
        mNeedsComposite = 1;
        // The old fraction is baked into the pixels: content painted at 10.25 and moved to 20.75
        // puts the texture at 20.75 - 0.25 = 20.5.
        const auto offset = mSubpixelOffset.valueOr ({});
        texture->x = p[0] - offset[0];
        texture->y = p[1] - offset[1];
        if (renderTarget != nullptr)
        {
            renderTarget->x = texture->x;
            renderTarget->y = texture->y;
            if (renderTarget->colour != nullptr)
            {
                renderTarget->colour->x = texture->x;
                renderTarget->colour->y = texture->y;
            }
        }
        mFramesSinceMove = 1;
    }
    else if (mFramesSinceMove > 0)
    {
        // A move sets the counter to 1, the next two still passes raise it to 2 and 3, and the
        // third repaints, which resets it to 0. Another move in between starts the count again.
        if (mFramesSinceMove < 3)
            ++mFramesSinceMove;
        else
            paintWithPainter (*texture, renderTarget.get(), *canvas, recreated);
    }

    if (renderTarget != nullptr && renderTarget->colour != nullptr)
        renderTarget->colour->alpha = mAppliedAlpha;
}

// Splits the pixel position: the fraction goes into the canvas matrix and the whole part becomes
// the texture's place. Expects mPixelPosition and mPaintedClip to be set by renderToTexture
// beforehand.
void QMXSkiaComponent::Scaffold::paintWithPainter (QMXTexture& texture, QMXRenderTarget* renderTarget, kyr::canvas::QMXCanvas& canvas,
                                                   bool surfaceRecreated)
{
    mNeedsComposite = 1;
    const auto p = mPixelPosition.valueOr ({});
    // trunc cuts towards zero, so 10.25 splits into 10 and 0.25, and -10.25 into -10 and -0.25.
    const std::array<float, 2> f { p[0] - std::trunc (p[0]), p[1] - std::trunc (p[1]) };
    bool needsMatrix = surfaceRecreated;
    if (! mSubpixelOffset.isValid() || mSubpixelOffset.get() != f)
    {
        mSubpixelOffset = f;
        needsMatrix = true;
    }
    // Set outside the save and restore below, so the matrix stays on the canvas for later paints
    // and is rebuilt just for a new surface or another fraction. Translating before scaling keeps
    // the shift in pixels.
    if (needsMatrix)
    {
        canvas.resetMatrix();
        canvas.translate (f[0], f[1]);
        canvas.scale (mRenderScale, mRenderScale);
    }
    mFramesSinceMove = 0;

    const int saveCount = canvas.save();
    // The src mode replaces pixels instead of blending, so a transparent colour erases the last
    // picture. It runs before the clip to reach the whole surface.
    canvas.drawColor (0, kyr::canvas::QMXBlendMode::src);
    const auto& clip = mPaintedClip.valueOr ({});
    canvas.clipRect (kyr::canvas::QMXRect::makeXYWH (clip[0], clip[1], clip[2], clip[3]), kyr::canvas::QMXClipOp::intersect, true);
    if (auto painter = mPainter.load())
    {
        // an exception must not leave the render callback (it would end the host): the node stays blank
        // for this pass and is painted again on the next
        try
        {
            painter->paint (&canvas);
        }
        catch (...)
        {
            // saveCount + 1 is the level opened by the save above, so levels the painter left open
            // are closed before the half-drawn picture is erased.
            canvas.restoreToCount (saveCount + 1);
            canvas.drawColor (0, kyr::canvas::QMXBlendMode::src);
            mNeedsRepaint.store (1);
        }
    }
    canvas.restoreToCount (saveCount);

    const float x = std::trunc (p[0]);
    const float y = std::trunc (p[1]);
    // Comes after the painter's try block, so a failed paint uploads the blank picture rather than
    // a partial one.
    texture.upload (mPixels.data, x, y);
    if (renderTarget != nullptr)
    {
        renderTarget->x = x;
        renderTarget->y = y;
        if (renderTarget->colour != nullptr)
        {
            renderTarget->colour->x = x;
            renderTarget->colour->y = y;
        }
    }
}

// Fills textures without drawing them anywhere; the drawing is left to compositeTree.
void QMXSkiaComponent::Scaffold::renderTree (QMXGPUContext& context)
{
    renderToTexture (context);
    for (const auto& child : mChildren)
        if (child.scaffold != nullptr)
            child.scaffold->renderTree (context);
}

// A cached composite contains the whole subtree, so a change in any descendant makes it stale, not
// just one in the node itself.
bool QMXSkiaComponent::Scaffold::subtreeNeedsComposite() const
{
    if (mNeedsComposite != 0)
        return true;
    for (const auto& child : mChildren)
        if (child.scaffold != nullptr && child.scaffold->subtreeNeedsComposite())
            return true;
    return false;
}

void QMXSkiaComponent::Scaffold::compositeTree (QMXGPUContext& context)
{
    const auto renderTarget = mRenderTarget.lock();
    const auto texture = mTexture.lock();
    // Run after the node's own texture is drawn, which puts children above their parent and later
    // siblings above earlier ones.
    const auto compositeChildren = [this, &context] {
        for (const auto& child : mChildren)
            if (child.scaffold != nullptr)
                child.scaffold->compositeTree (context);
    };

    // Without a target of its own the node draws into the one current now, which may be an
    // ancestor's.
    if (renderTarget == nullptr || renderTarget->colour == nullptr)
    {
        if (texture != nullptr)
            context.quad->draw (*texture);
        mNeedsComposite = 0;
        compositeChildren();
        return;
    }

    // Asked before the flags are cleared further down; afterwards the subtree would look
    // unchanged.
    if (! subtreeNeedsComposite())
    {
        // the cached composite of the subtree
        context.quad->draw (*renderTarget->colour);
        return;
    }

    context.pushRenderTarget (renderTarget.get());
    // Transparent, so areas that no node covers let the background through when the composite is
    // drawn.
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    if (texture != nullptr)
        context.quad->draw (*texture);
    mNeedsComposite = 0;
    compositeChildren();
    context.popRenderTarget();
    // Drawn after the pop, because the texture can't be read while it is still the target being
    // written. The alpha that renderToTexture stored on it fades the subtree as a whole.
    context.quad->draw (*renderTarget->colour);
}
} // namespace juce
