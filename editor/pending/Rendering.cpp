// Placeholders until the editor draws through OpenGL: the editor has no timer and no render callbacks
// yet. The rendering code replaces this whole file.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
void QMXAudioProcessorEditor::timerCallback() {}
void QMXAudioProcessorEditor::newOpenGLContextCreated() {}
void QMXAudioProcessorEditor::renderOpenGL() {}
void QMXAudioProcessorEditor::openGLContextClosing() {}
} // namespace juce
