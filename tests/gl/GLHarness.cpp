/*
 * Starts one window with a live OpenGL context and runs the Google tests beside it. The main
 * thread becomes JUCE's message thread and stays in the dispatch loop, while a second thread runs
 * the tests, passes their steps to the message or render thread and waits for each. When the tests
 * end, that thread asks the loop to stop; main then joins it and destroys the window before JUCE
 * shuts down.
 */
#include "GLHarness.h"

#include "tests/support/TestTime.h"
#include "tests/support/XErrorHandler.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <thread>

using namespace juce::gl;

namespace glharness
{
namespace
{
constexpr int timeoutMs = 20000;

// Draws nothing, so the pixels read back come from the test steps alone.
struct NullRenderer : juce::OpenGLRenderer
{
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
};

struct Window : juce::Component
{
    Window()
    {
        setOpaque (true);
        setBounds (0, 0, windowWidth, windowHeight);
        // JUCE wants the version, the renderer and the painting mode set before attachTo.
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setRenderer (&renderer);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.attachTo (*this);
        addToDesktop (0);
        setVisible (true);
    }

    // Detaching ends the rendering while the renderer and the component still exist.
    ~Window() override { context.detach(); }

    NullRenderer renderer;
    juce::QMXOpenGLContext context;
};

// Not owned. main sets it before the test thread starts, so that thread can read it without a
// lock.
Window* window = nullptr;


std::string artefactPath (const std::string& name)
{
    juce::File (KYR_GL_ARTEFACTS).createDirectory();
    return std::string (KYR_GL_ARTEFACTS) + "/" + name;
}
} // namespace

// The queued lambda shares ownership of the event: after a timeout the step may still run, and it
// then signals an event that is still alive. Called on the message thread itself, this would wait
// for a step that cannot start.
bool onMessageThread (std::function<void()> step)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([step, done] {
        step();
        done->signal();
    });
    return done->wait (testsupport::scaledMs (timeoutMs));
}

bool onGLThread (std::function<void (juce::QMXOpenGLContext&)> step)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    auto* context = &window->context;
    // The closing false tells JUCE not to block; the wait below does that with a time limit.
    context->executeOnGLThread ([step, done, context] (juce::OpenGLContext&) {
        step (*context);
        done->signal();
    },
                                false);
    return done->wait (testsupport::scaledMs (timeoutMs));
}

bool waitOnMessageThread (const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::waitFor ([&] {
        bool holds = false;
        return onMessageThread ([&] { holds = condition(); }) && holds;
    }, timeoutMs, 10);
}

std::array<std::uint8_t, 4> readPixelTopDown (int x, int y)
{
    std::array<std::uint8_t, 4> rgba {};
    glFinish();
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom: in a window 240 pixels high, y = 0 is row 239.
    glReadPixels (x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

void saveFramebufferPng (const std::string& name)
{
    std::vector<std::uint8_t> rgba (static_cast<std::size_t> (windowWidth * windowHeight * 4));
    glFinish();
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true);
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            const auto* p = &rgba[static_cast<std::size_t> (((windowHeight - 1 - y) * windowWidth + x) * 4)];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    juce::File file (artefactPath (name));
    // A FileOutputStream appends to an existing file, so an older image has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

void saveScreenshot (const std::string& name)
{
    const auto command = "import -window root '" + artefactPath (name) + "' 2>/dev/null";
    if (std::system (command.c_str()) != 0)
        std::cout << "screenshot failed: " << name << "\n";
}
} // namespace glharness

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cout << "test_gl needs an X display: run it through ctest, which starts Xvfb\n";
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    kyrtest::installXErrorHandler();
    auto window = std::make_unique<glharness::Window>();
    glharness::window = window.get();

    // Stays 1 when the context does not start, so the run fails although no test has run.
    int result = 1;
    std::thread runner ([&result] {
        std::string version;
        const bool contextReady = glharness::onGLThread ([&version] (juce::QMXOpenGLContext&) {
            if (const auto* text = glGetString (GL_VERSION))
                version = reinterpret_cast<const char*> (text);
        });
        if (! contextReady)
            std::cout << "the OpenGL context did not start\n";
        else
        {
            std::cout << "OpenGL " << version << "\n";
            result = RUN_ALL_TESTS();
        }
        // Posted as a message, so it also works if the tests end before the loop has begun.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    runner.join();
    window.reset();
    return result;
}
