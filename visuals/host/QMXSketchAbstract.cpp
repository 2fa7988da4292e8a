/*
 * Hosts a set of child sketches: holds their parameter values, paints and composites them, and
 * routes mouse and key input to them. applyParameterValues takes in new values; prepareFrame
 * updates the children and rebuilds mVisibleChildren, and renderToTarget draws from that list, so
 * prepareFrame has to run first. mChildren is kept in z order: drawing runs up it, hit testing
 * runs down it, and mFocusChild and mActiveChild are positions in it. A child whose render throws
 * lands in mFailedIds and is left out while its id stays there.
 */
#include "visuals/host/QMXSketchAbstract.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/core/QMXComponentUtils.h"
#include "gui/core/QMXGLStateSaver.h"
#include "vector/KYRDenormalGuard.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

using namespace juce::gl;

namespace
{
double steadyMilliseconds()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts an animator at its end position: it runs for the frame it starts in and the next.
void startAtEnd (QMXAnimator& animator) noexcept
{
    animator.mCompleting.store (0);
    animator.running.store (1);
    animator.finalFramePending.store (1);
    animator.progress.store (1.0f);
}
} // namespace

// Both floats share one 64-bit word so that an atomic can swap them together: value in the low
// half, earlierValue in the high half. Value 1.0 (0x3F800000) with earlier 0.5 (0x3F000000) packs
// to 0x3F0000003F800000.
std::uint64_t QMXSketchAbstract::packPair (float value, float earlierValue) noexcept
{
    return (static_cast<std::uint64_t> (std::bit_cast<std::uint32_t> (earlierValue)) << 32)
           | std::bit_cast<std::uint32_t> (value);
}

std::pair<float, float> QMXSketchAbstract::unpackPair (std::uint64_t bits) noexcept
{
    return { std::bit_cast<float> (static_cast<std::uint32_t> (bits)), std::bit_cast<float> (static_cast<std::uint32_t> (bits >> 32)) };
}

QMXSketchAbstract::QMXSketchAbstract (const QMXSketchVisualParams& visualParams, Clock clock)
    : mVisualParams (visualParams), mGPU (visualParams.gpu), mClock (clock ? std::move (clock) : Clock (steadyMilliseconds))
{
    mValueViews.resize (numParameters);
    mDisplayViews.resize (numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto at = static_cast<std::size_t> (i);
        // The views point into this object's own arrays, so they follow value changes without
        // being refreshed, but views copied to another object would still point here.
        mValueViews[at] = { &mValues.plain[at], &mValues.changed[at], &mValues.increased[at], &mValues.decreased[at] };
        mDisplayViews[at] = { &mDisplay.plain[at], &mDisplay.changed[at], &mDisplay.increased[at], &mDisplay.decreased[at] };
    }
    mOpenGestures.reserve (2 * numParameters);
    mValueAnimator.setDurationMs (100.0f);
    mLastSecond = mClock();
}

QMXSketchAbstract::~QMXSketchAbstract() = default;

void QMXSketchAbstract::addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>>) {}
void QMXSketchAbstract::update (float) {}
void QMXSketchAbstract::afterUpdate (float) {}

void QMXSketchAbstract::setTransport (const std::pair<double, double>& transport)
{
    tempoChanged (transport.second);
}

void QMXSketchAbstract::tempoChanged (double) {}

bool QMXSketchAbstract::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void QMXSketchAbstract::filesDropped (const juce::StringArray&, int, int, std::vector<ParameterEdit>&) {}

void QMXSketchAbstract::reset()
{
    resetMeters();
}

void QMXSketchAbstract::darkModeChanged() {}
void QMXSketchAbstract::advancedPaneChanged() {}

bool QMXSketchAbstract::handleKeyDown (QMXKeyEvent& event)
{
    // Loaded once, so the range check and the lookup use the same index even if the focus changes
    // in between; -1 means no child has it.
    const int index = mFocusChild.load();
    if (index < 0 || index >= static_cast<int> (mChildren.size()))
        return false;
    if (event.key.getKeyCode() == juce::KeyPress::escapeKey)
        QMXComponentUtils::repaintEditor (event.originator);
    return mChildren[static_cast<std::size_t> (index)]->handleKeyDown (event.key);
}

bool QMXSketchAbstract::handleKeyUp (QMXKeyEvent& event)
{
    const int index = mFocusChild.load();
    if (index < 0 || index >= static_cast<int> (mChildren.size()))
        return false;
    return mChildren[static_cast<std::size_t> (index)]->handleKeyUp (event.key);
}

