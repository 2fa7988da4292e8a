// The editor drawn through OpenGL in a real window on the real processor: the first frames, the
// layers against the drawing document, the sketch's place in the frame, the surfaces at 200 %, an
// unusable context, and the two mends (empty viewport, exception in the frame).

#include "EditorWindow.h"

#include "gui/core/QMXLayoutComponent.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;

// Gives each test a prepared stereo-rate processor of its own and leaves opening the window to the
// test, so that a probe can be installed or the processor replaced first.
class EditorRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
    }
    void TearDown() override
    {
        // The window goes first: its editor refers to the processor, and the probe was handed
        // pointers into that editor by open().
        window.reset();
        ProbeSketch::uninstall();
    }

    void open()
    {
        window = std::make_unique<EditorWindow> (*processor);
        window->open();
        // The probe gets the addresses of the editor's own state and frame counter, so it can
        // record what they held when the sketch was built or called. They are valid only while the
        // window lives.
        ProbeSketch::watch (&(*window)->mGPUState);
        ProbeSketch::framesWithoutSketch.store (&(*window)->mFramesWithoutSketch);
    }

    // The first dereference yields the EditorWindow, the second its editor; usable only after
    // open().
    QMXAudioProcessorEditor& editor() { return **window; }

    std::unique_ptr<juce::QMXAudioProcessor> processor;
    std::unique_ptr<EditorWindow> window;
};

// Samples every second pixel in both directions, a quarter of the image. Alpha is forced to opaque
// first, so only the colour channels decide, and colour itself must be opaque for a match to be
// possible.
int differingPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            count += image.getPixelAt (x, y).withAlpha (1.0f) != colour ? 1 : 0;
    return count;
}

TEST_F (EditorRender, FirstFramesBringTheStateToWorkingAndDrawTheWindow)
{
    open();
    ASSERT_TRUE (window->waitForFrames (3));
    EXPECT_EQ (editor().mGPUState.load(), QMXRenderPass::gpuWorking);
    EXPECT_EQ (editor().mRenderHooks.framesFailed.load(), 0u);
    EXPECT_FALSE (editor().mRenderHooks.rendererName.load() == nullptr);

    const auto shot = window->capture();
    ASSERT_TRUE (shot.isValid());
    // The limit is a quarter of the sampled points: a window of 466 x 428 has 233 x 214 = 49862
    // samples, of which more than 12465 must differ from the grey.
    EXPECT_EQ (shot.getWidth(), editor().getWidth());
    // more than a grey window: the layers and the controls are drawn
    EXPECT_GT (differingPixels (shot, juce::Colour (0xff333333)), shot.getWidth() * shot.getHeight() / 16);
}

// Paints a layout component of the same kind on the CPU: the document's drawing for the theme.
juce::Image referenceLayout (int darkMode, int variant, int width)
{
    juce::Image image (juce::Image::ARGB, width, QMXAudioProcessorEditor::designHeight, true);
    // The test thread is not the message thread, so it holds the message manager's lock while it
    // builds and paints a component.
    juce::MessageManagerLock lock;
    juce::QMXLayoutComponent layout (0, darkMode, variant);
    layout.setBounds (0, 0, width, QMXAudioProcessorEditor::designHeight);
    juce::Graphics g (image);
    layout.paintEntireComponent (g, false);
    return image;
}

