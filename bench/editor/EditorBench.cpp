// bench_editor: the real editor in a real window under Xvfb and Mesa llvmpipe.
//  EditorTick      one tick on the message thread, idle and with all 62 parameters changed
//  EditorFrame     render callback start to glFinish at UI scale 1 and 2: idle, all parameters moving,
//                  audio running; beside CompositeBaseline, the same layers in bare GL at the same size
//  EditorIdleCpu   10 s idle at scale 1: message thread and process CPU, against the baseline at 60 fps
//  EditorOpen      a second editor, from its constructor to its first complete frame
// llvmpipe runs on one thread (LP_NUM_THREADS=0) unless the environment already sets LP_NUM_THREADS.

#include "EditorWindow.h"
#include "tests/support/XErrorHandler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace editorgl;
using namespace juce::gl;
using juce::QMXAudioProcessorEditor;
using Clock = std::chrono::steady_clock;

// Set in main before the benchmark thread starts and not changed afterwards, so that thread can
// read it without a lock.
pthread_t messageThread;

// Works for a thread other than the caller, which lets the benchmark thread read the message
// thread's CPU time. Gives 0 if the clock can't be obtained or read.
double threadCpuSeconds (pthread_t thread)
{
    clockid_t id {};
    timespec t {};
    if (pthread_getcpuclockid (thread, &id) != 0 || clock_gettime (id, &t) != 0)
        return 0.0;
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

// Sums the CPU time of all threads in the process, so over an interval it can exceed the elapsed
// time.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

// Opens an editor on its own processor and closes it again on leaving the scope. It is created on
// the benchmark thread, and work that touches the editor is handed to the message thread.
struct OpenEditor
{
    explicit OpenEditor (int scalePercent, bool paneOpen = true) : processor (makeProcessor()), window (*processor)
    {
        processor->prepareToPlay (48000.0, 512);
        window.open();
        onMessageThread ([&] {
            window->setUIScalePercent (static_cast<float> (scalePercent));
            window->setAdvancedPaneOpen (paneOpen, true);
        });
        // Lets the first frames pass, so that the set-up work and the change of scale and pane
        // don't fall into the measurement.
        window.waitForFrames (5);
    }
    ~OpenEditor() { window.close(); }

    // every parameter to a new value, alternating between two
    void moveAllParameters (int round)
    {
        // Successive rounds must differ in parity: round 1 sets 0.3, round 2 sets 0.7. Repeating a
        // parity would write the values already there and leave nothing to update.
        for (auto* parameter : processor->getParameterArray())
            parameter->setValueNotifyingHost ((round % 2) != 0 ? 0.3f : 0.7f);
    }

    // Declared before the window, which refers to it, so that it is destroyed after the window.
    std::unique_ptr<juce::QMXAudioProcessor> processor;
    EditorWindow window;
};

void EditorTick (benchmark::State& state)
{
    OpenEditor open (100);
    auto& editor = *open.window;
    // With the editor's own timer stopped, no tick can pick up the parameter changes before the
    // timed call below does.
    onMessageThread ([&] { editor.stopTimer(); });
    const bool moving = state.range (0) != 0;
    int round = 0;
    for (auto _ : state)
    {
        if (moving)
            open.moveAllParameters (++round);
        // the message thread's CPU time: the machine's other load does not count
        double seconds = 0.0;
        // seconds is captured by reference and read straight afterwards, so this relies on the
        // call returning after the lambda has run. The parameters were moved before it, which
        // keeps their notification cost out of the tick's time.
        onMessageThread ([&] {
            const double start = threadCpuSeconds (pthread_self());
            editor.timerCallback();
            seconds = threadCpuSeconds (pthread_self()) - start;
        });
        state.SetIterationTime (seconds);
    }
    state.SetLabel (moving ? "all 62 changed" : "idle");
}
BENCHMARK (EditorTick)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);

// Unscoped, so that the values convert to the integers benchmark arguments are made of;
// EditorFrame casts them back.
enum FrameLoad
{
    idle = 0,
    moving = 1,
    audio = 2
};