bool QMXSketchAbstract::isHandlerFor (juce::Component*)
{
    return mFocusChild.load() != -1;
}

void QMXSketchAbstract::addChildSketch (std::shared_ptr<KYRSketch> child)
{
    mChildren.push_back (std::move (child));
    // Stable, so children of equal mZOrder keep the order they were added in. The sort can shift
    // positions, so an index already stored in mFocusChild or mActiveChild may then mean another
    // child.
    std::stable_sort (mChildren.begin(), mChildren.end(),
                      [] (const auto& a, const auto& b) { return a->mZOrder < b->mZOrder; });
    mVisibleChildren.reserve (mChildren.size());
}

void QMXSketchAbstract::restartClock() noexcept
{
    mLastSecond = mClock();
}

// Unless offscreen, the given GL context must be current on this thread; otherwise the frame is
// left unprepared and mVisibleChildren keeps its last contents. refresh allows a scale change and
// the release of hidden children's resources.
void QMXSketchAbstract::prepareFrame (juce::OpenGLContext* context, bool refresh)
{
    if (! mOffscreen && (context == nullptr || juce::OpenGLContext::getCurrentContext() != context))
        return;

    if (refresh)
    {
        const float renderingScale = context != nullptr ? static_cast<float> (context->getRenderingScale()) : 1.0f;
        // A rendering scale of 2 and a frame scale of 1.5 make 3 physical pixels per design unit.
        // When the product changes, the children release their resources, because canvases made
        // for the old scale have the wrong pixel size.
        const float scale = renderingScale * mFrameScale.load();
        if (scale != mPhysicalScale)
        {
            for (auto& child : mChildren)
                child->releaseGPUResources();
            mPhysicalScale = scale;
        }
        if (! mOffscreen)
        {
            if (mGPUContext == nullptr)
                mGPUContext = QMXGPUContext::create();
            mGPUContext->scaleA = scale;
            mGPUContext->scaleB = 1.0f;
        }
    }

    const KYRDenormalGuard denormals;
    if (mClock() - mLastSecond >= 1000.0)
    {
        mForceRender = 1;
        restartClock();
    }
    update (frameStep);
    prepareChildren (refresh);
    afterUpdate (frameStep);
}

// Rebuilds the draw list. visibilityChanged is called when mVisible flips, not every frame, and a
// returning child is told before its canvas is made and before its update.
void QMXSketchAbstract::prepareChildren (bool refresh)
{
    mVisibleChildren.clear();
    for (auto& child : mChildren)
    {
        const bool inView = ! isOutOfView (*child) && mFailedIds.count (child->mId) == 0;
        if (! inView)
        {
            if (refresh)
                child->releaseGPUResources();
            if (child->mVisible != 0)
            {
                child->mVisible = 0;
                child->visibilityChanged();
            }
            continue;
        }
        if (child->mVisible == 0)
        {
            child->mVisible = 1;
            child->visibilityChanged();
        }
        mVisibleChildren.push_back (child);

        auto& canvas = child->mBackingCanvas;
        // A released canvas is no longer valid, so it is set up again here. The new surface holds
        // no painting yet, hence mNeedsRedraw below.
        if (canvas == nullptr || ! canvas->isValid())
        {
            if (canvas == nullptr)
            {
                const auto target = mOffscreen ? SkiaCanvasWithBackingTexture::Target::offscreen
                                               : SkiaCanvasWithBackingTexture::Target::texture;
                // renders are timed against the budget on the sketch's own clock
                canvas = std::make_shared<SkiaCanvasWithBackingTexture> (target, mClock);
                canvas->mGPU = mGPU;
            }
            if (mGPUContext != nullptr)
                canvas->setup (mGPUContext.get(), child->mElement->bounds);
            else
                canvas->setup (mPhysicalScale > 0.0f ? mPhysicalScale : 1.0f, child->mElement->bounds);
            child->mNeedsRedraw = 1;
        }
        child->update (frameStep);
    }
}

bool QMXSketchAbstract::isOutOfView (const KYRSketch& child) const noexcept
{
    const auto& element = *child.mElement;
    if (element.inAdvancedPane && ! mAdvancedOpen.load())
        return true;
    if (mAdvancedOpen.load() && slidesWithPane (child))
    {
        // Edges that merely touch count as outside: for x 10 and width 50, a shift of -60 puts the
        // right edge at 0 and hides the child, while -59 leaves one unit showing.
        const float shift = mPaneOffset.load() - paneOrigin;
        const auto& b = element.bounds;
        return b.x + b.width + shift <= 0.0f || b.x + shift >= paneWidth;
    }
    return false;
}