// Compares red, green and blue separately, each within the tolerance; alpha is not looked at.
bool close (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// share of the grid points of the area where the capture shows the reference's opaque colour
double matchingShare (const juce::Image& shot, const juce::Image& reference, juce::Rectangle<int> area, int referenceOffsetX = 0)
{
    int compared = 0, matching = 0;
    // The grid takes every seventh pixel: an area of 404 x 376 gives 58 x 54 = 3132 points.
    for (int y = area.getY(); y < area.getBottom(); y += 7)
        for (int x = area.getX(); x < area.getRight(); x += 7)
        {
            const auto expected = reference.getPixelAt (x + referenceOffsetX, y);
            // Only opaque points have a colour of their own to compare; the others count neither
            // as compared nor as matching.
            if (expected.getAlpha() != 255)
                continue;
            ++compared;
            matching += close (shot.getPixelAt (x, y), expected) ? 1 : 0;
        }
    // Without an opaque point the share is 0, which avoids a division by zero and fails the lower
    // limits of the callers.
    return compared == 0 ? 0.0 : static_cast<double> (matching) / compared;
}

TEST_F (EditorRender, PanelsShowTheDocumentsColoursOfEachTheme)
{
    open();
    ASSERT_TRUE (onMessageThread ([this] { editor().setAdvancedPaneOpen (true, true); }));
    for (const int dark : { 0, 1 })
    {
        SCOPED_TRACE (dark);
        ASSERT_TRUE (onMessageThread ([this, dark] { editor().setDarkMode (dark); }));
        // Several frames pass after the switch, so that the capture does not show the former
        // theme.
        ASSERT_TRUE (window->waitForFrames (4));
        const auto shot = window->capture();
        ASSERT_EQ (shot.getWidth(), QMXAudioProcessorEditor::designWidth);
        const auto main = referenceLayout (dark, 0, QMXAudioProcessorEditor::designWidth);
        const auto pane = referenceLayout (dark, 1, 1554);
        // controls cover part of each panel: most of the background must show through exactly
        EXPECT_GT (matchingShare (shot, main, { 0, 0, 404, 376 }), 0.6);
        EXPECT_GT (matchingShare (shot, main, { 404, 0, 62, 428 }), 0.6);
        EXPECT_GT (matchingShare (shot, pane, { 470, 10, 350, 360 }), 0.6);
        // and the other theme's colours do not
        const auto other = referenceLayout (1 - dark, 0, QMXAudioProcessorEditor::designWidth);
        EXPECT_LT (matchingShare (shot, other, { 0, 0, 404, 376 }), 0.3);
    }
}

TEST_F (EditorRender, TheFirstFrameDrawsNoSketch)
{
    // Installed before open(), so that the probe is in place when the editor comes to build its
    // sketch.
    ProbeSketch::install();
    open();
    ASSERT_TRUE (window->waitForFrames (5));
    ASSERT_TRUE (waitUntil ([] { return ProbeSketch::calls.load() > 0; }));
    EXPECT_EQ (ProbeSketch::built.load(), 1);
    // no update, layer drawing or sketch rendering ran before the state was 2
    EXPECT_EQ (ProbeSketch::callsBeforeWorking.load(), 0);
    EXPECT_GT (editor().mRenderHooks.sketchFrames.load(), 0u);
    // Strictly fewer: had the first frame drawn the sketch too, the two counters could be equal.
    EXPECT_LT (editor().mRenderHooks.sketchFrames.load(), editor().mRenderHooks.framesDrawn.load());
}

TEST_F (EditorRender, AnUnpreparedProcessorGetsItsSketchFromTheSeventhFrame)
{
    // Replaces the processor of SetUp with one that never had prepareToPlay called. This has to
    // come before open(), because the window keeps using the processor it was given.
    processor = makeProcessor();
    ProbeSketch::install();
    open();
    ASSERT_TRUE (window->waitForFrames (8));
    ASSERT_EQ (ProbeSketch::built.load(), 1);
    // Six frames pass without a sketch, and the seventh builds it even though the processor is
    // still unprepared.
    EXPECT_EQ (ProbeSketch::builtAtFrame.load(), 7);
    const std::lock_guard<std::mutex> lock (ProbeSketch::factsLock);
    ASSERT_TRUE (ProbeSketch::builtFor.has_value());
    const auto& facts = *ProbeSketch::builtFor;
    // The sketch is built with 256 samples at 48000 Hz. SetUp prepared its own processor with 512,
    // so these block sizes cannot stem from there.
    EXPECT_EQ (facts.dspBlockSize, 256);
    EXPECT_EQ (facts.hostBlockSize, 256);
    EXPECT_EQ (facts.dspSampleRate, 48000.0);
    EXPECT_EQ (facts.hostSampleRate, 48000.0);
    EXPECT_EQ (facts.inputChannels, 2);
    EXPECT_EQ (facts.outputChannels, 2);
    EXPECT_EQ (facts.latency, 0);
    EXPECT_EQ (facts.inputLayoutCode, 1);
    EXPECT_EQ (facts.outputLayoutCode, 1);
}

TEST_F (EditorRender, AShownModalViewerKeepsTheSketchOutOfTheFrame)
{
    ProbeSketch::install();
    open();
    ASSERT_TRUE (window->waitForFrames (5));
    ASSERT_TRUE (waitUntil ([] { return ProbeSketch::calls.load() > 0; }));
    auto& hooks = editor().mRenderHooks;

    ASSERT_TRUE (onMessageThread ([this] { editor().mModalViewer->setShown (true); }));
    // Lets a frame that was already under way when the viewer appeared finish before the counters
    // are read as the baseline.
    ASSERT_TRUE (window->waitForFrames (2));
    const auto sketchFrames = hooks.sketchFrames.load();
    const auto calls = ProbeSketch::calls.load();
    // A language change gives the sketch something to take over; with the viewer shown it must
    // stay pending through four more frames.
    ASSERT_TRUE (onMessageThread ([this] { editor().mSketchHost.setLanguage (3); }));
    ASSERT_TRUE (window->waitForFrames (4));
    EXPECT_EQ (hooks.sketchFrames.load(), sketchFrames);
    EXPECT_EQ (ProbeSketch::calls.load(), calls);
    // the hand-over waits for the viewer to close
    EXPECT_TRUE (editor().mSketchHost.mPendingLanguage.pending.load());

    ASSERT_TRUE (onMessageThread ([this] { editor().mModalViewer->setShown (false); }));
    // Once the viewer is closed, sketch frames resume and the pending language is taken up within
    // these frames.
    ASSERT_TRUE (window->waitForFrames (3));
    EXPECT_GT (hooks.sketchFrames.load(), sketchFrames);
    EXPECT_FALSE (editor().mSketchHost.mPendingLanguage.pending.load());
}

TEST_F (EditorRender, AtTwoHundredPercentTheSurfacesAreRebuiltOnceAtTheirNewSize)
{
    open();
    ASSERT_TRUE (onMessageThread ([this] { editor().setAdvancedPaneOpen (true, true); }));
    ASSERT_TRUE (window->waitForFrames (3));
    // Read after the pane has opened and been drawn, so that only rebuilds caused by the scale
    // change count.
    const auto rebuilds = editor().mRenderHooks.surfaceRebuilds.load();

    ASSERT_TRUE (onMessageThread ([this] { editor().setUIScalePercent (200.0f); }));
    // The render side takes over the new size later than the message thread sets it, so the test
    // waits for the viewport itself before it counts frames.
    ASSERT_TRUE (waitUntil ([this] { return editor().mViewportSize.width == 1652; }));
    ASSERT_TRUE (window->waitForFrames (5));
    EXPECT_EQ (editor().getWidth(), 1652);
    EXPECT_EQ (editor().getHeight(), 856);
    EXPECT_EQ (editor().mRenderHooks.surfaceRebuilds.load(), rebuilds + 1);

    juce::Rectangle<int> main, wide, sketch;
    // The layer images are read on the render thread, between frames, so that no rebuild can
    // replace them meanwhile.
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] {
        main = editor().mMainLayoutImage.getBounds();
        wide = editor().mAdvancedLayoutImage.getBounds();
        sketch = editor().mSketchLayerImage.getBounds();
    }));
    EXPECT_EQ (main, juce::Rectangle<int> (0, 0, 1652, 856));
    // The wide layers are 1652 + 1456 = 3108 pixels across, more than the window, while the main
    // layer matches the window exactly.
    EXPECT_EQ (wide, juce::Rectangle<int> (0, 0, 1652 + 1456, 856));
    EXPECT_EQ (sketch, wide);
    EXPECT_EQ (editor().mMultisampleLayer.width, 1652u + 1456u);
    EXPECT_EQ (editor().mMultisampleLayer.height, 856u);
    // The number of samples depends on what the driver offers, so the test only bounds it to 1 to
    // 4.
    EXPECT_GE (editor().mMultisampleLayer.samples, 1u);
    EXPECT_LE (editor().mMultisampleLayer.samples, 4u);
}

