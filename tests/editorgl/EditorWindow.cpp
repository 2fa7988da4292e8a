/*
 * Opens, drives and captures a real editor for the GL tests, and supplies a probe sketch that
 * counts how often drawing and updating reach it. The editor is built, changed and destroyed
 * inside message-thread calls, while its frame count and GPU state are atomics polled from the
 * calling thread. Opening has to come first, because changing the look, waiting and capturing
 * dereference the editor. The probe's records are static and so shared by all its instances:
 * installing clears them and saves the former default factory, uninstalling puts that factory
 * back.
 */
#include "EditorWindow.h"

#include "platform/SettingsStore.h"
#include "visuals/KYRSketch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace editorgl
{
std::unique_ptr<juce::QMXAudioProcessor> makeProcessor()
{
    QMXPresetLocations locations;
    locations.userFile = scratchFolder().getChildFile ("Documents/Corvantis/KyrUserPresets.json");
    locations.factoryFile = QMXPresetLocations::factoryFileIn (juce::File (KYR_EDITOR_DATA_FOLDER));
    return std::make_unique<juce::QMXAudioProcessor> (locations);
}

void EditorWindow::open()
{
    // every editor starts from the default preferences: an earlier one may have stored others
    std::error_code ignored;
    // The overload with an error code keeps a missing folder or a failed removal from throwing.
    std::filesystem::remove_all (kyr::platform::SettingsStore::defaultRoot(), ignored);
    ASSERT_TRUE (onMessageThread ([this] {
        mEditor = std::make_unique<juce::QMXAudioProcessorEditor> (mProcessor);
        mEditor->setTopLeftPosition (0, 0);
        mEditor->addToDesktop (0);
        mEditor->setVisible (true);
    }));
}

void EditorWindow::close()
{
    // The check lets a test close the window early, since the destructor closes it again.
    if (mEditor != nullptr)
        onMessageThread ([this] { mEditor.reset(); });
}

bool EditorWindow::setLook (const Look& look)
{
    return onMessageThread ([this, look] {
        // The scale is passed as a percentage, so a look of scale 2 becomes 200.
        mEditor->setUIScalePercent (100.0f * static_cast<float> (look.scale));
        mEditor->setDarkMode (look.dark);
    });
}

bool EditorWindow::waitForFrames (int frames)
{
    auto& hooks = mEditor->mRenderHooks;
    if (! waitUntil ([this] { return mEditor->mGPUState.load() == QMXRenderPass::gpuWorking; }))
        return false;
    // The count is read only once the GPU works, so earlier frames do not count: at 10 drawn, a
    // wait for 3 ends at 13.
    const auto start = hooks.framesDrawn.load();
    return waitUntil ([&] { return hooks.framesDrawn.load() >= start + static_cast<std::uint64_t> (frames); });
}

juce::Image EditorWindow::capture (const juce::String& name)
{
    const auto window = nativeWindowOf (*mEditor);
    // Captures without a name share one scratch file, so each overwrites the one before.
    const auto path = name.isEmpty() ? scratchFolder().getChildFile ("capture.png") : artefactFolder().getChildFile (name);
    return captureWindow (window, path);
}

void EditorWindow::captureEveryLook (const juce::String& name, int width)
{
    for (const auto& look : pictureLooks)
    {
        const juce::String file = name + look.suffix();
        SCOPED_TRACE (file);
        ASSERT_TRUE (setLook (look));
        // Frames drawn after the change are awaited, or the capture could still show the previous
        // look.
        ASSERT_TRUE (waitForFrames (4));
        const auto image = capture (file);
        ASSERT_TRUE (image.isValid());
        // A width of 800 is expected as 1600 pixels at scale 2.
        EXPECT_EQ (image.getWidth(), width * look.scale);
    }
}

namespace
{
const QMXGuiElementInfo& probeElement()
{
    static const QMXGuiElementInfo element = [] {
        QMXGuiElementInfo e;
        e.id = 1;
        e.bounds = { 20, 20, 60, 40 };
        return e;
    }();
    return element;
}

struct ProbeChild : KYRSketch
{
    explicit ProbeChild (const QMXGuiElementInfo& e) : KYRSketch (e, false, true)
    {
        defineSkiaDrawLayer (0, [] (QMXCanvas* canvas) {
            ProbeSketch::note();
            canvas->clear (0xff00ff00u);
        });
    }
    void update (float) override { ProbeSketch::note(); }
};
} // namespace

ProbeSketch::ProbeSketch (const QMXSketchVisualParams& visual) : QMXSketchAbstract (visual)
{
    addChildSketch (std::make_shared<ProbeChild> (probeElement()));
}

void ProbeSketch::note()
{
    // Each call counts, but only a watched state other than working adds to the second counter;
    // with nothing watched it stays as it is.
    calls.fetch_add (1);
    const auto* state = watched.load();
    if (state != nullptr && state->load() != QMXRenderPass::gpuWorking)
        callsBeforeWorking.fetch_add (1);
}

void ProbeSketch::resetCounts()
{
    calls = 0;
    callsBeforeWorking = 0;
    built = 0;
    builtAtFrame = -1;
    // The optional is the one record here that is not atomic, hence the lock.
    const std::lock_guard<std::mutex> lock (factsLock);
    builtFor.reset();
}

void ProbeSketch::install()
{
    resetCounts();
    // Pair each install with an uninstall: a second install in a row would save the probe's own
    // factory as the previous one.
    previousFactory = QMXSketchPublic::getDefaultFactory();
    QMXSketchPublic::setDefaultFactory ([] (const QMXSketchVisualParams& v, const QMSketchAudioParams& audio, MeterMessaging*) {
        built.fetch_add (1);
        if (const auto* frames = framesWithoutSketch.load())
            builtAtFrame.store (*frames);
        {
            const std::lock_guard<std::mutex> lock (factsLock);
            builtFor = audio;
        }
        return std::unique_ptr<QMXSketchAbstract> (std::make_unique<ProbeSketch> (v));
    });
}

void ProbeSketch::uninstall()
{
    QMXSketchPublic::setDefaultFactory (std::exchange (previousFactory, {}));
    // The watched pointers lead into an editor that may be destroyed next, so they are dropped
    // here.
    watched.store (nullptr);
    framesWithoutSketch.store (nullptr);
}
} // namespace editorgl