float QMXSketchAbstract::childOffsetX (const KYRSketch& child) const noexcept
{
    const float offset = mPaneOffset.load();
    return slidesWithPane (child) && offset != 0.0f ? offset : 0.0f;
}

// Draws the visible children whose mZOrder lies from minZ to maxZ, both included. A non-null
// target takes the children that slide with the pane and null takes the others, so a full picture
// needs both kinds of call. As the method is noexcept, an exception that got past the catch would
// end the program.
void QMXSketchAbstract::renderToTarget (QMXRenderTarget* target, int minZ, int maxZ) noexcept
{
    try
    {
        const bool useGL = ! mOffscreen && mGPUContext != nullptr;
        std::array<int, 4> viewport {};
        std::unique_ptr<QMXGLStateSaver> framebuffer;
        std::shared_ptr<QMXRenderTarget> pushed;
        if (useGL)
        {
            framebuffer = std::make_unique<QMXGLStateSaver> (std::initializer_list<std::uint32_t> { GL_FRAMEBUFFER_BINDING });
            if (target != nullptr)
            {
                // pushed as it is: a render target holds GL names and cannot be copied
                mGPUContext->pushRenderTarget (target);
                glGetIntegerv (GL_VIEWPORT, viewport.data());
            }
            else
            {
                glGetIntegerv (GL_VIEWPORT, viewport.data());
                pushed = QMXRenderTarget::forDefaultFramebuffer (static_cast<float> (viewport[0]), static_cast<float> (viewport[1]),
                                                                 static_cast<float> (viewport[2]), static_cast<float> (viewport[3]));
                mGPUContext->pushRenderTarget (pushed.get());
            }
        }

        for (auto& child : mVisibleChildren)
        {
            // mFailedIds is tested again because a child can fail after prepareChildren listed it,
            // for instance in an earlier call for the same frame.
            if (mFailedIds.count (child->mId) != 0 || child->mZOrder < minZ || child->mZOrder > maxZ
                || (target != nullptr) != slidesWithPane (*child))
                continue;
            renderChild (*child, useGL, viewport);
        }

        if (useGL)
            mGPUContext->popRenderTarget();
    }
    catch (...)
    {
        // a failure of the compositing itself loses this frame only
    }
}

void QMXSketchAbstract::renderChild (KYRSketch& child, bool useGL, const std::array<int, 4>& viewport)
{
    auto* canvas = child.mBackingCanvas.get();
    if (canvas == nullptr)
        return;
    for (auto& layer : child.mLayers)
        if (layer.mAnimates && layer.mAnimates())
            layer.mDirty = 2;

    if (child.needsRender (mForceRender != 0))
    {
        // raster renders get the same protection as GPU ones: one failing display must not end the frame
        const auto renderGuarded = [&] {
            try
            {
                canvas->render (child, mForceRender != 0);
            }
            catch (...)
            {
                mFailedIds.insert (child.mId);
            }
        };
        if (useGL && mGPU)
        {
            {
                // The saver's scope ends before the calls below, so the bindings are restored
                // before viewport and blend state are set again for compositing.
                const QMXGLStateSaver bindings { GL_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING };
                renderGuarded();
            }
            glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
            glEnable (GL_BLEND);
            glBlendEquation (GL_FUNC_ADD);
            glBlendColor (0.0f, 0.0f, 0.0f, 0.0f);
        }
        else
        {
            renderGuarded();
        }
    }

    if (! useGL || mFailedIds.count (child.mId) != 0)
        return;
    // Colours are taken as already multiplied by alpha: half-transparent white arrives as 0.5 in
    // all four channels and gives 0.5 over black.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (canvas->isValid() && canvas->getTexture() != nullptr)
        mGPUContext->quad->draw (*canvas->getTexture());
}

// Searches from the last child down, so the one drawn on top wins and, at equal mZOrder, the one
// added later. Children whose element has a valid parameter, that are out of view or whose layers
// are all hidden let the event through to those below. Returns -1 for no hit.
int QMXSketchAbstract::findTarget (const juce::MouseEvent& event)
{
    for (int i = static_cast<int> (mChildren.size()) - 1; i >= 0; --i)
    {
        auto& child = *mChildren[static_cast<std::size_t> (i)];
        const auto& element = *child.mElement;
        if (element.parameter.isValid() || isOutOfView (child))
            continue;
        const bool shown = std::any_of (child.mLayers.begin(), child.mLayers.end(), [] (const auto& l) { return l.mHidden == 0; });
        if (! shown)
            continue;
        const float x = event.position.x - element.bounds.x - childOffsetX (child);
        const float y = event.position.y - element.bounds.y;
        if (child.hitTest (x, y))
            return i;
    }
    return -1;
}