// The sketch's displays are drawn at the window's scale, the UI scale times the host's: the probe
// child (element 20, 20, 60 x 40, painted green) covers its element times that scale on the screen,
// and its backing canvas has as many pixels.
TEST_F (EditorRender, TheSketchDrawsAtTheUIScaleTimesTheHostScale)
{
    ProbeSketch::install();
    open();
    ASSERT_TRUE (window->waitForFrames (3));
    ASSERT_TRUE (waitUntil ([] { return ProbeSketch::calls.load() > 0; }));

    struct Row
    {
        float uiPercent;
        float hostScale;
    };
    // The expected window widths are 932, 699, 838 and 466 pixels. The last row returns to the
    // plain scale, which shows that nothing of the earlier scales sticks.
    for (const Row row : { Row { 200.0f, 1.0f }, Row { 100.0f, 1.5f }, Row { 120.0f, 1.5f }, Row { 100.0f, 1.0f } })
    {
        SCOPED_TRACE (juce::String (row.uiPercent) + " % at host scale " + juce::String (row.hostScale));
        ASSERT_TRUE (onMessageThread ([&] {
            editor().setScaleFactor (row.hostScale);
            editor().setUIScalePercent (row.uiPercent);
        }));
        // the window's whole pixels decide the scale: 120 % at 1.5 is 838 / 466
        const int width = static_cast<int> (std::floor (row.uiPercent / 100.0f * row.hostScale * QMXAudioProcessorEditor::closedWidth));
        // Derived from the floored width rather than from the product of the factors: 838 / 466 is
        // about 1.798, not 1.8.
        const float scale = static_cast<float> (width) / QMXAudioProcessorEditor::closedWidth;
        ASSERT_TRUE (waitUntil ([&] { return editor().mViewportSize.width == width; }));
        ASSERT_TRUE (window->waitForFrames (4));

        int textureWidth = 0, textureHeight = 0;
        float physicalScale = 0.0f, renderingScale = 0.0f;
        ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] {
            // The sketch and its children are reached through the host's mutex, which keeps them
            // from being changed by another thread during the reads.
            const std::lock_guard<std::recursive_mutex> lock (editor().mSketchHost.mMutex);
            const auto& child = *editor().mSketchHost.mSketch->mChildren.at (0);
            textureWidth = child.mBackingCanvas->getTextureWidth();
            textureHeight = child.mBackingCanvas->getTextureHeight();
            physicalScale = editor().mSketchHost.mSketch->mPhysicalScale;
            renderingScale = static_cast<float> (editor().mOpenGLContext.getRenderingScale());
        }));
        EXPECT_NEAR (physicalScale, renderingScale * scale, 1e-5f);
        // the canvas covers the whole pixels the element touches
        EXPECT_NEAR (textureWidth, 60.0f * physicalScale, 2.0f);
        EXPECT_NEAR (textureHeight, 40.0f * physicalScale, 2.0f);

        const auto shot = window->capture();
        ASSERT_EQ (shot.getWidth(), width);
        // Starts with an inverted box, which the first green pixel turns into a real one. If none
        // is found, left stays at the image width and right at 0, and the checks below fail.
        int left = shot.getWidth(), top = shot.getHeight(), right = 0, bottom = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (close (shot.getPixelAt (x, y), juce::Colour (0xff00ff00), 40))
                {
                    left = std::min (left, x);
                    top = std::min (top, y);
                    // One past the last green pixel, so that right - left is the width in pixels.
                    right = std::max (right, x + 1);
                    bottom = std::max (bottom, y + 1);
                }
        // At 200 % the green box runs from 40 to 160 across and from 40 to 120 down, each edge
        // within a pixel.
        EXPECT_NEAR (left, 20.0f * scale, 1.0f);
        EXPECT_NEAR (top, 20.0f * scale, 1.0f);
        EXPECT_NEAR (right, 80.0f * scale, 1.0f);
        EXPECT_NEAR (bottom, 60.0f * scale, 1.0f);
    }
}

