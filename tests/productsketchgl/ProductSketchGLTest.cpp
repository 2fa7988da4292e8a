// The whole product sketch live, drawn through OpenGL the way the editor's render callback does: the
// real processor plays a 1 kHz tone on a feeder thread, the sketch host is built through the default
// factory from the processor's audio facts, the tick hands the parameter values over, and the band
// controls of both filter displays are composited through the render tree over the sketch.

#include "RenderHost.h"

#include "definition/QMXAudioParameter.h"
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/core/QMXRenderTarget.h"
#include "processor/QMXAudioProcessor.h"
#include "tests/support/TestTime.h"
#include "visuals/host/QMXSketchPublic.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"
#include "visuals/meters/KYRControlTrack.h"
#include "visuals/meters/KYRVUMeter.h"
#include "visuals/product/KYR6102QMXSketch.h"
#include "visuals/product/KYR6102TapeWowSketch.h"
#include "visuals/response/KYR6102FilterDisplay.h"
#include "visuals/response/KYRFreqRespControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace
{
using namespace glharness;
using Pixel = std::array<std::uint8_t, 4>;

constexpr int editorWidth = 826;
constexpr int editorHeight = 428;
constexpr float pageStep = 364.0f;
// wide enough for the last advanced page (the ripple view ends at x 1554)
constexpr int slidingWidth = 1600;

int difference (const Pixel& a, const Pixel& b)
{
    return std::abs (a[0] - b[0]) + std::abs (a[1] - b[1]) + std::abs (a[2] - b[2]);
}

// The processor with its DSP prepared at 48 kHz stereo and a thread that plays 1 kHz at -12 dBFS in
// 512-sample blocks, paced at about real time.
class LiveProcessor
{
public:
    LiveProcessor()
    {
        processor.prepareToPlay (48000.0, 512);
        feeder = std::thread ([this] { run(); });
    }
    ~LiveProcessor()
    {
        running = false;
        feeder.join();
        processor.releaseResources();
    }

    juce::QMXAudioParameter& parameter (int index) { return *processor.getParameterArray()[static_cast<std::size_t> (index)]; }

    juce::QMXAudioProcessor processor { QMXPresetLocations {} };
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const float amplitude = std::pow (10.0f, -12.0f / 20.0f);
        double phase = 0.0;
        const double step = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto s = static_cast<float> (amplitude * std::sin (phase));
                phase += step;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            phase = std::fmod (phase, 2.0 * std::numbers::pi);
            midi.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    }

    std::thread feeder;
};