// Gives the child a position measured from its own corner: x 130 for a child at x 100 with offset
// 20 arrives as 10. Kind 2 moves the key focus if the child used the event; otherwise the former
// focus stays.
bool QMXSketchAbstract::sendToChild (int index, int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits)
{
    auto& child = *mChildren[static_cast<std::size_t> (index)];
    const auto& b = child.mElement->bounds;
    const auto local = event.withNewPosition (event.position - juce::Point<float> (b.x + childOffsetX (child), b.y));
    const bool used = child.mouseEvent (kind, local, edits);
    if (kind == 2 && used)
        mFocusChild.store (index);
    return used;
}

// Kind 0 tells a child that the pointer has come in and kind 1 that it has gone; both are added
// here when the target changes. With child 3 active, kind 4 over child 5 sends 1 to child 3, then
// 0 and 4 to child 5. Kind 1 over a child other than the active one reaches the active one alone.
bool QMXSketchAbstract::mouseEvent (int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits,
                                    std::vector<Gesture>& gestures)
{
    const std::size_t firstEdit = edits.size();
    const int target = findTarget (event);
    bool result = false;
    if (target < 0)
    {
        if (mActiveChild.isValid())
        {
            const int active = mActiveChild.get();
            mActiveChild = {};
            sendToChild (active, 1, event, edits);
        }
    }
    else
    {
        bool answer = false;
        if (mActiveChild.isValid() && mActiveChild.get() == target)
        {
            answer = sendToChild (target, kind, event, edits);
        }
        else
        {
            if (mActiveChild.isValid())
            {
                const int active = mActiveChild.get();
                mActiveChild = {};
                sendToChild (active, 1, event, edits);
                if (kind != 1)
                {
                    if (kind != 0)
                        sendToChild (target, 0, event, edits);
                    answer = sendToChild (target, kind, event, edits);
                }
            }
            else
            {
                if (kind != 0)
                    sendToChild (target, 0, event, edits);
                answer = sendToChild (target, kind, event, edits);
            }
        }
        result = kind == 2 ? answer : true;
        if (kind == 1)
        {
            mActiveChild = {};
        }
        else
        {
            mActiveChild = target;
            mLastMouseKind = kind;
        }
    }
    // Runs even without a hit, since a child that was just left may have appended edits and kind 3
    // must still close open gestures.
    collectGestures (firstEdit, kind, edits, gestures);
    return result;
}

// Entries before firstEdit were already in the caller's list and are skipped. Edits of parameters
// 7, 7 and 9 open 7 and 9 once each; kind 3 then closes both, including gestures opened in the
// same call.
void QMXSketchAbstract::collectGestures (std::size_t firstEdit, int kind, std::vector<ParameterEdit>& edits,
                                         std::vector<Gesture>& gestures)
{
    for (std::size_t e = firstEdit; e < edits.size(); ++e)
    {
        const int index = static_cast<int> (edits[e].parameterIndex);
        if (std::find (mOpenGestures.begin(), mOpenGestures.end(), index) != mOpenGestures.end())
            continue;
        gestures.push_back ({ edits[e].parameterIndex, true });
        mOpenGestures.push_back (index);
    }
    if (kind != 3)
        return;
    for (const int index : mOpenGestures)
        gestures.push_back ({ static_cast<std::uint32_t> (index), false });
    mOpenGestures.clear();
}

void QMXSketchAbstract::resetMeters()
{
    for (auto& child : mChildren)
        child->reset();
    mForceRender = 1;
    restartClock();
}

void QMXSketchAbstract::setDarkMode (int mode)
{
    for (auto& child : mChildren)
    {
        child->mDarkMode = (! child->mInSidebar && mode == 1) ? 1 : 0;
        child->darkModeChanged();
        child->mNeedsRedraw = 1;
    }
    darkModeChanged();
}

void QMXSketchAbstract::setMeteringEnabled (bool enabled)
{
    // Children are reset before meteringChanged tells them that metering is on; switching it off
    // resets nothing.
    if (enabled)
        resetMeters();
    for (auto& child : mChildren)
    {
        child->mMeteringEnabled = enabled ? 1 : 0;
        child->meteringChanged();
        child->mNeedsRedraw = 1;
    }
}

void QMXSketchAbstract::setFocusedId (int id)
{
    if (id == mFocusedId)
        return;
    mFocusedId = id;
    for (auto& child : mChildren)
        child->setFocusedId (id);
}

