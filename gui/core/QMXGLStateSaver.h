#pragma once
// QMXGLStateSaver: reads GL bindings and binds them again, so that every operation of the GPU layer
// leaves JUCE's own GL state as it found it.

#include <cstdint>
#include <initializer_list>
#include <map>

class QMXGLStateSaver
{
public:
    QMXGLStateSaver() = default;
    // saves the given queries and restores them when it is destroyed
    QMXGLStateSaver (std::initializer_list<std::uint32_t> queries);
    ~QMXGLStateSaver();
    QMXGLStateSaver (const QMXGLStateSaver&) = delete;
    QMXGLStateSaver& operator= (const QMXGLStateSaver&) = delete;

    // known queries: texture 2D, vertex array, array buffer, element array buffer and framebuffer bindings
    void save (std::initializer_list<std::uint32_t> queries);
    void restore() const;

    std::uint8_t restoreOnDestroy = 0;
    std::map<std::uint32_t, std::int32_t> saved;
};