void EditorFrame (benchmark::State& state)
{
    const int scale = static_cast<int> (state.range (0));
    const auto load = static_cast<FrameLoad> (state.range (1));
    OpenEditor open (100 * scale);
    auto& hooks = open.window->mRenderHooks;
    std::atomic<bool> running { true };
    std::thread audioThread;
    if (load == audio)
        audioThread = std::thread ([&] {
            // The buffer is refilled before each call because processBlock works in place. 512
            // samples last about 10.7 ms at 48 kHz, so a 10 ms pause keeps the thread near the
            // pace of live audio.
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.25f * std::sin (static_cast<float> (i) * 0.05f));
                open.processor->processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    hooks.timeFrames.store (true);
    int round = 0;
    for (auto _ : state)
    {
        if (load == moving)
            open.moveAllParameters (++round);
        const auto timed = hooks.framesTimed.load();
        // Waits for two more timed frames, since the first may have begun before the parameters
        // moved. If the count was 7, the wait ends at 9.
        waitUntil ([&] { return hooks.framesTimed.load() > timed + 1; });
        state.SetIterationTime (static_cast<double> (hooks.lastFrameNanoseconds.load()) * 1e-9);
    }
    hooks.timeFrames.store (false);
    // The thread uses the processor owned by open, so it has to be stopped and joined before open
    // is destroyed at the end of the function.
    running.store (false);
    if (audioThread.joinable())
        audioThread.join();
    state.SetLabel (std::string (load == idle ? "idle" : load == moving ? "all moving" : "audio") + ", scale " + std::to_string (scale));
}
BENCHMARK (EditorFrame)->ArgsProduct ({ { 1, 2 }, { idle, moving, audio } })->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (40);

// The editor's layers in bare GL: clear, the advanced layer drawn into a 4-sample layer with 80 small
// textured quads for the controls, the resolve, then the two window-sized textures.
class BaselineWindow : public juce::Component, private juce::OpenGLRenderer, private juce::Timer
{
public:
    // The context is configured before it is attached, as the GL version has to be known when the
    // context is created. Component painting is off, so the frame holds just what renderOpenGL
    // draws. Continuous repainting isn't requested; frames are asked for through triggerRepaint.
    BaselineWindow (int width, int height, float scale) : mScale (scale)
    {
        setSize (width, height);
        mContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        mContext.setRenderer (this);
        mContext.setComponentPaintingEnabled (false);
        mContext.attachTo (*this);
        setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);
    }
    // Detaching ends rendering and runs openGLContextClosing while the images and GL names are
    // still alive.
    ~BaselineWindow() override
    {
        stopTimer();
        mContext.detach();
    }

    // The timer takes whole milliseconds; 16 ms asks for 62.5 frames per second, slightly more
    // than 60.
    void runAt60() { startTimer (16); }

    // Both are written on the render thread and read on the benchmark thread. The duration is
    // stored before the count goes up, so a reader that sees a new count also sees a duration at
    // least as recent.
    std::atomic<std::int64_t> lastFrameNanoseconds { 0 };
    std::atomic<std::uint64_t> frames { 0 };
    juce::OpenGLContext mContext;

private:
    void timerCallback() override { mContext.triggerRepaint(); }

    void newOpenGLContextCreated() override {}
    // The context is still current here, which deleting the GL objects and releasing the images'
    // frame buffers requires.
    void openGLContextClosing() override
    {
        mLayer = mWide = mMain = mControl = juce::Image();
        if (mMultisample != 0)
            glDeleteFramebuffers (1, &mMultisample);
        if (mMultisampleTexture != 0)
            glDeleteTextures (1, &mMultisampleTexture);
    }

    // Runs on the render thread with the context current. The layer is wider than the window by
    // 728 design pixels: 728 at scale 1, 1456 at scale 2. The images are of the OpenGL type so
    // that draw() can reach their textures. mLayer gets no fill because the resolve overwrites it
    // in each frame.
    void build (int width, int height)
    {
        const int wide = width + static_cast<int> (std::ceil (728.0f * mScale));
        mMain = juce::Image (juce::Image::ARGB, width, height, true, juce::OpenGLImageType());
        mWide = juce::Image (juce::Image::ARGB, wide, height, true, juce::OpenGLImageType());
        mLayer = juce::Image (juce::Image::ARGB, wide, height, true, juce::OpenGLImageType());
        mControl = juce::Image (juce::Image::ARGB, static_cast<int> (40 * mScale), static_cast<int> (40 * mScale), true, juce::OpenGLImageType());
        juce::Graphics (mMain).fillAll (juce::Colour (0x80406080));
        juce::Graphics (mWide).fillAll (juce::Colour (0xff604020));
        juce::Graphics (mControl).fillAll (juce::Colour (0xc0c0c0c0));
        glGenFramebuffers (1, &mMultisample);
        glBindFramebuffer (GL_FRAMEBUFFER, mMultisample);
        glGenTextures (1, &mMultisampleTexture);
        glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, mMultisampleTexture);
        glTexImage2DMultisample (GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA, wide, height, GL_TRUE);
        glBindTexture (GL_TEXTURE_2D_MULTISAMPLE, 0);
        // Attaches the 4-sample texture to the frame buffer that is bound at this point, so the
        // binding above has to stay in place until here.
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, mMultisampleTexture, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        mBuiltFor = { width, height };
    }

    // Copies the image unscaled to x, y in whichever frame buffer is bound. The context size has
    // to be that of this target, not of the image, since the position is worked out from it.
    void draw (const juce::Image& image, int x, int y, int contextWidth, int contextHeight)
    {
        glBindTexture (GL_TEXTURE_2D, juce::OpenGLImageType::getFrameBufferFrom (image)->getTextureID());
        const juce::Rectangle<int> area (x, y, image.getWidth(), image.getHeight());
        mContext.copyTexture (area, area, contextWidth, contextHeight, false);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    void renderOpenGL() override
    {
        const auto start = Clock::now();
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        const int width = viewport[2], height = viewport[3];
        // mBuiltFor starts at 0 x 0, so the first frame with a real size builds the images, and a
        // later change of size builds them again.
        if (mBuiltFor != juce::Point<int> (width, height))
            build (width, height);
        juce::OpenGLHelpers::clear (juce::Colour (0xff333333));
        const int wide = mWide.getWidth();
        // The layer is wider than the window, so the viewport has to grow with it, or its right
        // part would be cut off.
        glViewport (0, 0, wide, height);
        glBindFramebuffer (GL_FRAMEBUFFER, mMultisample);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        draw (mWide, 0, 0, wide, height);
        // 16 columns and 5 rows, 50 by 80 design pixels apart: at scale 1, i = 17 lands at (50,
        // 80) and i = 79 at (750, 320).
        for (int i = 0; i < 80; ++i)
            draw (mControl, (i % 16) * static_cast<int> (50 * mScale), (i / 16) * static_cast<int> (80 * mScale), wide, height);
        glBindFramebuffer (GL_READ_FRAMEBUFFER, mMultisample);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, juce::OpenGLImageType::getFrameBufferFrom (mLayer)->getFrameBufferID());
        // This blit resolves the four samples to one. For a multisampled source the two rectangles
        // must have the same size.
        glBlitFramebuffer (0, 0, wide, height, 0, 0, wide, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        // Back to the window's size. The layer keeps its full width below, and what reaches past
        // the window is clipped.
        glViewport (0, 0, width, height);
        draw (mLayer, 0, 0, width, height);
        draw (mMain, 0, 0, width, height);
        // Waits until the drawing has really been done; without it the time would cover little
        // more than issuing the commands.
        glFinish();
        lastFrameNanoseconds.store (std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count());
        frames.fetch_add (1);
    }

    float mScale;
    juce::Image mMain, mWide, mLayer, mControl;
    GLuint mMultisample = 0, mMultisampleTexture = 0;
    juce::Point<int> mBuiltFor;
};

