// The editor's OpenGL renderer: context creation and closing, the frame (background layers, the
// product sketch, the component tree and the focus ring), and the layer surfaces it composes from.

#include "editor/QMXAudioProcessorEditor.h"

#include "gui/core/QMXOpenGLContext.h"
#include "gui/core/QMXRenderPass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace juce
{
using namespace gl;

namespace
{
// 0xff333333: what the window shows where nothing else draws
const Colour windowBackground { 0xff333333 };
// An upper limit: rebuildLayerSurfaces lowers it to what the driver supports.
constexpr int multisampleCount = 4;
// the advanced layout and the sketch layer are two page steps wider than the window
constexpr float extraLayerWidth = 2.0f * static_cast<float> (QMXAudioProcessorEditor::pageStep);

// Pops the window target on every way out of a frame, also when an exception passes.
class WindowTargetScope
{
public:
    // With a null context the scope does nothing, so renderFrame need not check for one first.
    WindowTargetScope (QMXGPUContext* context, QMXRenderTarget* target) : mContext (context)
    {
        if (mContext != nullptr)
            mContext->pushRenderTarget (target);
    }
    ~WindowTargetScope() { pop(); }
    WindowTargetScope (const WindowTargetScope&) = delete;
    WindowTargetScope& operator= (const WindowTargetScope&) = delete;

    void pop()
    {
        // mContext is emptied before the pop, so the destructor finds nothing left after an
        // explicit pop() and one push is matched by one pop.
        if (mContext != nullptr)
            std::exchange (mContext, nullptr)->popRenderTarget();
    }

private:
    QMXGPUContext* mContext;
};

// Gives 0 for an invalid image or one without an OpenGL framebuffer; the callers take 0 as a layer
// to leave out.
GLuint textureOf (const Image& image)
{
    const auto* frameBuffer = image.isValid() ? OpenGLImageType::getFrameBufferFrom (image) : nullptr;
    return frameBuffer != nullptr ? frameBuffer->getTextureID() : 0;
}

// draws the bound texture over the whole of an image-sized area at the origin
void drawWholeTexture (OpenGLContext& context, const Image& image)
{
    // The image's size is also passed as the context size, so the GL viewport must have that size
    // when this is called.
    const Rectangle<int> area (0, 0, image.getWidth(), image.getHeight());
    context.copyTexture (area, area, image.getWidth(), image.getHeight(), false);
}
} // namespace

void QMXAudioProcessorEditor::newOpenGLContextCreated()
{
    try
    {
        // Whatever an earlier context left goes first, because its texture and framebuffer names
        // mean nothing in the new one.
        releaseGLResources();
        {
            // the sketch rebuilds its GPU objects at its next render
            const std::lock_guard<std::recursive_mutex> lock (mSketchHost.mMutex);
            if (mSketchHost.mSketch != nullptr)
                mSketchHost.mSketch->mPhysicalScale = 0.0f;
        }
        // juce::gl loads every entry point with the context; the editor keeps its own two
        if (mGLTexImage2DMultisample == nullptr)
            mGLTexImage2DMultisample = reinterpret_cast<TexImage2DMultisampleFn> (glTexImage2DMultisample);
        if (mGLBlitFramebuffer == nullptr)
            mGLBlitFramebuffer = reinterpret_cast<BlitFramebufferFn> (glBlitFramebuffer);

        // glGetString may return null, which must not reach the string constructor; the name
        // stored before then stays.
        if (const auto* renderer = reinterpret_cast<const char*> (glGetString (GL_RENDERER)))
            mRenderHooks.rendererName.store (std::make_shared<const std::string> (renderer));

        mGPUContext = QMXGPUContext::create();
        mGPUContext->scaleB = mUIScale.load();
        // Forces the next frame to rebuild the layers even if the window's size and scale are the
        // same as before.
        mSurfacesInvalid.store (true);
    }
    catch (...)
    {
        // this runs on JUCE's render thread, which has no handler of its own
        mRenderHooks.callbackFailures.fetch_add (1);
    }
}

void QMXAudioProcessorEditor::openGLContextClosing()
{
    try
    {
        releaseGLResources();
    }
    catch (...)
    {
        mRenderHooks.callbackFailures.fetch_add (1);
    }
}

// Called when a context is created and when it closes, both on the render thread with the context
// current, as deleting GL objects requires. The sketch is reached only under its host's mutex.
// mGPUContext is emptied but kept until the next creation replaces it.
void QMXAudioProcessorEditor::releaseGLResources()
{
    mMainLayoutImage = Image();
    mAdvancedLayoutImage = Image();
    mSketchLayerImage = Image();
    mMultisampleLayer.release();
    {
        const std::lock_guard<std::recursive_mutex> lock (mSketchHost.mMutex);
        if (mSketchHost.mSketch != nullptr)
            mSketchHost.mSketch->releaseGPUResources();
        if (mSketchHost.mMeterMessaging != nullptr)
            mSketchHost.mMeterMessaging->clearSubscriptions();
    }
    if (mGPUContext != nullptr)
        mGPUContext->releaseAll();
}

void QMXAudioProcessorEditor::resizeLayerImage (Image& image, int width, int height)
{
    // An image of the right size keeps its framebuffer and is only cleared, since the layouts are
    // painted over whatever it holds.
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
    {
        image.clear (image.getBounds());
        return;
    }
    // Dropping the old image first lets its framebuffer go before the new one is allocated, so the
    // two need not exist together.
    image = Image();
    image = Image (Image::ARGB, width, height, true, OpenGLImageType());
}

void QMXAudioProcessorEditor::renderOpenGL()
{
    const auto start = std::chrono::steady_clock::now();
    try
    {
        renderFrame();
    }
    catch (...)
    {
        // JUCE's render thread has no handler: an exception leaving here would end the host. The
        // frame counts as failed; the GPU state stays, so the next frame tries again.
        mRenderHooks.framesFailed.fetch_add (1);
    }
    if (mRenderHooks.timeFrames.load())
    {
        // Without glFinish the clock could stop while the GPU is still working through queued
        // commands. Failed and skipped frames are timed as well.
        glFinish();
        mRenderHooks.lastFrameNanoseconds.store (std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count());
        mRenderHooks.framesTimed.fetch_add (1);
    }
}

// Works from back to front, each stage drawing over the one before: cleared window, wide sketch
// layer, main layout, sketch, component tree. Queued calls and audio facts come first so that they
// can take effect in the same frame. An early return leaves framesDrawn as it was, and the window
// target is still popped by its scope.
void QMXAudioProcessorEditor::renderFrame()
{
    // Stamped before any early return: the timer measures its minimum repaint interval from here,
    // so skipped and failed frames are held to the same rate as drawn ones.
    mLastRenderStart.store (QMXEditorRenderHooks::now());

    if (mGPUUsage != nullptr && mGPUUsage->isEnabled())
        mGPUUsage->start();

    auto& calls = mProcessor.getEditorRenderQueue();
    if (! calls.isConsumerActive())
        calls.setConsumerActive (true);
    calls.run (this);

    handOverAudioFacts();
    dispatchDefaultAudioFacts();
    mSketchHost.dispatchMeterData();

    // The check repeats on every frame until one reaches its end and stores gpuWorking; later
    // frames pass it by. Storing gpuUnusable makes the timer detach the context.
    if (mGPUState.load() != QMXRenderPass::gpuWorking)
    {
        auto facts = QMXRenderPass::readGLFacts (mOpenGLContext);
        if (const char* version = mRenderHooks.versionText.load())
            facts.versionText = version;
        // the compositing context could not build its quad program: nothing of the editor can draw
        const bool compositing = mGPUContext != nullptr && mGPUContext->isUsable();
        if (! QMXRenderPass::isOpenGLUsable (facts) || ! compositing)
        {
            mGPUState.store (QMXRenderPass::gpuUnusable);
            return;
        }
    }

    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    // A hook value of 0 counts as given, so it leads to the skipped frame below just as a
    // collapsed window does.
    const int width = mRenderHooks.viewportWidth.load() >= 0 ? mRenderHooks.viewportWidth.load() : viewport[2];
    const int height = mRenderHooks.viewportHeight.load() >= 0 ? mRenderHooks.viewportHeight.load() : viewport[3];
    // A host window that is not sized yet, or collapsed: nothing to draw and nothing wrong with
    // OpenGL, so the state stays and a later frame draws.
    if (width <= 0 || height <= 0)
    {
        mRenderHooks.framesSkipped.fetch_add (1);
        return;
    }

    // The scales can change while a frame is drawn, so each is read once and the whole frame works
    // with that copy.
    mFrameUIScale = mUIScale.load();
    mFrameHostScale = mHostScale.load();
    const auto renderingScale = static_cast<float> (mOpenGLContext.getRenderingScale());
    // The UI scale is kept apart from this one and multiplied in where pixels are needed. A
    // rendering scale of 2 and a host scale of 1.5 give 3 here; with a UI scale of 1.25 the
    // layouts are painted at 3.75.
    const float surfaceScale = renderingScale * mFrameHostScale;
    if (mGPUContext != nullptr)
    {
        mGPUContext->scaleA = surfaceScale;
        mGPUContext->scaleB = mFrameUIScale;
    }

    // Declared before the scope so that it is destroyed after it: the context holds this raw
    // pointer until the pop.
    const auto windowTarget = QMXRenderTarget::forDefaultFramebuffer (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    WindowTargetScope windowScope (mGPUContext.get(), windowTarget.get());

    glEnable (GL_MULTISAMPLE);
    OpenGLHelpers::clear (windowBackground);

    if (! mMainLayoutImage.isValid() || OpenGLImageType::getFrameBufferFrom (mMainLayoutImage) == nullptr)
        mSurfacesInvalid.store (true);
    // Reading and clearing in one step means a request that arrives during the rebuild stays set
    // for the next frame.
    const bool invalid = mSurfacesInvalid.exchange (false);
    if (invalid || mRenderHooks.rebuildPending || width != mViewportSize.width || height != mViewportSize.height
        || surfaceScale != mSurfaceScale)
    {
        // Stored before the rebuild because rebuildLayerSurfaces reads both. If it throws, size
        // and scale already match, so only rebuildPending brings the next frame back here.
        mViewportSize = { width, height };
        mSurfaceScale = surfaceScale;
        mRenderHooks.surfaceRebuilds.fetch_add (1);
        // stays set when the rebuild throws, so the next frame builds the surfaces again
        mRenderHooks.rebuildPending = true;
        const int result = rebuildLayerSurfaces();
        mRenderHooks.rebuildPending = false;
        // The rebuild binds framebuffers of its own and paints into images, so the window's
        // framebuffer and viewport are set again before drawing goes on.
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, width, height);
        if (result != QMXRenderPass::gpuWorking)
        {
            mGPUState.store (QMXRenderPass::gpuUnusable);
            return;
        }
        mSketchHost.mRefreshSketch = 1;
    }

    const bool modalShown = mModalViewer != nullptr && mModalViewer->isShownFlag();
    // The state becomes gpuWorking only at the end of a completed frame, so the sketch joins from
    // the frame after that. It also stays out while the modal viewer is shown.
    const bool withSketch = ! modalShown && mGPUState.load() == QMXRenderPass::gpuWorking;

    const RenderFrame* frame = mRenderFrames.read();
    // Until the timer has committed a frame there is no pane offset and no node tree, so the
    // window shows just its cleared background.
    if (frame == nullptr)
        return;
    {
        const std::lock_guard<std::recursive_mutex> lock (mSketchHost.mMutex);
        if (mSketchHost.mSketch != nullptr)
        {
            mSketchHost.mSketch->mPaneOffset.store (frame->paneOffset);
            // the displays draw at the window's pixel size: a new scale comes with a new window
            // size, whose surface rebuild makes the sketch's next preparation take it
            mSketchHost.mSketch->mFrameScale.store (mFrameUIScale * mFrameHostScale);
        }
    }

    // The wide layer is put together first: the advanced layout goes into the multisample
    // framebuffer, the sketch over it, and the result is resolved into mSketchLayerImage, which is
    // then drawn shifted into the window.
    drawAdvancedLayoutIntoMultisampleLayer (width, height);
    if (withSketch)
        mSketchHost.applyPendingState (mOpenGLContext);
    resolveMultisampleLayer (withSketch, width, height);

    if (const auto texture = textureOf (mSketchLayerImage); texture != 0)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glBindTexture (GL_TEXTURE_2D, texture);
        const Rectangle<int> area (0, 0, mSketchLayerImage.getWidth(), mSketchLayerImage.getHeight());
        // the page slide in pixels, expressed in texture units of the wider layer
        const float offset = renderingScale * mFrameHostScale * mFrameUIScale * frame->paneOffset
                             / static_cast<float> (mSketchLayerImage.getWidth());
        // The area has the layer's width but the context size is the window's, so what lies beyond
        // the window is cut off. At a combined scale of 2, a pane offset of -100 on a layer 2000
        // pixels wide gives -200 / 2000 = -0.1.
        QMXOpenGLContext::copyTextureOffset (mOpenGLContext, area, area, mViewportSize.width, mViewportSize.height, offset, 0.0f);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    if (const auto texture = textureOf (mMainLayoutImage); texture != 0)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glBindTexture (GL_TEXTURE_2D, texture);
        drawWholeTexture (mOpenGLContext, mMainLayoutImage);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    if (withSketch)
    {
        mSketchHost.renderSketch();
        mRenderHooks.sketchFrames.fetch_add (1);
    }

    if (mGPUContext != nullptr)
        QMXRenderPass::renderFramework (*mGPUContext, frame->nodes, frame->focusRing, mFocusRingParent.get());
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Popped here rather than left to the destructor, so that an exception from the pop reaches
    // renderOpenGL and counts as a failed frame; leaving a destructor it would end the process.
    windowScope.pop();
    mGPUState.store (QMXRenderPass::gpuWorking);
    mRenderHooks.framesDrawn.fetch_add (1);
    if (mGPUUsage != nullptr)
        mGPUUsage->stop (1, 60.0);
}

void QMXAudioProcessorEditor::handOverAudioFacts()
{
    // a new record, or for a new editor the last one published before it opened
    const auto* record = mProcessor.getUIParamsForRender().read();
    // Records are told apart by address: the same one again is passed over once it has been
    // applied.
    if (record == nullptr || (record == mRenderHooks.lastAudioFacts && mAudioParamsApplied))
        return;
    mRenderHooks.lastAudioFacts = record;
    // A copy of its own, because the record belongs to this reader only until the next read.
    const auto facts = std::make_shared<const QMXAudioProcessor::AudioParamsForUI> (*record);
    mAudioParamsApplied = true;
    mSketchHost.setAudioParams (*facts, facts->meterMessaging);
}

// Counts frames in a row without a sketch. Six pass without action; from the seventh on the
// defaults are handed over each frame until a sketch exists, which sets the count back to 0.
void QMXAudioProcessorEditor::dispatchDefaultAudioFacts()
{
    if (mSketchHost.mSketch != nullptr)
    {
        mFramesWithoutSketch = 0;
        return;
    }
    // a host that never prepares the processor still gets its displays, built for a common set-up
    if (++mFramesWithoutSketch <= 6)
        return;
    QMSketchAudioParams defaults;
    defaults.dspBlockSize = defaults.hostBlockSize = 256;
    defaults.dspSampleRate = defaults.hostSampleRate = 48000.0;
    defaults.inputChannels = defaults.outputChannels = 2;
    defaults.latency = 0;
    defaults.inputLayoutCode = defaults.outputLayoutCode = 1;
    mSketchHost.setAudioParams (defaults, {});
}

void QMXAudioProcessorEditor::drawAdvancedLayoutIntoMultisampleLayer (int width, int height)
{
    const auto texture = textureOf (mAdvancedLayoutImage);
    if (texture == 0 || mMultisampleLayer.framebuffer == 0)
        return;
    // The layer is wider than the window, so it needs its own viewport; the last line restores the
    // window's, which the later stages rely on.
    glViewport (0, 0, mAdvancedLayoutImage.getWidth(), mAdvancedLayoutImage.getHeight());
    glBindFramebuffer (GL_FRAMEBUFFER, mMultisampleLayer.framebuffer);
    // Clearing to transparent removes the previous frame, which would otherwise remain wherever
    // the layout does not cover it.
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glBindTexture (GL_TEXTURE_2D, texture);
    drawWholeTexture (mOpenGLContext, mAdvancedLayoutImage);
    glBindTexture (GL_TEXTURE_2D, 0);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, width, height);
}