TEST_F (EditorRender, MonoInAndOutDisablesTheWidthControlByTheNextFrame)
{
    open();
    ASSERT_TRUE (window->waitForFrames (2));
    ASSERT_TRUE (editor().mControls.at (51)->isEnabled());

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    // Prepared again after the layout change, as a host does before it resumes processing.
    processor->prepareToPlay (48000.0, 512);
    // Two frames, because the first one counted may have begun before the layout changed.
    ASSERT_TRUE (window->waitForFrames (2));
    bool enabled = true;
    ASSERT_TRUE (onMessageThread ([&] { enabled = editor().mControls.at (51)->isEnabled(); }));
    EXPECT_FALSE (enabled);
}

TEST_F (EditorRender, AnUnusableVersionFailsTheContextAndTheTickDetachesIt)
{
    open();
    ASSERT_TRUE (window->waitForFrames (2));
    auto& hooks = editor().mRenderHooks;
    // the next check reads "3.1", below what the editor needs
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] {
        // Both stores happen in one step on the render thread, so no frame can run between them
        // and check the real version.
        hooks.versionText.store ("3.1 Mesa");
        editor().mGPUState.store (QMXRenderPass::gpuNotKnown);
    }));
    ASSERT_TRUE (waitUntil ([&] { return editor().mGPUState.load() == QMXRenderPass::gpuUnusable; }));
    const auto drawn = hooks.framesDrawn.load();
    // Detaching is left to the editor's tick, so the test polls. attached starts as true, so a
    // step that timed out counts as still attached and the polling goes on.
    ASSERT_TRUE (waitUntil ([&] {
        bool attached = true;
        onMessageThread ([&] { attached = editor().mOpenGLContext.isAttached(); });
        return ! attached;
    }));
    const auto published = hooks.framesPublished.load();
    juce::Thread::sleep (100);
    // framesDrawn was read as soon as the state became unusable, framesPublished only after the
    // detach; neither may grow from there on.
    EXPECT_EQ (hooks.framesDrawn.load(), drawn);
    EXPECT_EQ (hooks.framesPublished.load(), published);
    EXPECT_EQ (editor().mGPUState.load(), QMXRenderPass::gpuUnusable);
}

