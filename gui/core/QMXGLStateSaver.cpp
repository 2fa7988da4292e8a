/*
 * Reads the current names of the GL bindings asked for into a map and binds them again later,
 * either on request or from the destructor when the object was built with a query list.
 */
#include "gui/core/QMXGLStateSaver.h"

#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

QMXGLStateSaver::QMXGLStateSaver (std::initializer_list<std::uint32_t> queries) : restoreOnDestroy (1)
{
    save (queries);
}

QMXGLStateSaver::~QMXGLStateSaver()
{
    if (restoreOnDestroy != 0)
        restore();
}

void QMXGLStateSaver::save (std::initializer_list<std::uint32_t> queries)
{
    saved.clear();
    for (const auto query : queries)
    {
        GLint value = 0;
        glGetIntegerv (query, &value);
        saved[query] = value;
    }
}

void QMXGLStateSaver::restore() const
{
    // The map iterates in ascending enum value, so the vertex array (0x85B5) is bound before the
    // element array buffer (0x8895), whose binding belongs to the bound vertex array.
    for (const auto& [query, value] : saved)
    {
        const auto name = static_cast<GLuint> (value < 0 ? 0 : value);
        switch (query)
        {
            case GL_TEXTURE_BINDING_2D: glBindTexture (GL_TEXTURE_2D, name); break;
            case GL_VERTEX_ARRAY_BINDING: glBindVertexArray (name); break;
            case GL_ARRAY_BUFFER_BINDING: glBindBuffer (GL_ARRAY_BUFFER, name); break;
            case GL_ELEMENT_ARRAY_BUFFER_BINDING: glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, name); break;
            case GL_FRAMEBUFFER_BINDING: glBindFramebuffer (GL_FRAMEBUFFER, name); break;
            default: break;
        }
    }
}