// A multisample texture cannot be drawn as an ordinary 2D texture, so the finished layer is copied
// into a single-sample image. This happens without the sketch too, so the advanced layout still
// appears behind the modal viewer.
void QMXAudioProcessorEditor::resolveMultisampleLayer (bool withSketch, int width, int height)
{
    if (mMultisampleLayer.framebuffer == 0)
        return;
    const auto layerWidth = static_cast<GLint> (mMultisampleLayer.width);
    const auto layerHeight = static_cast<GLint> (mMultisampleLayer.height);
    glBindFramebuffer (GL_FRAMEBUFFER, mMultisampleLayer.framebuffer);
    glViewport (0, 0, layerWidth, layerHeight);
    if (withSketch && mSketchHost.mSketch != nullptr)
    {
        QMXRenderTarget target (0.0f, 0.0f, static_cast<float> (layerWidth), static_cast<float> (layerHeight));
        target.framebuffer = mMultisampleLayer.framebuffer;
        // The target only borrows the framebuffer, which mMultisampleLayer keeps after this local
        // is gone.
        target.ownsFramebuffer = 0;
        mSketchHost.mSketch->renderToTarget (&target, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    if (auto* resolved = OpenGLImageType::getFrameBufferFrom (mSketchLayerImage); resolved != nullptr && mGLBlitFramebuffer != nullptr)
    {
        glBindFramebuffer (GL_READ_FRAMEBUFFER, mMultisampleLayer.framebuffer);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, resolved->getFrameBufferID());
        // Source and destination are the same rectangle, as a multisample resolve needs;
        // rebuildLayerSurfaces gives both surfaces the same size.
        mGLBlitFramebuffer (0, 0, layerWidth, layerHeight, 0, 0, layerWidth, layerHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, width, height);
}

// Sizes the three images, builds a new multisample framebuffer and paints the two layouts. It
// returns gpuUnusable if an image has no framebuffer, and the caller then gives up OpenGL.
int QMXAudioProcessorEditor::rebuildLayerSurfaces()
{
    // Runs before anything is changed, so an exception from the hook leaves the old surfaces in
    // place.
    if (mRenderHooks.beforeSurfaceRebuild)
        mRenderHooks.beforeSurfaceRebuild();

    const int width = mViewportSize.width;
    const int height = mViewportSize.height;
    resizeLayerImage (mMainLayoutImage, width, height);
    const float scale = mFrameUIScale * mSurfaceScale;
    // Rounded up so that the layer is never a fraction of a pixel short: an extra width of 750.4
    // becomes 751.
    const int wideWidth = width + static_cast<int> (std::ceil (extraLayerWidth * scale));
    resizeLayerImage (mAdvancedLayoutImage, wideWidth, height);
    resizeLayerImage (mSketchLayerImage, wideWidth, height);

    mMultisampleLayer.release();
    GLuint framebuffer = 0, texture = 0;
    glGenFramebuffers (1, &framebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, texture);
    GLint maxSamples = 0;
    glGetIntegerv (GL_MAX_SAMPLES, &maxSamples);
    // A driver limit of 8 gives 4 samples, a limit of 2 gives 2, and a limit of 0 still gives 1.
    const int samples = std::max (1, std::min (multisampleCount, static_cast<int> (maxSamples)));
    if (mGLTexImage2DMultisample != nullptr)
        mGLTexImage2DMultisample (GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA, wideWidth, height, GL_TRUE);
    glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, 0);
    // The attachment goes by the texture's name, so it does not matter that the texture was
    // unbound just before.
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    mMultisampleLayer.framebuffer = framebuffer;
    mMultisampleLayer.texture = texture;
    mMultisampleLayer.samples = static_cast<std::uint32_t> (samples);
    mMultisampleLayer.width = static_cast<std::uint32_t> (wideWidth);
    mMultisampleLayer.height = static_cast<std::uint32_t> (height);

    for (const auto* image : { &mMainLayoutImage, &mAdvancedLayoutImage, &mSketchLayerImage })
        if (! image->isValid() || OpenGLImageType::getFrameBufferFrom (*image) == nullptr)
            return QMXRenderPass::gpuUnusable;

    // The layouts are painted only here and later frames reuse the images, so a change in how a
    // layout looks needs mSurfacesInvalid set before it shows.
    paintLayoutIntoImage (mMainLayout, mMainLayoutImage, scale);
    paintLayoutIntoImage (mAdvancedLayout, mAdvancedLayoutImage, scale);
    return QMXRenderPass::gpuWorking;
}

void QMXAudioProcessorEditor::paintLayoutIntoImage (Component& component, Image& image, float scale)
{
    // createLowLevelContext hands over ownership, hence the unique_ptr; it is declared before the
    // Graphics that refers to it and so outlives it.
    std::unique_ptr<LowLevelGraphicsContext> context (image.createLowLevelContext());
    if (context == nullptr)
        return;
    Graphics g (*context);
    g.saveState();
    // Components paint in their own units, and this transform turns them into the image's pixels.
    g.addTransform (AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    g.restoreState();
}
} // namespace juce