class ProductSketchGL : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        KYR6102QMXSketch::registerAsDefaultFactory();
        live = new LiveProcessor();
    }
    static void TearDownTestSuite()
    {
        delete live;
        live = nullptr;
    }

    void SetUp() override
    {
        lastValues.fill (std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE (onMessageThread ([this] {
            host = std::make_unique<Host>();
            // built without a factory: the product sketch comes from the default one
            sketchHost = std::make_unique<QMXSketchPublic> (live->processor, true);
            sketchHost->setBounds (0, 0, editorWidth, editorHeight);
            // the editor hands its preferences over before the first frame
            sketchHost->setMeteringEnabled (true);
            sketchHost->setDarkMode (0);
            host->editor.addAndMakeVisible (*sketchHost);

            // the advanced pane: a window at x 466 onto a strip of pages that slides with the page
            pane.setBounds (466, 0, 360, editorHeight);
            strip.setBounds (0, 0, slidingWidth, editorHeight);
            pane.addAndMakeVisible (strip);
            host->editor.addAndMakeVisible (pane);
            for (const int element : { 6, 10 })
                for (const int p : guiElements().at (element).sectionParameters)
                {
                    auto control = std::make_shared<juce::QMXSketchControl> (live->parameter (p), static_cast<unsigned> (p), sketchHost.get());
                    const auto& b = parameterInfos[static_cast<std::size_t> (p)].bounds;
                    control->setBounds (static_cast<int> (b.x) - 466, static_cast<int> (b.y), static_cast<int> (b.width),
                                        static_cast<int> (b.height));
                    strip.addAndMakeVisible (*control);
                    controls.push_back (control);
                    sketchHost->mSketchComponents.push_back (control);
                }
            host->overlay.toFront (false);
            window.setBounds (0, 0, W, H);
            window.addAndMakeVisible (host->editor);
            window.addToDesktop (0);
            window.setVisible (true);
        }));
        // every test starts from the defaults, with the tone's wow on at half its amount
        for (int i = 0; i < kNumParameters; ++i)
            setPlain (i, parameterInfos[static_cast<std::size_t> (i)].defaultValue);
        setPlain (45, 50.0f);
        setPlain (21, 1.0f);
        setPlain (17, 1.0f);
    }

    void TearDown() override
    {
        ASSERT_TRUE (onGLThread ([this] (auto&) {
            target.reset();
            if (sketchHost->mSketch != nullptr)
                sketchHost->mSketch->releaseGPUResources();
        }));
        host->releaseGPU();
        ASSERT_TRUE (onMessageThread ([this] {
            window.removeFromDesktop();
            window.removeChildComponent (&host->editor);
            for (auto& c : controls)
                strip.removeChildComponent (c.get());
            controls.clear();
            pane.removeChildComponent (&strip);
            host->editor.removeChildComponent (&pane);
            host->editor.removeChildComponent (sketchHost.get());
            sketchHost.reset();
            host.reset();
        }));
    }

    static void setPlain (int index, float plain)
    {
        onMessageThread ([index, plain] { live->parameter (index).setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (index), plain)); });
    }

    void setPage (int page)
    {
        paneOffset = -pageStep * static_cast<float> (page);
        onMessageThread ([this] { strip.setTopLeftPosition (static_cast<int> (paneOffset), 0); });
        setPlain (43, static_cast<float> (page));
    }

    // The editor's tick: values that changed go to the sketch host as pairs, then the render tree.
    void tick()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const float v = live->parameter (i).getValue();
            if (v != lastValues[static_cast<std::size_t> (i)])
            {
                const float earlier = std::isnan (lastValues[static_cast<std::size_t> (i)]) ? v : lastValues[static_cast<std::size_t> (i)];
                sketchHost->setParameterValue (i, v, earlier);
                lastValues[static_cast<std::size_t> (i)] = v;
            }
        }
        host->tick();
    }

    // The render callback's share: the window cleared, the sketch host (audio facts, meters, state,
    // the sliding page into its target, then the rest), then the component tree over it.
    void frame()
    {
        ASSERT_TRUE (onMessageThread ([this] { tick(); }));
        ASSERT_TRUE (onGLThread ([this] (auto& context) {
            const int pixelsH = static_cast<int> (std::ceil (editorHeight * scale));
            if (host->gpu == nullptr)
                host->gpu = QMXGPUContext::create();
            host->gpu->scaleA = scale;
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, W, H);
            // the sketch and the tree draw in window coordinates from the top-left corner
            const auto windowTarget = QMXRenderPass::beginWindow (*host->gpu);

            if (const auto* facts = live->processor.getUIParamsForRender().read())
                sketchHost->setAudioParams (*facts, facts->meterMessaging);
            sketchHost->dispatchMeterData();
            {
                const std::lock_guard<std::recursive_mutex> lock (sketchHost->mMutex);
                if (sketchHost->mSketch != nullptr)
                {
                    sketchHost->mSketch->mPaneOffset.store (paneOffset);
                    if (sketchHost->mSketch->mFrameScale.load() != scale)
                    {
                        sketchHost->mSketch->mFrameScale.store (scale);
                        sketchHost->mRefreshSketch = 1;
                    }
                }
            }
            sketchHost->applyPendingState (context);
            if (sketchHost->mSketch != nullptr && advancedOpen)
            {
                const int targetW = static_cast<int> (slidingWidth * scale);
                if (target == nullptr || target->width != static_cast<float> (targetW))
                {
                    target = std::make_shared<QMXRenderTarget> (0.0f, 0.0f, static_cast<float> (targetW), static_cast<float> (pixelsH));
                    ASSERT_TRUE (target->create());
                }
                glBindFramebuffer (GL_FRAMEBUFFER, target->framebuffer);
                glViewport (0, 0, targetW, pixelsH);
                glClearColor (0, 0, 0, 0);
                glClear (GL_COLOR_BUFFER_BIT);
                sketchHost->mSketch->renderToTarget (target.get(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
                glBindFramebuffer (GL_FRAMEBUFFER, 0);
                glViewport (0, 0, W, H);
                // the page strip drawn where the pane has moved it, cut to the pane's window
                target->colour->x = paneOffset * scale;
                glEnable (GL_BLEND);
                glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glEnable (GL_SCISSOR_TEST);
                glScissor (static_cast<int> (466 * scale), H - pixelsH, static_cast<int> (360 * scale), pixelsH);
                auto& gpu = *sketchHost->mSketch->mGPUContext;
                auto window = QMXRenderTarget::forDefaultFramebuffer (0, 0, static_cast<float> (W), static_cast<float> (H));
                gpu.pushRenderTarget (window.get());
                gpu.quad->draw (*target->colour);
                gpu.popRenderTarget();
                glDisable (GL_SCISSOR_TEST);
            }
            sketchHost->renderSketch();

            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, W, H);
            if (const auto* record = host->mover.read())
                QMXRenderPass::renderFramework (*host->gpu, *record, &host->overlay);
            QMXRenderPass::finishPass (*host->gpu);
        }));
    }

    // frames at the editor's pace, so the feeder's blocks arrive as they would
    void frames (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (16);
            frame();
            std::this_thread::sleep_until (due);
        }
    }

    void openPane (bool open)
    {
        advancedOpen = open;
        onMessageThread ([this, open] {
            pane.setVisible (open);
            sketchHost->setAdvancedPaneOpen (open);
        });
    }

    // the editor's pixel at design position (x, y), at the current scale
    Pixel pixel (float x, float y)
    {
        Pixel p {};
        onGLThread ([&] (auto&) { p = readPixelTopDown (static_cast<int> (x * scale), static_cast<int> (y * scale)); });
        return p;
    }

    // the editor's region in RGBA rows top-down, at the current scale
    struct Region
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        Pixel at (int px, int py) const
        {
            const auto* p = &rgba[static_cast<std::size_t> (((py - y) * w + (px - x)) * 4)];
            return { p[0], p[1], p[2], p[3] };
        }
    };
    Region region (int x, int y, int w, int h)
    {
        Region r { x, y, w, h, std::vector<std::uint8_t> (static_cast<std::size_t> (w * h * 4)) };
        onGLThread ([&] (auto&) {
            glFinish();
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            std::vector<std::uint8_t> up (r.rgba.size());
            glReadPixels (x, H - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
            for (int row = 0; row < h; ++row)
                std::copy_n (&up[static_cast<std::size_t> ((h - 1 - row) * w * 4)], w * 4, &r.rgba[static_cast<std::size_t> (row * w * 4)]);
        });
        return r;
    }

    void save (const std::string& name)
    {
        const int w = static_cast<int> (std::ceil ((advancedOpen ? editorWidth : 466) * scale));
        const int h = static_cast<int> (std::ceil (editorHeight * scale));
        const auto r = region (0, 0, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = r.at (x, y);
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], static_cast<juce::uint8> (255)));
            }
        juce::File (KYR_GL_ARTEFACTS).createDirectory();
        juce::File file (std::string (KYR_GL_ARTEFACTS) + "/" + name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    KYR6102QMXSketch& sketch() { return static_cast<KYR6102QMXSketch&> (*sketchHost->mSketch); }

    static inline LiveProcessor* live = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<QMXSketchPublic> sketchHost;
    juce::Component window, pane, strip;
    std::vector<std::shared_ptr<juce::QMXSketchControl>> controls;
    std::array<float, kNumParameters> lastValues {};
    std::shared_ptr<QMXRenderTarget> target; // render thread
    float paneOffset = 0.0f;
    float scale = 1.0f;
    bool advancedOpen = false;
};

