/*
 * Creates a texture with storage but undefined pixels, then fills the whole of it from CPU memory
 * on upload, which also moves the drawn quad. Releasing deletes the GL name and zeroes it, so a
 * second release does nothing.
 */
#include "gui/core/QMXTexture.h"

#include "gui/core/QMXGLStateSaver.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

QMXTexture::QMXTexture (int w, int h)
    : width (w), height (h), drawWidth (static_cast<float> (w)), drawHeight (static_cast<float> (h))
{
    QMXGLStateSaver saver { GL_TEXTURE_BINDING_2D };
    GLuint id = 0;
    glGenTextures (1, &id);
    textureId = id;
    glBindTexture (GL_TEXTURE_2D, id);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void QMXTexture::upload (const std::uint8_t* pixels, float px, float py)
{
    {
        QMXGLStateSaver saver { GL_TEXTURE_BINDING_2D };
        glBindTexture (GL_TEXTURE_2D, textureId);
        GLint oldAlignment = 4;
        glGetIntegerv (GL_UNPACK_ALIGNMENT, &oldAlignment);
        // Rows are packed at width · 4 bytes, which alignment 4 leaves unpadded: width 3 gives 12
        // bytes, but an inherited alignment of 8 would step 16 and skew the picture.
        glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
        // Cairo's ARGB32 is B, G, R, A in memory: GL_BGRA stores it as RGBA texels without a swizzle
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei (GL_UNPACK_ALIGNMENT, oldAlignment);
    }
    x = px;
    y = py;
}

void QMXTexture::releaseGPUResources()
{
    if (textureId == 0)
        return;
    GLuint id = textureId;
    glDeleteTextures (1, &id);
    textureId = 0;
}
