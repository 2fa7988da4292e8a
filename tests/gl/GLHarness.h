#pragma once
// The GL test harness: one window with an OpenGL 3.2 core context. The message thread runs JUCE's
// dispatch loop; the tests run on their own thread and hand steps to the message thread (callAsync)
// and to the render thread (executeOnGLThread).

#include "gui/core/QMXOpenGLContext.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glharness
{
// a program that needs a larger window (the control gallery) defines both sizes when it compiles the harness
#if defined(KYR_GL_WINDOW_WIDTH) && defined(KYR_GL_WINDOW_HEIGHT)
constexpr int windowWidth = KYR_GL_WINDOW_WIDTH;
constexpr int windowHeight = KYR_GL_WINDOW_HEIGHT;
#else
constexpr int windowWidth = 320;
constexpr int windowHeight = 240;
#endif

// runs the step on the message thread and waits; false on a timeout
bool onMessageThread (std::function<void()> step);
// runs the step on the render thread with the context current and waits; false on a timeout
bool onGLThread (std::function<void (juce::QMXOpenGLContext&)> step);
// polls the condition on the message thread until it holds; false when it still does not after
// timeoutMs, stretched by the tests' time factor (tests/support/TestTime.h)
bool waitOnMessageThread (const std::function<bool()>& condition, int timeoutMs = 10000);

// RGBA bytes of the default framebuffer at (x, y) counted from the window's top-left
std::array<std::uint8_t, 4> readPixelTopDown (int x, int y);
// saves the whole default framebuffer as a PNG in the build folder's artefacts/
void saveFramebufferPng (const std::string& name);
// an X screenshot of the root window (import -window root) into artefacts/
void saveScreenshot (const std::string& name);
} // namespace glharness