// Creates and destroys the window on the message thread, where JUCE components have to be handled,
// while the benchmark itself runs on another thread.
struct OpenBaseline
{
    explicit OpenBaseline (int scale)
    {
        onMessageThread ([&] {
            window = std::make_unique<BaselineWindow> (QMXAudioProcessorEditor::designWidth * scale, QMXAudioProcessorEditor::designHeight * scale,
                                                       static_cast<float> (scale));
        });
    }
    ~OpenBaseline()
    {
        onMessageThread ([&] { window.reset(); });
    }
    std::unique_ptr<BaselineWindow> window;
};

void CompositeBaseline (benchmark::State& state)
{
    OpenBaseline baseline (static_cast<int> (state.range (0)));
    auto& window = *baseline.window;
    for (auto _ : state)
    {
        // The count is taken before the repaint is requested, so a quick frame can't be missed.
        // One new frame is enough here, because the content doesn't change between frames.
        const auto frames = window.frames.load();
        onMessageThread ([&] { window.mContext.triggerRepaint(); });
        waitUntil ([&] { return window.frames.load() > frames; });
        state.SetIterationTime (static_cast<double> (window.lastFrameNanoseconds.load()) * 1e-9);
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)));
}
BENCHMARK (CompositeBaseline)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (40);

void EditorIdleCpu (benchmark::State& state)
{
    constexpr double seconds = 10.0;
    for (auto _ : state)
    {
        double editorMessage = 0.0, editorProcess = 0.0, baselineProcess = 0.0;
        {
            // The scope closes the editor before the baseline opens, so neither adds to the
            // other's process time.
            OpenEditor open (100);
            const double m0 = threadCpuSeconds (messageThread), p0 = processCpuSeconds();
            std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
            editorMessage = threadCpuSeconds (messageThread) - m0;
            editorProcess = processCpuSeconds() - p0;
        }
        {
            OpenBaseline baseline (1);
            onMessageThread ([&] { baseline.window->runAt60(); });
            // Gives the window time to appear and build its images before the CPU clock is read.
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            const double p0 = processCpuSeconds();
            std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
            baselineProcess = processCpuSeconds() - p0;
        }
        state.SetIterationTime (seconds);
        // CPU time as a share of the elapsed time: 0.5 s used in 10 s gives 5 %. The ratio falls
        // back to 0 if the baseline's time reads as 0.
        state.counters["messageThreadPct"] = 100.0 * editorMessage / seconds;
        state.counters["processPct"] = 100.0 * editorProcess / seconds;
        state.counters["baselinePct"] = 100.0 * baselineProcess / seconds;
        state.counters["ratio"] = baselineProcess > 0.0 ? editorProcess / baselineProcess : 0.0;
    }
}
BENCHMARK (EditorIdleCpu)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1);

