#pragma once
// The sketch host's share of the editor's render callback for GL tests, in the editor's order: audio
// facts, meter dispatch, the pane offset, the state hand-over, the sliding page's children into a
// target drawn at the offset, then the sketch itself. Render thread, with the context current.

#include "RenderHost.h"

#include "gui/core/QMXRenderTarget.h"
#include "visuals/host/QMXSketchPublic.h"

#include <limits>
#include <memory>
#include <mutex>

namespace glharness
{
// target is made on first use (1200 units wide, the window's height) and kept by the caller.
inline void renderSketchHost (QMXSketchPublic& sketchHost, juce::OpenGLContext& context, const QMSketchAudioParams& facts,
                              const std::shared_ptr<MeterMessaging>& messaging, std::shared_ptr<QMXRenderTarget>& target,
                              float paneOffset)
{
    sketchHost.setAudioParams (facts, messaging);
    sketchHost.dispatchMeterData();
    {
        const std::lock_guard<std::recursive_mutex> lock (sketchHost.mMutex);
        if (sketchHost.mSketch != nullptr)
            sketchHost.mSketch->mPaneOffset.store (paneOffset);
    }
    sketchHost.applyPendingState (context);
    if (sketchHost.mSketch != nullptr)
    {
        if (target == nullptr)
        {
            target = std::make_shared<QMXRenderTarget> (0.0f, 0.0f, 1200.0f, static_cast<float> (H));
            ASSERT_TRUE (target->create());
        }
        glBindFramebuffer (GL_FRAMEBUFFER, target->framebuffer);
        glViewport (0, 0, 1200, H);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        sketchHost.mSketch->renderToTarget (target.get(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, W, H);
        // the sliding page's target is drawn where the pane has moved it
        target->colour->x = paneOffset;
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        auto& gpu = *sketchHost.mSketch->mGPUContext;
        auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, W, H);
        gpu.pushRenderTarget (window.get());
        gpu.quad->draw (*target->colour);
        gpu.popRenderTarget();
    }
    sketchHost.renderSketch();
}
// Test thread: drops the target and the sketch's GPU objects on the render thread.
inline void releaseSketchHostGPU (QMXSketchPublic& sketchHost, std::shared_ptr<QMXRenderTarget>& target)
{
    ASSERT_TRUE (onGLThread ([&] (auto&) {
        target.reset();
        if (sketchHost.mSketch != nullptr)
            sketchHost.mSketch->releaseGPUResources();
    }));
}
} // namespace glharness
