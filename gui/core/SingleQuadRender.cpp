/*
 * Draws one texture as a rectangle, using a fixed unit quad that the vertex shader scales and
 * places, so a draw changes uniforms but not vertex data. The constructor builds shader, buffers
 * and vertex array and stores the uniform locations in the order draw consumes them. draw leaves
 * its program, texture and vertex array bound; it must not be called after release, which deletes
 * them.
 */
#include "gui/core/SingleQuadRender.h"

#include "gui/core/QMXGLStateSaver.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

namespace
{
// positions (x, y, z) of the four corners, then their texture coordinates: 48 + 32 bytes
constexpr GLfloat quadVertices[] = {
    0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f,
};
// Two triangles share the diagonal from corner 0 (top left) to corner 1 (bottom right); y runs
// from 0 to -1 because the quad hangs down from its anchor.
constexpr GLuint quadIndices[] = { 0, 1, 2, 0, 3, 1 };
static_assert (sizeof (quadVertices) == 80 && sizeof (quadIndices) == 24);

enum UniformSlot
{
    locSlot,
    viewportSizeSlot,
    textureOffsetSlot,
    textureScaleSlot,
    extraAlphaSlot
};
} // namespace

// TextureScale.z switches the flip: at 0 the texture y stays, at 1 it becomes y + 1 - 2y = 1 - y.
// Positions are pixels from the bottom left, mapped to -1..1: x 150 in a viewport 200 wide gives
// 150 / 200 · 2 - 1 = 0.5.
const char* SingleQuadRender::vertexSource()
{
    return R"(#version 330 core
in vec3 position;
in vec2 texcoord_in;
uniform vec4 Loc;
uniform vec2 ViewportSize;
uniform vec2 TextureOffset;
uniform vec3 TextureScale;
out vec2 texcoord;
void main()
{
    float s = TextureScale.z;
    vec2 t = vec2 (texcoord_in.x, texcoord_in.y + s - 2.0 * texcoord_in.y * s);
    texcoord = (t + TextureOffset) * TextureScale.xy;
    gl_Position = vec4 ((Loc.xy + Loc.zw * position.xy) / ViewportSize * 2.0 - 1.0, position.z, 1.0);
}
)";
}

const char* SingleQuadRender::fragmentSource()
{
    return R"(#version 330 core
in vec2 texcoord;
uniform sampler2D texSampler;
uniform float ExtraAlpha;
out vec4 fragColour;
void main()
{
    fragColour = texture (texSampler, texcoord) * ExtraAlpha;
}
)";
}

SingleQuadRender::SingleQuadRender() : SingleQuadRender (vertexSource(), fragmentSource()) {}

SingleQuadRender::SingleQuadRender (const std::string& vertex, const std::string& fragment)
{
    QMXGLStateSaver saver { GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING };
    shader = std::make_shared<Shader> (vertex, fragment);
    int slot = 0;
    // This order must match the sequence of next() calls in draw, which reads the locations by
    // position and not by name.
    for (const char* name : { "Loc", "ViewportSize", "TextureOffset", "TextureScale", "ExtraAlpha" })
        shader->uniformLocations[static_cast<std::size_t> (slot++)] = shader->getUniformLocation (name);

    GLuint names[2] = {};
    glGenBuffers (2, names);
    indexBuffer = names[0];
    vertexBuffer = names[1];
    GLuint vao = 0;
    glGenVertexArrays (1, &vao);
    vertexArray = vao;
    // The vertex array records the index buffer binding and the attribute pointers, so it is bound
    // before them; draw then needs to bind nothing else for the geometry.
    glBindVertexArray (vao);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quadVertices), quadVertices, GL_STATIC_DRAW);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, sizeof (quadIndices), quadIndices, GL_STATIC_DRAW);

    const GLint position = glGetAttribLocation (shader->program, "position");
    if (position >= 0)
    {
        glVertexAttribPointer (static_cast<GLuint> (position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray (static_cast<GLuint> (position));
        const GLint texcoord = glGetAttribLocation (shader->program, "texcoord_in");
        if (texcoord >= 0)
        {
            // The texture coordinates start after 4 corners · 3 floats · 4 bytes = 48 bytes.
            glVertexAttribPointer (static_cast<GLuint> (texcoord), 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*> (48));
            glEnableVertexAttribArray (static_cast<GLuint> (texcoord));
        }
    }
}

void SingleQuadRender::draw (const QMXTexture& texture)
{
    glUseProgram (shader->program);
    // Five locations are consumed per draw; without this rewind the next draw would start at slot
    // 5.
    shader->uniformCursor = 0;
    const auto next = [this] { return shader->uniformLocations[shader->uniformCursor++]; };
    const auto vh = static_cast<float> (viewportHeight);
    // Loc.y is the quad's top edge measured upwards: with viewport height 100, y 10, offset 0 and
    // draw height 20 it is 90, and the quad reaches down to 70.
    glUniform4f (next(), texture.x - offsetX, vh - (texture.y - offsetY), texture.drawWidth, texture.drawHeight);
    glUniform2f (next(), static_cast<float> (viewportWidth), vh);
    glUniform2f (next(), texture.sourceX / static_cast<float> (texture.width), texture.sourceY / static_cast<float> (texture.height));
    glUniform3f (next(), 1.0f, 1.0f, texture.flipY != 0 ? 1.0f : 0.0f);
    glUniform1f (next(), texture.alpha);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture.textureId);
    glBindVertexArray (vertexArray);
    glDrawElements (GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void SingleQuadRender::release()
{
    if (vertexArray != 0)
    {
        GLuint vao = vertexArray;
        glDeleteVertexArrays (1, &vao);
    }
    for (auto* buffer : { &vertexBuffer, &indexBuffer })
        if (*buffer != 0)
        {
            GLuint name = *buffer;
            glDeleteBuffers (1, &name);
        }
    // Zeroed names make a repeated release skip the deletes.
    vertexArray = vertexBuffer = indexBuffer = 0;
    if (shader != nullptr)
        shader->release();
}
