/*
 * Runs the tests on a second thread while the main thread keeps JUCE's dispatch loop going. Test
 * steps are posted to the message or render thread, and the caller blocks on an event until the
 * step has run or the time is up. The scratch home is set before JUCE starts, and the last act of
 * the test thread is to stop the loop.
 */
#include "EditorGLHarness.h"

#include "tests/support/GLDriverKeptLoaded.h"
#include "tests/support/TestTime.h"
#include "tests/support/XErrorHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace editorgl
{
namespace
{
constexpr int stepTimeoutMs = 30000;
} // namespace

bool onMessageThread (std::function<void()> step)
{
    // A caller already on the message thread runs the step directly: waiting here would block the
    // loop that has to run it.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        step();
        return true;
    }
    // The posted lambda shares ownership of the event, so signalling it after a timed-out wait
    // still reaches a live object.
    auto done = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([step, done] {
        step();
        done->signal();
    });
    return done->wait (testsupport::scaledMs (stepTimeoutMs));
}

bool onRenderThread (juce::OpenGLContext& context, std::function<void()> step)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    // The false argument makes the call return at once, which leaves the wait below to apply the
    // timeout.
    context.executeOnGLThread ([step, done] (juce::OpenGLContext&) {
        step();
        done->signal();
    },
                               false);
    return done->wait (testsupport::scaledMs (stepTimeoutMs));
}

bool waitUntil (std::function<bool()> condition, int timeoutMs)
{
    return testsupport::waitFor (condition, timeoutMs, 5);
}

unsigned long nativeWindowOf (juce::Component& component)
{
    unsigned long window = 0;
    onMessageThread ([&] {
        if (auto* peer = component.getPeer())
            window = reinterpret_cast<unsigned long> (peer->getNativeHandle());
    });
    return window;
}

juce::Image captureWindow (unsigned long window, const juce::File& path)
{
    path.getParentDirectory().createDirectory();
    // Removes an earlier picture, so that a failed capture cannot load it as its own.
    path.deleteFile();
    const auto command = "import -window " + std::to_string (window) + " '" + path.getFullPathName().toStdString() + "' 2>/dev/null";
    // ImageMagick's import now and then fails to grab a window on a loaded machine: a few tries
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (std::system (command.c_str()) == 0)
            if (auto image = juce::ImageFileFormat::loadFrom (path); image.isValid())
                return image;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    return {};
}

void useScratchHome()
{
    const auto home = scratchFolder().getFullPathName().toStdString();
    ::setenv ("HOME", home.c_str(), 1);
    // Each variable gets a subfolder named after itself, such as XDG_CACHE_HOME below the scratch
    // folder.
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        ::setenv (name, (home + "/" + name).c_str(), 1);
}

juce::File artefactFolder()
{
    juce::File folder (KYR_EDITOR_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

juce::File scratchFolder()
{
    struct Folder
    {
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
        const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("editorgl", {});
    };
    // Created on the first call and shared by later ones; its destructor deletes the folder with
    // its contents at exit.
    static const Folder folder;
    return folder.file;
}
} // namespace editorgl

#ifndef KYR_EDITORGL_OWN_MAIN
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cout << "this program needs an X display: run it through ctest, which starts Xvfb\n";
        return 1;
    }
    editorgl::useScratchHome();
    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        kyrtest::installXErrorHandler();
        std::thread runner ([&result] {
            result = RUN_ALL_TESTS();
            // Posted rather than called here, so the loop is stopped from the message thread.
            juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        });
        juce::MessageManager::getInstance()->runDispatchLoop();
        runner.join();
    }
    return result;
}
#endif
