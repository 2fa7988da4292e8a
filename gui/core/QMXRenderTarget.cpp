/*
 * Pairs a GL framebuffer with the texture it draws into, so that a subtree can be drawn once and
 * then used as one picture. The public constructor generates the framebuffer, create attaches the
 * texture, and releaseGPUResources gives both back. All three need a current GL context.
 */
#include "gui/core/QMXRenderTarget.h"

#include "gui/core/QMXGLStateSaver.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

QMXRenderTarget::QMXRenderTarget (float px, float py, float w, float h) : ownsFramebuffer (1), x (px), y (py), width (w), height (h)
{
    GLuint fb = 0;
    glGenFramebuffers (1, &fb);
    framebuffer = fb;
}

// Leaves framebuffer and ownsFramebuffer at 0, which makes create return false and keeps the
// release from deleting anything.
QMXRenderTarget::QMXRenderTarget (DefaultTag, float px, float py, float w, float h) : x (px), y (py), width (w), height (h) {}

std::shared_ptr<QMXRenderTarget> QMXRenderTarget::forDefaultFramebuffer (float px, float py, float w, float h)
{
    // make_shared could not reach the private constructor.
    return std::shared_ptr<QMXRenderTarget> (new QMXRenderTarget (DefaultTag {}, px, py, w, h));
}

bool QMXRenderTarget::create()
{
    if (framebuffer == 0)
        return false;
    QMXGLStateSaver saver { GL_FRAMEBUFFER_BINDING };
    if (colour != nullptr)
    {
        colour->releaseGPUResources();
        colour.reset();
    }
    colour = std::make_shared<QMXTexture> (static_cast<int> (width), static_cast<int> (height));
    colour->x = x;
    colour->y = y;
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->textureId, 0);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // framebuffer rows run bottom-up
    colour->flipY = 1;
    return complete;
}

void QMXRenderTarget::releaseGPUResources()
{
    if (ownsFramebuffer != 0 && framebuffer != 0)
    {
        GLuint fb = framebuffer;
        glDeleteFramebuffers (1, &fb);
        // Zeroed so that a second release skips the deletion and a later create returns false.
        framebuffer = 0;
    }
    if (colour != nullptr)
    {
        colour->releaseGPUResources();
        colour.reset();
    }
}
