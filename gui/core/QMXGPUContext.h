#pragma once
// QMXGPUContext: the render thread's compositing state: the quad renderer, a stack of render targets
// and the list of GPU objects it owns, whose stale members it releases once per render pass.

#include "gui/core/QMXGLStateSaver.h"
#include "gui/core/QMXRenderTarget.h"
#include "gui/core/SingleQuadRender.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class QMXGPUContext
{
public:
    struct Deleter
    {
        void operator() (QMXGPUContext* context) const { QMXGPUContext::destroy (context); }
    };
    using Owner = std::unique_ptr<QMXGPUContext, Deleter>;

    // builds the quad renderer at once: the GL context must be current. Check isUsable(): when the
    // quad program did not build, callers treat OpenGL as unusable.
    static Owner create();
    // the same with other quad shader sources (a seam for tests)
    static Owner create (const std::string& vertexSource, const std::string& fragmentSource);
    static void destroy (QMXGPUContext* context);

    bool isUsable() const noexcept { return mUsable; }
    const std::string& getBuildLog() const noexcept { return quad->shader->getLog(); }

    // a null target records the bindings and keeps the current framebuffer and viewport
    void pushRenderTarget (QMXRenderTarget* target);
    // the final pop restores the bindings and releases the stale objects
    void popRenderTarget();
    void registerReleasable (std::shared_ptr<QMXGPUReleasable> object);
    // when the GL context closes: every registered object and the quad renderer's GL names
    void releaseAll();

    float pixelScale() const noexcept { return scaleA * scaleB; }

    std::shared_ptr<SingleQuadRender> quad;
    std::deque<QMXRenderTarget*> targets;
    std::vector<std::shared_ptr<QMXGPUReleasable>> releasables;
    QMXGLStateSaver savedState;
    float scaleA = 1.0f, scaleB = 1.0f;

private:
    QMXGPUContext() = default;
    void bindTarget (const QMXRenderTarget& target);

    bool mUsable = false;
};

// The editor's multisample framebuffer and its texture; created by the editor, released here.
struct QMXGLBuffers
{
    // deletes the GL names only when a GL context is current on this thread; the size is cleared always
    void release();

    std::uint32_t samples = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t texture = 0;
    std::uint32_t framebuffer = 0;
};
