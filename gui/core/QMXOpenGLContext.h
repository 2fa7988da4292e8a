#pragma once
// juce::QMXOpenGLContext: the editor's OpenGL context, which can also draw a texture shifted by an
// offset in texture coordinates (the editor's sliding panes).

#include <juce_opengl/juce_opengl.h>

namespace juce
{
class QMXOpenGLContext : public OpenGLContext
{
public:
    // draws the currently bound texture into targetClipArea, mapped over anchorPosAndTextureSize and
    // shifted by (offsetX, offsetY) in texture coordinates; nothing when the context size is empty
    void copyTextureOffset (const Rectangle<int>& targetClipArea, const Rectangle<int>& anchorPosAndTextureSize,
                            int contextWidth, int contextHeight, float offsetX, float offsetY);
    // the same through any OpenGLContext (whose render thread is the calling one)
    static void copyTextureOffset (OpenGLContext& context, const Rectangle<int>& targetClipArea,
                                   const Rectangle<int>& anchorPosAndTextureSize, int contextWidth, int contextHeight,
                                   float offsetX, float offsetY);
};
} // namespace juce
