#pragma once
// The real editor of a real processor in a real window, opened the way a host opens it, with the
// helpers the GL tests share: waiting for drawn frames, captures, and a probe sketch that records when
// the editor's render path reaches it.

#include "EditorGLHarness.h"

#include "editor/QMXAudioProcessorEditor.h"
#include "gui/core/QMXRenderPass.h"
#include "visuals/host/QMXSketchPublic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace editorgl
{
// a processor whose presets and settings live in the program's scratch folder
std::unique_ptr<juce::QMXAudioProcessor> makeProcessor();

// One look of the editor's picture list: UI scale 1 or 2, light or dark.
struct Look
{
    int scale;
    int dark;
    // "-<light|dark>-s<scale>.png", the end of the picture's file name
    juce::String suffix() const { return juce::String (dark != 0 ? "-dark" : "-light") + "-s" + juce::String (scale) + ".png"; }
};

// every look, scale by scale, light before dark
inline constexpr Look pictureLooks[] = { { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 } };

class EditorWindow
{
public:
    explicit EditorWindow (juce::QMXAudioProcessor& processor) : mProcessor (processor) {}
    ~EditorWindow() { close(); }

    // builds the editor on the message thread and puts it on the desktop
    void open();
    void close();
    juce::QMXAudioProcessorEditor& operator*() const { return *mEditor; }
    juce::QMXAudioProcessorEditor* operator->() const { return mEditor.get(); }
    juce::QMXAudioProcessorEditor* get() const { return mEditor.get(); }

    // waits until the GPU state is 2 and this many more frames have been drawn
    bool waitForFrames (int frames = 3);
    // sets the look's UI scale and theme on the message thread; false on a timeout
    bool setLook (const Look& look);
    // an import capture of the window; also kept at the path when one is given
    juce::Image capture (const juce::String& name = {});
    // captures the window in every look as name + the look's suffix, expecting width x the look's scale;
    // records test failures
    void captureEveryLook (const juce::String& name, int width);

private:
    juce::QMXAudioProcessor& mProcessor;
    std::unique_ptr<juce::QMXAudioProcessorEditor> mEditor;
};

// A sketch with one child whose update and draw layer note whether the editor watched by
// ProbeSketch::watch had reached GPU state 2 when they ran.
struct ProbeSketch : QMXSketchAbstract
{
    explicit ProbeSketch (const QMXSketchVisualParams& visual);

    static void watch (const std::atomic<int>* gpuState) { watched.store (gpuState); }
    static void note();
    static void resetCounts();
    // installs a default factory that builds this sketch and remembers the facts it was built for
    static void install();
    static void uninstall();

    static inline std::atomic<const std::atomic<int>*> watched { nullptr };
    static inline std::atomic<int> calls { 0 };
    static inline std::atomic<int> callsBeforeWorking { 0 };
    static inline std::atomic<int> built { 0 };
    static inline std::mutex factsLock;
    static inline std::optional<QMSketchAudioParams> builtFor;
    // the editor's frames-without-sketch count when the sketch was built (render thread)
    static inline std::atomic<int> builtAtFrame { -1 };
    static inline std::atomic<const int*> framesWithoutSketch { nullptr };
    // the default factory before install (the product's sketch once it registers one)
    static inline QMXSketchPublic::Factory previousFactory;
};
} // namespace editorgl