TEST_F (ProductSketchGL, BasicPageMetersTitleAndDimming)
{
    openPane (false);
    frames (90);
    ASSERT_NE (sketchHost->mSketch, nullptr);
    ASSERT_GT (live->blocks.load(), 50);
    save ("visuals-basic.png");

    // The input bar on the Drive fader's track ends a quarter of the way up: -12 dB on the -24..24 scale.
    const QMXRect4 input = guiElements().at (0).bounds;
    const auto track = controlTrackFor (guiElements().at (0));
    const float cx = input.x + track.left + track.width() * 0.5f;
    const auto background = pixel (cx, input.y + track.top + 2.0f);
    int top = -1;
    for (int y = static_cast<int> (input.y + track.bottom) - 2; y > static_cast<int> (input.y + track.top); --y)
        if (difference (pixel (cx, static_cast<float> (y)), background) > 20)
            top = y;
    const float expectedTop = input.y + track.bottom - 0.25f * track.height();
    EXPECT_NEAR (static_cast<float> (top), expectedTop, 3.0f) << "track " << track.top << ".." << track.bottom;

    // The title follows Tube Amount: its coverage between the meters differs between 0 and 200.
    auto coverage = [this] {
        const auto r = region (70, 0, 264, 280);
        const auto bg = r.at (r.x, r.y);
        int covered = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                covered += difference (r.at (x, y), bg) > 30 ? 1 : 0;
        return covered;
    };
    const int atZero = coverage();
    setPlain (2, 200.0f);
    // frames until the title shows the new value (later on a loaded machine)
    int atFull = atZero;
    testsupport::waitFor ([&] {
        frames (1);
        atFull = coverage();
        return std::abs (atFull - atZero) > 200;
    }, 5000, 0);
    EXPECT_GT (atZero, 1000);
    EXPECT_GT (std::abs (atFull - atZero), 200) << atZero << " " << atFull;

    // A dimmed title shows at 40 %: the most covered pixel moves 0.4 of the way from the background.
    const auto r = region (70, 0, 264, 280);
    const auto bg = r.at (r.x, r.y);
    int bestX = 0, bestY = 0, best = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (const int d = difference (r.at (x, y), bg); d > best)
            {
                best = d;
                bestX = x;
                bestY = y;
            }
    const auto full = r.at (bestX, bestY);
    onMessageThread ([this] { sketchHost->setParameterEnablement (3, 0, true); });
    frames (3);
    const auto dimmed = pixel (static_cast<float> (bestX), static_cast<float> (bestY));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (dimmed[c], bg[c] + 0.4f * (full[c] - bg[c]), 4.0f) << "channel " << c << " at " << bestX << "," << bestY;
}