TEST_F (EditorRender, AnEmptyViewportSkipsFramesAndKeepsTheState)
{
    open();
    ASSERT_TRUE (window->waitForFrames (2));
    auto& hooks = editor().mRenderHooks;
    // A width of 0 replaces the real one and makes the viewport empty; the -1 stored further down
    // ends that, and frames are drawn again.
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] { hooks.viewportWidth.store (0); }));
    const auto drawn = hooks.framesDrawn.load();
    // Five skipped frames show that the render loop keeps running while framesDrawn stands still.
    ASSERT_TRUE (waitUntil ([&] { return hooks.framesSkipped.load() >= 5; }));
    EXPECT_EQ (hooks.framesDrawn.load(), drawn);
    EXPECT_EQ (editor().mGPUState.load(), QMXRenderPass::gpuWorking);

    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] { hooks.viewportWidth.store (-1); }));
    ASSERT_TRUE (window->waitForFrames (3));
    bool attached = false;
    ASSERT_TRUE (onMessageThread ([&] { attached = editor().mOpenGLContext.isAttached(); }));
    EXPECT_TRUE (attached);
    EXPECT_EQ (editor().mGPUState.load(), QMXRenderPass::gpuWorking);
}

TEST_F (EditorRender, AnExceptionInTheFrameFailsThatFrameOnlyAndTheNextOneDraws)
{
    open();
    ASSERT_TRUE (window->waitForFrames (2));
    auto& hooks = editor().mRenderHooks;
    // fetch_sub returns the value before the subtraction: 2 and 1 throw, 0 and below do not, so
    // exactly two frames fail. The counter is shared because the hook stays in the editor, which
    // outlives this test body when an assertion leaves it early.
    auto throwsLeft = std::make_shared<std::atomic<int>> (2);
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&, throwsLeft] {
        hooks.beforeSurfaceRebuild = [throwsLeft] {
            if (throwsLeft->fetch_sub (1) > 0)
                throw std::bad_alloc();
        };
        // Marks the surfaces as stale, so that the next frame enters the rebuild where the hook
        // runs. The second failure shows that a failed rebuild is tried again.
        editor().mSurfacesInvalid.store (true);
    }));
    ASSERT_TRUE (waitUntil ([&] { return hooks.framesFailed.load() >= 2; }));
    ASSERT_TRUE (window->waitForFrames (3));
    EXPECT_EQ (hooks.framesFailed.load(), 2u);
    EXPECT_EQ (editor().mGPUState.load(), QMXRenderPass::gpuWorking);
    // the window draws its layers again
    const auto shot = window->capture();
    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (differingPixels (shot, juce::Colour (0xff333333)), shot.getWidth() * shot.getHeight() / 16);
    // Cleared on the render thread, which is the one that calls the hook.
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] { hooks.beforeSurfaceRebuild = nullptr; }));
}
} // namespace
