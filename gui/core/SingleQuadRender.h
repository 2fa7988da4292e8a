#pragma once
// SingleQuadRender: the one textured-quad program and vertex array that draw every texture of the
// render tree at a pixel position with an extra alpha.

#include "gui/core/QMXShader.h"
#include "gui/core/QMXTexture.h"

#include <memory>
#include <string>

class SingleQuadRender
{
public:
    SingleQuadRender();
    // builds the program from other sources (tests break a shader through this)
    SingleQuadRender (const std::string& vertexSource, const std::string& fragmentSource);
    SingleQuadRender (const SingleQuadRender&) = delete;
    SingleQuadRender& operator= (const SingleQuadRender&) = delete;

    void draw (const QMXTexture& texture);
    // deletes the vertex array, both buffers and the program
    void release();

    static const char* vertexSource();
    static const char* fragmentSource();

    std::uint32_t vertexArray = 0;
    std::uint32_t vertexBuffer = 0;
    std::uint32_t indexBuffer = 0;
    std::uint32_t viewportWidth = 0, viewportHeight = 0;
    std::shared_ptr<Shader> shader;
    float scale = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
};