TEST_F (ProductSketchGL, AdvancedPagesShowLiveDisplaysAndHandles)
{
    openPane (true);
    setPage (0);
    frames (90);
    ASSERT_NE (sketchHost->mSketch, nullptr);
    save ("visuals-page0.png");

    // The spectrum under the ladder filter's curve glows most at 1 kHz: x 466 + 175. The grid is grey,
    // so the glow is where the colour is strongest, in rows between the curve and the bottom.
    const auto& display = guiElements().at (6).bounds;
    const auto under = region (static_cast<int> (display.x) + 40, static_cast<int> (display.y + display.height * 0.5f) + 20,
                               240, 60);
    int glowX = 0, glow = 0;
    for (int x = under.x; x < under.x + under.w; ++x)
    {
        int chroma = 0;
        for (int y = under.y; y < under.y + under.h; ++y)
        {
            const auto p = under.at (x, y);
            chroma += std::max ({ p[0], p[1], p[2] }) - std::min ({ p[0], p[1], p[2] });
        }
        if (chroma > glow)
        {
            glow = chroma;
            glowX = x;
        }
    }
    EXPECT_GT (glow, 60 * 3);
    EXPECT_NEAR (glowX, 466 + 175, 3);

    // The main handles sit at their band frequencies on the display's logarithmic axis.
    auto& controlsOf = *sketch().mFilterGroup->mBandControls;
    for (const unsigned band : { 0u, 1u })
    {
        const unsigned frequencyParameter = band == 0 ? 25u : 28u;
        const float f = denormaliseParameterValue (frequencyParameter, live->parameter (static_cast<int> (frequencyParameter)).getValue());
        const float expectedX = display.x + 39.0f + std::log (f / 20.0f) / std::log (1000.0f) * (display.width - 78.0f);
        const auto centre = controlsOf.handleCentre (band);
        EXPECT_NEAR (display.x + centre.x, expectedX, 1.0f) << "band " << band << " at " << f << " Hz";
        const auto lit = pixel (expectedX, display.y + centre.y);
        const auto outside = pixel (expectedX, display.y + centre.y - 30.0f);
        EXPECT_GT (difference (lit, outside), 60) << "band " << band;
    }

    // Filter Scale 16.5 dB and Filter Trim +6: the trim line sits 6 / 16.5 of the half-height above
    // the middle, seen right of the display where only the line is drawn.
    setPlain (31, 1.0f);
    setPlain (32, 0.0f);
    frames (3);
    const auto& line = guiElements().at (5).bounds;
    const float x2 = line.width - 0.78f * parameterInfos[32].activeArea.width;
    const float column = line.x + (display.width + x2) * 0.5f;
    ASSERT_GT (x2, display.width + 2.0f);
    const auto before = region (static_cast<int> (column), static_cast<int> (line.y), 1, static_cast<int> (line.height));
    setPlain (32, 6.0f);
    frames (3);
    const auto after = region (static_cast<int> (column), static_cast<int> (line.y), 1, static_cast<int> (line.height));
    int changedRow = -1, most = 0;
    for (int y = after.y; y < after.y + after.h; ++y)
        if (const int d = difference (after.at (after.x, y), before.at (before.x, y)); d > most)
        {
            most = d;
            changedRow = y;
        }
    const float expectedRow = line.y + line.height * 0.5f - 6.0f / 16.5f * line.height * 0.5f;
    EXPECT_NEAR (static_cast<float> (changedRow), expectedRow, 1.5f);
    setPlain (32, 0.0f);
    setPlain (31, 0.0f);

    setPage (1);
    frames (30);
    save ("visuals-page1.png");
    EXPECT_EQ (sketch().mTrimParameter, 42u);

    // The wow trace on page 2 is not flat.
    setPage (2);
    frames (120);
    save ("visuals-page2.png");
    const auto& wow = guiElements().at (13).bounds;
    const float wowX = wow.x - 2.0f * pageStep;
    const auto r = region (static_cast<int> (wowX), static_cast<int> (wow.y), static_cast<int> (wow.width), static_cast<int> (wow.height));
    const auto bg = r.at (r.x + 1, r.y + 1);
    int lowest = std::numeric_limits<int>::max(), highest = -1;
    for (int x = r.x + 10; x < r.x + r.w - 10; x += 8)
    {
        int bestRow = -1, bestD = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            if (const int d = difference (r.at (x, y), bg); d > bestD)
            {
                bestD = d;
                bestRow = y;
            }
        if (bestD > 60)
        {
            lowest = std::min (lowest, bestRow);
            highest = std::max (highest, bestRow);
        }
    }
    ASSERT_GE (highest, 0) << "no trace found";
    EXPECT_GT (highest - lowest, 10) << "trace rows " << lowest << ".." << highest;
    EXPECT_GT (sketch().mTapeWow->mTraceLength, 0u);
}

