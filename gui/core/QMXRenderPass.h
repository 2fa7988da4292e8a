#pragma once
// The framework's share of the editor's render pass: the hand-over record that the editor timer
// commits, the check whether OpenGL is usable, the compositing of the render tree, and the repaint rule.

#include "gui/core/QMXFocusRing.h"
#include "gui/core/QMXSkiaComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QMXGPUContext;

namespace juce
{
class QMXFocusRingParent;
}

// What one editor tick hands to the render thread (through a KYRDataMover).
struct QMXRenderTreeRecord
{
    float slideOffset = 0.0f;
    std::vector<juce::QMXSkiaComponent::RenderNode> nodes;
    std::shared_ptr<juce::QMXFocusRing::Data> focusedRing;
};

namespace QMXRenderPass
{
// the editor's GPU state
enum GPUState : std::uint8_t
{
    gpuNotKnown = 0,
    gpuUnusable = 1,
    gpuWorking = 2
};

constexpr std::uint32_t windowColour = 0xff333333;
// a repaint is asked for only when at least this long has passed since the last pass started
constexpr std::int64_t minPassIntervalNs = 4000000;

struct GLFacts
{
    bool hasNativeContext = false;
    bool isCurrent = false;        // this context is the one current on the calling thread
    bool shadersAvailable = false;
    const char* versionText = nullptr; // glGetString (GL_VERSION); null when it gave none
};

// the version text cut at its first space, its leading decimal number read; none when it has none
std::optional<double> readVersionNumber (const char* versionText);
// a native context, current on this thread, with shaders, OpenGL 3.2 or newer
bool isOpenGLUsable (const GLFacts& facts);
// the facts of the context on the render thread (the version text only while it is current)
GLFacts readGLFacts (juce::OpenGLContext& context);

// Step 3: reads the viewport, pushes a target for the default framebuffer and clears the window.
// The returned target must stay alive until finishPass.
std::shared_ptr<QMXRenderTarget> beginWindow (QMXGPUContext& context);
// Steps 5-7: blending for premultiplied pixels, the focus ring of this tick (when the overlay still
// shows that same ring data), then update, render and composite of every top-level node.
void renderFramework (QMXGPUContext& context, const QMXRenderTreeRecord& record, juce::QMXFocusRingParent* overlay);
// the same for a frame record of another shape: its nodes and its focus-ring data
void renderFramework (QMXGPUContext& context, const std::vector<juce::QMXSkiaComponent::RenderNode>& nodes,
                      const std::shared_ptr<juce::QMXFocusRing::Data>& focusedRing, juce::QMXFocusRingParent* overlay);
// Step 8: restores the blend function and pops the window target, which releases the stale GL objects.
void finishPass (QMXGPUContext& context);

// steady clock in nanoseconds, the clock of the pass start time
std::int64_t nowNs();
// the editor timer's rule after it committed a record
bool shouldRequestRepaint (std::int64_t lastPassStartNs, std::int64_t nowNs, bool contextAttached);
} // namespace QMXRenderPass
