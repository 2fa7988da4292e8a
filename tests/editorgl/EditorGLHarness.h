#pragma once
// The editor GL test harness: the message thread runs JUCE's dispatch loop on the main thread while the
// tests run on their own thread; steps go to the message thread (callAsync) and to an editor's render
// thread (executeOnGLThread). Windows are captured with ImageMagick's import, as a user would see them.

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <string>

namespace editorgl
{
// runs the step on the message thread and waits; false on a timeout
bool onMessageThread (std::function<void()> step);
// runs the step on the context's render thread with the context current, and waits; false on a timeout
bool onRenderThread (juce::OpenGLContext& context, std::function<void()> step);
// polls the condition (on the calling thread) until it holds; false when it still does not after
// timeoutMs, stretched by the tests' time factor (tests/support/TestTime.h)
bool waitUntil (std::function<bool()> condition, int timeoutMs = 20000);

// the X window of a component on the desktop (0 when it has none)
unsigned long nativeWindowOf (juce::Component& component);
// an import capture of an X window, saved at the path and loaded back; an invalid image on failure
juce::Image captureWindow (unsigned long window, const juce::File& path);
// the folder the pictures of this program go to (<build>/artefacts/screenshots/editor)
juce::File artefactFolder();
// a folder of its own below the system's temporary folder, removed at exit
juce::File scratchFolder();
// points HOME and the XDG folders into the scratch folder (preferences, documents), before JUCE starts
void useScratchHome();
} // namespace editorgl