TEST_F (ProductSketchGL, DarkModeAndUIScaleTwo)
{
    openPane (true);
    setPage (0);
    frames (60);
    ASSERT_NE (sketchHost->mSketch, nullptr);
    const auto& sidebar = guiElements().at (4).bounds;
    const auto light = region (static_cast<int> (sidebar.x), static_cast<int> (sidebar.y), static_cast<int> (sidebar.width),
                               static_cast<int> (sidebar.height));
    onMessageThread ([this] { sketchHost->setDarkMode (1); });
    frames (10);
    save ("visuals-dark.png");
    const auto dark = region (light.x, light.y, light.w, light.h);
    int changed = 0;
    for (int y = light.y; y < light.y + light.h; ++y)
        for (int x = light.x; x < light.x + light.w; ++x)
            changed += difference (light.at (x, y), dark.at (x, y)) > 24 ? 1 : 0;
    // the needle may move a little between the two pictures; the face does not change
    EXPECT_LT (changed, light.w * light.h / 20);

    onMessageThread ([this] { sketchHost->setDarkMode (0); });
    scale = 2.0f;
    frames (10);
    save ("visuals-scale2.png");
    ASSERT_NE (sketchHost->mSketch, nullptr);
    const auto& vu = *sketch().mVUMeter->mBackingCanvas;
    EXPECT_EQ (vu.getTextureWidth(), static_cast<int> (sidebar.width * 2.0f));
}
} // namespace
