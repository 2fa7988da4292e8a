#pragma once
// The sketch host's share of one editor render callback, as GL tests run it on the render thread: the
// audio facts, the meter dispatch, the pane offset, the state hand-over, the sliding page's children
// into a target drawn where the pane has moved it, then the sketch's own children.

#include "RenderHost.h"

#include "gui/core/QMXRenderTarget.h"
#include "visuals/host/QMXSketchPublic.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace glharness
{
// Render thread, with the default framebuffer bound. target is created on first use and kept by the
// caller (release it on the render thread).
inline void renderSketchHostFrame (QMXSketchPublic& sketchHost, juce::OpenGLContext& context, const QMSketchAudioParams& facts,
                                   std::weak_ptr<MeterMessaging> messaging, std::shared_ptr<QMXRenderTarget>& target, float paneOffset)
{
    using namespace juce::gl;
    sketchHost.setAudioParams (facts, std::move (messaging));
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
            target = std::make_shared<QMXRenderTarget> (0.0f, 0.0f, 1200.0f, static_cast<float> (windowHeight));
            ASSERT_TRUE (target->create());
        }
        glBindFramebuffer (GL_FRAMEBUFFER, target->framebuffer);
        glViewport (0, 0, 1200, windowHeight);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        sketchHost.mSketch->renderToTarget (target.get(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, windowWidth, windowHeight);
        // the sliding page's target is drawn where the pane has moved it
        target->colour->x = paneOffset;
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        auto& gpu = *sketchHost.mSketch->mGPUContext;
        auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, windowWidth, windowHeight);
        gpu.pushRenderTarget (window.get());
        gpu.quad->draw (*target->colour);
        gpu.popRenderTarget();
    }
    sketchHost.renderSketch();
}

// One whole editor frame: the tick on the message thread, then on the render thread the framework's
// tree (the focus ring) over a cleared window and the sketch host's share over it.
inline void renderEditorFrame (Host& host, QMXSketchPublic& sketchHost, const QMSketchAudioParams& facts,
                               std::weak_ptr<MeterMessaging> messaging, std::shared_ptr<QMXRenderTarget>& target, float paneOffset)
{
    ASSERT_TRUE (onMessageThread ([&host] { host.tick(); }));
    ASSERT_TRUE (onGLThread ([&] (auto& context) {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, W, H);
        glClearColor (0, 0, 0, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        host.pass (context);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, W, H);
        renderSketchHostFrame (sketchHost, context, facts, messaging, target, paneOffset);
    }));
}

// Fixture teardown: the sketch's GL objects and the frame target go on the render thread, the host's
// GL on its own, then on the message thread the window leaves the desktop, detachExtras takes out
// what the test added, and the sketch host and the host go.
inline void tearDownSketchHost (std::unique_ptr<Host>& host, std::unique_ptr<QMXSketchPublic>& sketchHost, juce::Component& window,
                                std::shared_ptr<QMXRenderTarget>& target, const std::function<void()>& detachExtras = {})
{
    ASSERT_TRUE (onGLThread ([&] (auto&) {
        target.reset();
        if (sketchHost->mSketch != nullptr)
            sketchHost->mSketch->releaseGPUResources();
    }));
    host->releaseGPU();
    onMessageThread ([&] {
        window.removeFromDesktop();
        if (detachExtras)
            detachExtras();
        window.removeChildComponent (&host->editor);
        host->editor.removeChildComponent (sketchHost.get());
        sketchHost.reset();
        host.reset();
    });
}
} // namespace glharness
