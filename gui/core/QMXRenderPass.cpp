/*
 * Checks whether a context can be used, runs the framework's part of a frame and tells when the
 * next one may be asked for. A pass goes through beginWindow, renderFramework and finishPass: the
 * first pushes the window target, the second draws the recorded nodes over the cleared window, the
 * last pops the target. The functions keep no state themselves; it lies in the GPU context, the
 * scaffolds and GL.
 */
#include "gui/core/QMXRenderPass.h"

#include "gui/core/QMXFocusRingParent.h"
#include "gui/core/QMXGPUContext.h"

#include <charconv>
#include <chrono>
#include <cstring>

using namespace juce::gl;

namespace QMXRenderPass
{
std::optional<double> readVersionNumber (const char* versionText)
{
    if (versionText == nullptr)
        return std::nullopt;
    const char* end = versionText + std::strlen (versionText);
    if (const char* space = std::strchr (versionText, ' '))
        end = space;
    // the leading decimal number, as strtod reads it but independent of the locale: "4.6.0" is 4.6
    double value = 0.0;
    // from_chars accepts no leading space, plus sign or word, so "OpenGL ES 3.2" gives none.
    const auto [ptr, ec] = std::from_chars (versionText, end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr == versionText)
        return std::nullopt;
    return value;
}

bool isOpenGLUsable (const GLFacts& facts)
{
    if (! facts.hasNativeContext || ! facts.isCurrent || ! facts.shadersAvailable)
        return false;
    const auto version = readVersionNumber (facts.versionText);
    // "3.2.0" is read as the same double as the literal 3.2, so the equal case passes.
    return version.has_value() && *version >= 3.2;
}

GLFacts readGLFacts (juce::OpenGLContext& context)
{
    GLFacts facts;
    facts.hasNativeContext = context.getRawContext() != nullptr;
    facts.isCurrent = juce::OpenGLContext::getCurrentContext() == &context;
    facts.shadersAvailable = context.areShadersAvailable();
    // glGetString answers for whichever context is current, so with another one current the text
    // would describe the wrong context.
    if (facts.isCurrent)
        facts.versionText = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    return facts;
}

std::shared_ptr<QMXRenderTarget> beginWindow (QMXGPUContext& context)
{
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    auto window = QMXRenderTarget::forDefaultFramebuffer (0.0f, 0.0f, static_cast<float> (viewport[2]), static_cast<float> (viewport[3]));
    context.pushRenderTarget (window.get());
    glEnable (GL_MULTISAMPLE);
    // The colour is packed as alpha, red, green, blue from the top byte down: shift 16 of
    // 0xff333333 gives 0x33, and 51 / 255 = 0.2.
    const auto channel = [] (int shift) { return static_cast<float> ((windowColour >> shift) & 0xff) / 255.0f; };
    glClearColor (channel (16), channel (8), channel (0), channel (24));
    glClear (GL_COLOR_BUFFER_BIT);
    return window;
}

void renderFramework (QMXGPUContext& context, const QMXRenderTreeRecord& record, juce::QMXFocusRingParent* overlay)
{
    renderFramework (context, record.nodes, record.focusedRing, overlay);
}

void renderFramework (QMXGPUContext& context, const std::vector<juce::QMXSkiaComponent::RenderNode>& frameNodes,
                      const std::shared_ptr<juce::QMXFocusRing::Data>& focusedRing, juce::QMXFocusRingParent* overlay)
{
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    if (overlay != nullptr)
    {
        // a ring that lost the focus since the tick draws nothing
        const auto& ring = focusedRing;
        // Compared by identity, so a newer data object with equal values does not match. The
        // overlay gets a copy of the data.
        if (ring != nullptr && ring == overlay->getFocusedRing())
            overlay->setRing (juce::QMXFocusRing::Data (*ring));
        else
            overlay->setRing (juce::QMXFocusRing::Data (-1));
    }

    // the textures hold premultiplied pixels
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // the record stays the reader's until its next read, so the pass walks it where it lies
    for (const auto& node : frameNodes)
        if (node.scaffold != nullptr)
            node.scaffold->update (node.info);
    // The loops stay separate so that all trees hold this frame's values before rendering starts,
    // and their textures are filled before compositing draws from them.
    for (const auto& node : frameNodes)
        if (node.scaffold != nullptr)
            node.scaffold->renderTree (context);
    for (const auto& node : frameNodes)
        if (node.scaffold != nullptr)
            node.scaffold->compositeTree (context);
}

void finishPass (QMXGPUContext& context)
{
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    context.popRenderTarget();
}

std::int64_t nowNs()
{
    // A steady clock does not jump when the system time is set, so differences between passes stay
    // meaningful.
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool shouldRequestRepaint (std::int64_t lastPassStartNs, std::int64_t now, bool contextAttached)
{
    // The 1 taken off makes the comparison include the limit itself: 4000000 ns after the last
    // start passes, 3999999 does not.
    return contextAttached && now - lastPassStartNs > minPassIntervalNs - 1;
}
} // namespace QMXRenderPass