void QMXSketchAbstract::setParameterEnablement (EnablementMap enablement)
{
    for (const auto& [elementId, controls] : enablement)
    {
        const std::uint8_t disabled =
            std::any_of (controls.begin(), controls.end(), [] (const auto& entry) { return entry.second; }) ? 1 : 0;
        for (auto& child : mChildren)
        {
            if (child->mId != elementId || child->mDisabledByParameters == disabled)
                continue;
            child->mDisabledByParameters = disabled;
            // Either source of disabling dims the child. If mDisabled already keeps mDimmed at 1,
            // a change of the parameter state leaves it there and mDimChanged is not raised.
            const std::uint8_t dimmed = (child->mDisabled != 0 || disabled != 0) ? 1 : 0;
            if (dimmed != child->mDimmed)
            {
                child->mDimmed = dimmed;
                child->mDimChanged = 1;
            }
        }
    }
}

float QMXSketchAbstract::plainOf (int index, float normalised) const noexcept
{
    const auto i = static_cast<unsigned> (index);
    return snapParameterValue (i, denormaliseParameterValue (i, normalised));
}

void QMXSketchAbstract::applyValue (int index, float x)
{
    const auto at = static_cast<std::size_t> (index);
    const float stored = mValues.normalised[at];
    if (x == stored)
        return;
    // The flags are or-ed because one frame can apply two values: 0.2 stored, then 0.8 and 0.5,
    // leaves both increased and decreased set.
    mValues.increased[at] |= static_cast<std::uint8_t> (x > stored);
    mValues.decreased[at] |= static_cast<std::uint8_t> (x < stored);
    mDisplay.increased[at] = mValues.increased[at];
    mDisplay.decreased[at] = mValues.decreased[at];
    mValues.normalised[at] = x;
    mValues.plain[at] = plainOf (index, x);
    mValues.changed[at] = 1;
}

// Flags from the last call are cleared first, so a change can be seen until the next call. The
// first call reads the pairs whatever changed says.
void QMXSketchAbstract::applyParameterValues (bool changed, ValuePairs& pairs)
{
    for (auto* set : { &mValues, &mDisplay })
    {
        set->changed.fill (0);
        set->increased.fill (0);
        set->decreased.fill (0);
    }

    if (mFirstValues)
    {
        // First values set changed but neither direction flag, so loading does not look like a
        // movement.
        for (int i = 0; i < numParameters; ++i)
        {
            const auto at = static_cast<std::size_t> (i);
            const float value = unpackPair (pairs[at].load()).first;
            mValues.normalised[at] = mDisplay.normalised[at] = value;
            mValues.plain[at] = mDisplay.plain[at] = plainOf (i, value);
            mValues.changed[at] = mDisplay.changed[at] = 1;
        }
        mFirstValues = false;
    }
    else if (changed)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            auto& pair = pairs[static_cast<std::size_t> (i)];
            std::uint64_t bits = pair.load();
            const auto [value, earlier] = unpackPair (bits);
            // Differing halves carry a value that came and went between frames. With 0 stored,
            // earlier 1 and value 0 describe a press and release: applying both in turn raises
            // both direction flags, though the value ends where it began.
            if (earlier != value)
            {
                applyValue (i, earlier);
                if (mBeforePairSwap)
                    mBeforePairSwap (i);
                // a pair written meanwhile is newer and stays for the next frame
                pair.compare_exchange_strong (bits, packPair (value, value));
            }
            // If the exchange above fails, this still applies the value that was read; if it
            // succeeds, the equal halves keep the earlier value from being replayed next time.
            applyValue (i, value);
        }
        // Marks the animator as running, so the block below copies the new values into mDisplay
        // within this same call.
        startAtEnd (mValueAnimator);
    }

    if (mValueAnimator.running.load() != 0)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            const auto at = static_cast<std::size_t> (i);
            if (mDisplay.normalised[at] == mValues.normalised[at])
                continue;
            mDisplay.changed[at] = 1;
            mDisplay.normalised[at] = mValues.normalised[at];
            mDisplay.plain[at] = plainOf (i, mDisplay.normalised[at]);
        }
    }
}

// Children release first, while the context still exists. With mGPUContext back at null, the next
// refresh in prepareFrame creates a new one.
void QMXSketchAbstract::releaseGPUResources()
{
    for (auto& child : mChildren)
        child->releaseGPUResources();
    if (mGPUContext != nullptr)
    {
        mGPUContext->releaseAll();
        mGPUContext.reset();
    }
}
