// The editor's threads together: the theme flipped on the message thread while frames render, and
// editors opened and closed while another thread posts editor calls without pause. Run also under
// ThreadSanitizer.

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;
using EditorCall = juce::QMXAudioProcessor::EditorInterface;

TEST (EditorThreads, ThemeFlipsWhileFramesRender)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    EditorWindow window (*processor);
    window.open();
    ASSERT_TRUE (onMessageThread ([&] { window->setAdvancedPaneOpen (true, true); }));
    ASSERT_TRUE (window.waitForFrames (2));
    const auto rebuilds = window->mRenderHooks.surfaceRebuilds.load();
    for (int flip = 0; flip < 40; ++flip)
    {
        ASSERT_TRUE (onMessageThread ([&] { window->setDarkMode (flip % 2); }));
        ASSERT_TRUE (window.waitForFrames (1));
    }
    EXPECT_EQ (window->mRenderHooks.framesFailed.load(), 0u);
    // each flip repaints the layers on the render thread
    EXPECT_GE (window->mRenderHooks.surfaceRebuilds.load(), rebuilds + 20);
}

// Mesa's worker threads inherit the name of the thread that started them, so JUCE's render thread is
// told apart by its id, taken on it.
bool threadAlive (pid_t tid)
{
    std::ifstream comm ("/proc/self/task/" + std::to_string (tid) + "/comm");
    std::string name;
    return std::getline (comm, name) && name == "OpenGL Renderer";
}

// Editors whose destruction has begun. Their memory is kept until the test ends, so an address is
// never reused and a call that reaches one of them is found for sure.
struct ClosedEditors
{
    bool contains (const EditorCall* editor)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return closed.count (editor) != 0;
    }
    void add (const EditorCall* editor)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed.insert (editor);
    }
    std::mutex mutex;
    std::set<const EditorCall*> closed;
};

TEST (EditorThreads, EditorsOpenAndCloseWhileCallsArePostedWithoutPause)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    static ClosedEditors closed;
    static std::atomic<int> callsOnClosed { 0 };
    static std::atomic<int> callsRun { 0 };
    std::atomic<bool> posting { true };
    std::thread poster ([&] {
        while (posting.load())
        {
            const auto check = [] (EditorCall* e) {
                callsRun.fetch_add (1);
                if (closed.contains (e))
                    callsOnClosed.fetch_add (1);
            };
            processor->getEditorTimerQueue().post ([check] (EditorCall* e) {
                check (e);
                e->hostTempoChanged (130.0);
            });
            processor->getEditorRenderQueue().post ([check] (EditorCall* e) {
                check (e);
                e->hostBeatAndTempoChanged (4.0, 130.0);
            });
            std::this_thread::yield();
        }
    });

    std::vector<std::unique_ptr<std::byte[]>> kept;
    std::set<pid_t> renderThreads;
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        kept.push_back (std::make_unique<std::byte[]> (sizeof (QMXAudioProcessorEditor) + alignof (QMXAudioProcessorEditor)));
        void* raw = kept.back().get();
        std::size_t space = sizeof (QMXAudioProcessorEditor) + alignof (QMXAudioProcessorEditor);
        void* place = std::align (alignof (QMXAudioProcessorEditor), sizeof (QMXAudioProcessorEditor), raw, space);
        QMXAudioProcessorEditor* editor = nullptr;
        ASSERT_TRUE (onMessageThread ([&] {
            editor = new (place) QMXAudioProcessorEditor (*processor);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }));
        ASSERT_TRUE (waitUntil ([&] { return editor->mGPUState.load() == QMXRenderPass::gpuWorking; }));
        pid_t tid = 0;
        ASSERT_TRUE (onRenderThread (editor->mOpenGLContext, [&] { tid = static_cast<pid_t> (::syscall (SYS_gettid)); }));
        renderThreads.insert (tid);
        const auto drawn = editor->mRenderHooks.framesDrawn.load();
        ASSERT_TRUE (waitUntil ([&] { return editor->mRenderHooks.framesDrawn.load() > drawn; }));

        // the context's closing callback gives back every GL object of the editor
        ASSERT_TRUE (onMessageThread ([&] { editor->mOpenGLContext.detach(); }));
        EXPECT_EQ (editor->mMultisampleLayer.framebuffer, 0u);
        EXPECT_EQ (editor->mMultisampleLayer.texture, 0u);
        EXPECT_FALSE (editor->mMainLayoutImage.isValid());
        EXPECT_FALSE (editor->mAdvancedLayoutImage.isValid());
        EXPECT_FALSE (editor->mSketchLayerImage.isValid());
        ASSERT_NE (editor->mGPUContext, nullptr);
        EXPECT_TRUE (editor->mGPUContext->releasables.empty());

        // marked in the same message-thread step as its destruction, so no tick runs in between
        ASSERT_TRUE (onMessageThread ([&] {
            closed.add (editor);
            editor->~QMXAudioProcessorEditor();
        }));
    }
    posting.store (false);
    poster.join();

    EXPECT_GT (callsRun.load(), 0);
    EXPECT_EQ (callsOnClosed.load(), 0);
    // the last context gone, JUCE's shared render thread ends
    EXPECT_TRUE (waitUntil ([&] { return std::none_of (renderThreads.begin(), renderThreads.end(), threadAlive); }, 5000));
}
} // namespace
