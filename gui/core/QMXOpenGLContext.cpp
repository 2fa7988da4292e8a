/*
 * Draws the texture bound to unit 0 as one blended quad whose texture coordinates are shifted by
 * an offset. The shader program is built at the first draw, stored on the context under a name and
 * reused by later draws. The static overload does the work and the member one passes itself as the
 * context. Both issue GL calls directly, so the context has to be current on the calling thread.
 */
#include "gui/core/QMXOpenGLContext.h"

namespace juce
{
using namespace gl;

namespace
{
struct OverlayOffsetShaderProgram : public ReferenceCountedObject
{
    explicit OverlayOffsetShaderProgram (OpenGLContext& context) : program (context), params (program) {}

    static const OverlayOffsetShaderProgram& select (OpenGLContext& context)
    {
        static constexpr const char* programName = "juceGLComponentOverlayOffsetShader";
        // The cast relies on this name being used for no other type of object on the context.
        auto* existing = static_cast<OverlayOffsetShaderProgram*> (context.getAssociatedObject (programName));
        if (existing == nullptr)
        {
            existing = new OverlayOffsetShaderProgram (context);
            // The context holds a counted reference from here on, which keeps the program alive
            // between draws.
            context.setAssociatedObject (programName, existing);
        }
        // Uniform values go to the program in use, so this has to come before the caller's set
        // calls.
        existing->program.use();
        return *existing;
    }

    struct BuiltProgram : public OpenGLShaderProgram
    {
        // The vertex shader maps pixels with y down to clip space: on a screen 200 wide, x = 50
        // becomes 50 / 100 - 1 = -0.5. The texture's v runs upwards, so the top edge of
        // textureBounds reads v = 1. A positive vOffset.x moves the picture right and a positive
        // vOffset.y moves it down.
        explicit BuiltProgram (OpenGLContext& context) : OpenGLShaderProgram (context)
        {
            // built once per process, translated to GLSL 3 like JUCE's own overlay program
            static const String vertex = OpenGLHelpers::translateVertexShaderToV3 (
                "attribute " JUCE_HIGHP " vec2 position;"
                "uniform " JUCE_HIGHP " vec2 screenSize;"
                "uniform " JUCE_HIGHP " vec4 textureBounds;"
                "uniform " JUCE_HIGHP " vec2 vOffset;"
                "varying " JUCE_HIGHP " vec2 texturePos;"
                "void main()"
                "{"
                "  " JUCE_HIGHP " vec2 scaled = position / (0.5 * screenSize.xy);"
                "  gl_Position = vec4 (scaled.x - 1.0, 1.0 - scaled.y, 0, 1.0);"
                "  " JUCE_HIGHP " vec2 q = (position - textureBounds.xy) / textureBounds.zw;"
                "  texturePos = vec2 (q.x - vOffset.x, (1.0 - q.y) + vOffset.y);"
                "}");
            static const String fragment = OpenGLHelpers::translateFragmentShaderToV3 (
                "uniform sampler2D imageTexture;"
                "varying " JUCE_HIGHP " vec2 texturePos;"
                "void main()"
                "{"
                "  gl_FragColor = texture2D (imageTexture, texturePos);"
                "}");
            addVertexShader (vertex);
            addFragmentShader (fragment);
            link();
        }
    };

    struct Params
    {
        explicit Params (OpenGLShaderProgram& p)
            : positionAttribute (p, "position"), screenSize (p, "screenSize"), imageTexture (p, "imageTexture"),
              textureBounds (p, "textureBounds"), vOffset (p, "vOffset")
        {
        }

        OpenGLShaderProgram::Attribute positionAttribute;
        OpenGLShaderProgram::Uniform screenSize, imageTexture, textureBounds, vOffset;
    };

    // Declared before params, because members are built in this order and Params looks its names
    // up in the linked program.
    BuiltProgram program;
    Params params;
};
} // namespace

void QMXOpenGLContext::copyTextureOffset (const Rectangle<int>& targetClipArea, const Rectangle<int>& anchorPosAndTextureSize,
                                          int contextWidth, int contextHeight, float offsetX, float offsetY)
{
    copyTextureOffset (*this, targetClipArea, anchorPosAndTextureSize, contextWidth, contextHeight, offsetX, offsetY);
}

void QMXOpenGLContext::copyTextureOffset (OpenGLContext& context, const Rectangle<int>& targetClipArea,
                                          const Rectangle<int>& anchorPosAndTextureSize, int contextWidth, int contextHeight,
                                          float offsetX, float offsetY)
{
    // The vertex shader divides by the screen size, so zero must not reach it.
    if (contextWidth < 1 || contextHeight < 1)
        return;

    // For premultiplied pixels: the source is added in full and the background scaled by 1 -
    // alpha. Unlike the depth test, the blend state stays set on return.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable (GL_BLEND);
    const bool depthWasEnabled = glIsEnabled (GL_DEPTH_TEST) == GL_TRUE;
    if (depthWasEnabled)
        glDisable (GL_DEPTH_TEST);

    if (context.areShadersAvailable())
    {
        const auto left = (GLshort) targetClipArea.getX();
        const auto top = (GLshort) targetClipArea.getY();
        const auto right = (GLshort) targetClipArea.getRight();
        const auto bottom = (GLshort) targetClipArea.getBottom();
        // Strip order, two triangles over the four corners. A corner is two shorts, hence the
        // stride of 4 bytes below.
        const GLshort vertices[] = { left, bottom, right, bottom, left, top, right, top };

        const auto& shader = OverlayOffsetShaderProgram::select (context);
        const auto& params = shader.params;
        params.textureBounds.set ((float) anchorPosAndTextureSize.getX(), (float) anchorPosAndTextureSize.getY(),
                                  (float) anchorPosAndTextureSize.getWidth(), (float) anchorPosAndTextureSize.getHeight());
        // A sampler value of 0 names texture unit 0, where the caller's texture has to be bound.
        params.imageTexture.set ((GLint) 0);
        params.screenSize.set ((float) contextWidth, (float) contextHeight);
        params.vOffset.set (offsetX, offsetY);

        GLuint vertexBuffer = 0;
        glGenBuffers (1, &vertexBuffer);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData (GL_ARRAY_BUFFER, sizeof (vertices), vertices, GL_STATIC_DRAW);

        const auto index = (GLuint) params.positionAttribute.attributeID;
        // With a buffer bound, the null pointer means offset 0 into it. GL_FALSE hands the shorts
        // over as pixel values instead of scaling them to -1..1.
        glVertexAttribPointer (index, 2, GL_SHORT, GL_FALSE, 4, nullptr);
        glEnableVertexAttribArray (index);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glUseProgram (0);
        glDisableVertexAttribArray (index);
        glDeleteBuffers (1, &vertexBuffer);
    }

    if (depthWasEnabled)
        glEnable (GL_DEPTH_TEST);
}
} // namespace juce