void EditorOpen (benchmark::State& state)
{
    // Stays open throughout, so that set-up shared by all editors in the process is already paid
    // for and the loop times a further one.
    OpenEditor first (100);
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    for (auto _ : state)
    {
        EditorWindow second (*processor);
        const auto start = Clock::now();
        second.open();
        // Frames are counted by the new editor's own hooks, so those of the first editor don't end
        // the wait. Closing comes after the time is taken.
        waitUntil ([&] { return second->mRenderHooks.framesDrawn.load() > 0; });
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        second.close();
    }
}
BENCHMARK (EditorOpen)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

// Starts the program again under a virtual display if there is none. Otherwise the main thread
// becomes the message thread and the benchmarks run on a second one.
int main (int argc, char** argv)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        // a display of its own, large enough for the editor at 200 %
        std::vector<char*> args { const_cast<char*> ("xvfb-run"), const_cast<char*> ("-a"), const_cast<char*> ("-s"),
                                  const_cast<char*> ("-screen 0 3200x1200x24") };
        for (int i = 0; i < argc; ++i)
            args.push_back (argv[i]);
        // execvp needs a null pointer at the end of the list. On success it doesn't return, so the
        // line after it is reached just when xvfb-run could not be started.
        args.push_back (nullptr);
        execvp ("xvfb-run", args.data());
        return 1;
    }
    ::setenv ("LP_NUM_THREADS", "0", 0);
    editorgl::useScratchHome();
    benchmark::Initialize (&argc, argv);
    messageThread = pthread_self();
    juce::ScopedJuceInitialiser_GUI gui;
    kyrtest::installXErrorHandler();
    // The benchmarks block while they wait for work done on the message thread. Run on the main
    // thread, they would hold up the very loop they wait for.
    std::thread runner ([] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Posted as a message, so the loop is stopped from its own thread once the results are
        // out; that lets runDispatchLoop return and the join below finish.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    runner.join();
    return 0;
}
