#pragma once
// The editor's two halves for GL tests: a minimal editor whose tick collects the render nodes and
// commits a frame record, and a render pass that runs the framework's share the way the editor does.

#include "GLHarness.h"

#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXFocusRingParent.h"
#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXRenderPass.h"
#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace glharness
{
using namespace juce::gl;
constexpr int W = windowWidth;
constexpr int H = windowHeight;

struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (W, H); }
};

struct Host
{
    Host()
    {
        editor.setOpaque (true);
        editor.addAndMakeVisible (overlay);
    }

    // message thread: the overlay on top, the editor filling window, and window on the desktop
    void showIn (juce::Component& window)
    {
        overlay.toFront (false);
        window.setBounds (0, 0, W, H);
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
    }

    // message thread
    void tick()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        overlay.updateFocusRing (focused != nullptr && editor.isParentOf (focused) ? focused : nullptr);
        overlay.updateAnimations (false);
        {
            auto record = mover.write();
            record->nodes.clear();
            juce::QMXSkiaComponent::collectChildNodes (editor, {}, record->nodes);
            record->focusedRing = overlay.getFocusedRing();
        }
        if (QMXRenderPass::shouldRequestRepaint (lastPassStart.load(), now(), true))
            ++repaintRequests;
    }

    // render thread
    void pass (juce::OpenGLContext& context)
    {
        lastPassStart.store (now());
        if (gpuState.load() != QMXRenderPass::gpuWorking)
        {
            auto facts = QMXRenderPass::readGLFacts (context);
            if (versionSeam != nullptr)
                facts.versionText = versionSeam;
            if (! QMXRenderPass::isOpenGLUsable (facts))
            {
                gpuState.store (QMXRenderPass::gpuUnusable);
                return;
            }
        }
        if (gpu == nullptr)
            gpu = QMXGPUContext::create();
        gpu->scaleA = scale;
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, W, H);
        const auto window = QMXRenderPass::beginWindow (*gpu);
        const auto* record = mover.read();
        if (record == nullptr)
        {
            gpu->popRenderTarget();
            return;
        }
        QMXRenderPass::renderFramework (*gpu, *record, &overlay);
        QMXRenderPass::finishPass (*gpu);
        gpuState.store (QMXRenderPass::gpuWorking);
    }

    // one editor tick followed by one render pass
    void frame()
    {
        ASSERT_TRUE (onMessageThread ([this] { tick(); }));
        ASSERT_TRUE (onGLThread ([this] (auto& context) { pass (context); }));
    }

    // n editor frames, each after what the editor's tick does for every framework component
    void frames (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (onMessageThread ([this] { markAll (editor); }));
            frame();
        }
    }

    static void markAll (juce::Component& c)
    {
        if (auto* f = dynamic_cast<juce::QMXComponent*> (&c))
            f->updateAnimations (false);
        if (auto* s = dynamic_cast<juce::QMXSkiaComponent*> (&c))
            s->markNeedsRepaint();
        for (auto* child : c.getChildren())
            markAll (*child);
    }

    void releaseGPU()
    {
        ASSERT_TRUE (onGLThread ([this] (auto&) {
            if (gpu != nullptr)
                gpu->releaseAll();
            gpu.reset();
        }));
    }

    SilentAudioProcessor processor;
    TestEditor editor { processor };
    juce::QMXFocusRingParent overlay;
    KYRDataMover<QMXRenderTreeRecord> mover;
    std::atomic<std::int64_t> lastPassStart { 0 };
    // When not 0, the time pass and tick read instead of the steady clock.
    std::atomic<std::int64_t> heldNowNs { 0 };
    std::int64_t now() const
    {
        const auto held = heldNowNs.load();
        return held != 0 ? held : QMXRenderPass::nowNs();
    }
    std::atomic<std::uint8_t> gpuState { QMXRenderPass::gpuNotKnown };
    int repaintRequests = 0;
    // render thread
    QMXGPUContext::Owner gpu;
    float scale = 1.0f;
    const char* versionSeam = nullptr;
};

} // namespace glharness
