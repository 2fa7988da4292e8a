/*
 * Tracks which framebuffer the quad renderer draws into and decides when GL objects are deleted.
 * Targets nest: the outermost push saves two bindings, and the pop that empties the stack restores
 * them and then releases the objects marked stale. Each push therefore needs its pop, or that
 * clean-up does not run.
 */
#include "gui/core/QMXGPUContext.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>

using namespace juce::gl;

QMXGPUContext::Owner QMXGPUContext::create()
{
    return create (SingleQuadRender::vertexSource(), SingleQuadRender::fragmentSource());
}

QMXGPUContext::Owner QMXGPUContext::create (const std::string& vertexSource, const std::string& fragmentSource)
{
    Owner context (new QMXGPUContext());
    context->quad = std::make_shared<SingleQuadRender> (vertexSource, fragmentSource);
    context->mUsable = context->quad->shader->isUsable();
    return context;
}

void QMXGPUContext::destroy (QMXGPUContext* context)
{
    // drops the references without GL calls: the GL context may be gone already
    delete context;
}

void QMXGPUContext::bindTarget (const QMXRenderTarget& target)
{
    glBindFramebuffer (GL_FRAMEBUFFER, target.framebuffer);
    // The viewport starts at 0, 0; the target's position goes to the quad as an offset instead.
    glViewport (0, 0, static_cast<GLsizei> (target.width), static_cast<GLsizei> (target.height));
    quad->offsetX = target.x;
    quad->offsetY = target.y;
    quad->viewportWidth = static_cast<std::uint32_t> (target.width);
    quad->viewportHeight = static_cast<std::uint32_t> (target.height);
}

void QMXGPUContext::pushRenderTarget (QMXRenderTarget* target)
{
    // the bindings from before the pass: a nested push must not replace them with the pass's own
    if (targets.empty())
        savedState.save ({ GL_VERTEX_ARRAY_BINDING, GL_TEXTURE_BINDING_2D });
    if (target != nullptr)
        bindTarget (*target);
    // Stores the bare pointer, null included, so that each push has a level to pop; the target
    // must stay alive until then.
    targets.push_back (target);
}

void QMXGPUContext::popRenderTarget()
{
    if (targets.empty())
        return;
    targets.pop_back();
    if (! targets.empty())
    {
        if (targets.back() != nullptr)
            bindTarget (*targets.back());
        return;
    }

    savedState.restore();
    // An empty query list only clears the map, so a later restore binds nothing.
    savedState.save ({});
    // the end of a pass: nothing draws the stale objects any more
    std::erase_if (releasables, [] (const std::shared_ptr<QMXGPUReleasable>& object) {
        if (object->stale.load() != 1)
            return false;
        object->releaseGPUResources();
        return true;
    });
}

void QMXGPUContext::registerReleasable (std::shared_ptr<QMXGPUReleasable> object)
{
    // Shared ownership keeps the object alive after its owner drops it, so its GL names can still
    // be deleted at the end of a pass.
    if (object != nullptr)
        releasables.push_back (std::move (object));
}

void QMXGPUContext::releaseAll()
{
    for (auto& object : releasables)
        object->releaseGPUResources();
    releasables.clear();
    quad->release();
}

void QMXGLBuffers::release()
{
    // Without a current context the names are kept, so a later call can still delete them; zeroing
    // each deleted name stops a second deletion.
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
    {
        if (texture != 0)
        {
            GLuint name = texture;
            glDeleteTextures (1, &name);
            texture = 0;
        }
        if (framebuffer != 0)
        {
            GLuint name = framebuffer;
            glDeleteFramebuffers (1, &name);
            framebuffer = 0;
        }
    }
    width = 0;
    height = 0;
}
