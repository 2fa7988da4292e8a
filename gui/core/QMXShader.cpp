/*
 * Compiles two GLSL stages, links them into one GL program and looks up uniform locations by name.
 * The constructor runs every step even after a failure, gathering messages in mLog; a failed step
 * clears mUsable for good. The GL calls need a current context, and release must be called
 * explicitly, since no destructor deletes the program.
 */
#include "gui/core/QMXShader.h"

#include <juce_opengl/juce_opengl.h>

#include <vector>

using namespace juce::gl;

namespace
{
std::string infoLog (GLuint object, bool isProgram)
{
    GLint length = 0;
    isProgram ? glGetProgramiv (object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv (object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    // The reported length counts the terminating null; the extra zeroed byte keeps the text
    // terminated in any case.
    std::vector<GLchar> text (static_cast<std::size_t> (length) + 1, 0);
    isProgram ? glGetProgramInfoLog (object, length, nullptr, text.data()) : glGetShaderInfoLog (object, length, nullptr, text.data());
    return text.data();
}
} // namespace

std::uint32_t Shader::compileStage (std::uint32_t type, const std::string& source)
{
    const GLuint stage = glCreateShader (type);
    const GLchar* text = source.c_str();
    glShaderSource (stage, 1, &text, nullptr);
    glCompileShader (stage);
    GLint ok = GL_FALSE;
    glGetShaderiv (stage, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        mUsable = false;
        mLog += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + infoLog (stage, false) + "\n";
    }
    // A failed stage is returned too, so the constructor can attach and delete it; linking then
    // fails as well and adds its own line.
    return stage;
}

Shader::Shader (const std::string& vertexSource, const std::string& fragmentSource)
{
    const GLuint vertex = compileStage (GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compileStage (GL_FRAGMENT_SHADER, fragmentSource);
    program = glCreateProgram();
    glAttachShader (program, vertex);
    glAttachShader (program, fragment);
    glLinkProgram (program);
    GLint ok = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        mUsable = false;
        mLog += "link: " + infoLog (program, true) + "\n";
    }
    // Attached shaders are only flagged here; GL frees them when the program is deleted.
    glDeleteShader (vertex);
    glDeleteShader (fragment);
    // GL ignores writes to location -1, whereas 0 could be a real uniform.
    uniformLocations.fill (-1);
}

std::int32_t Shader::getUniformLocation (const std::string& name)
{
    if (const auto it = mLocationCache.find (name); it != mLocationCache.end())
        return it->second;
    const GLint location = glGetUniformLocation (program, name.c_str());
    mLocationCache.emplace (name, location);
    return location;
}

void Shader::release()
{
    if (program != 0)
        glDeleteProgram (program);
    program = 0;
    mLocationCache.clear();
}
