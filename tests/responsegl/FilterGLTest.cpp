// The ladder filter display drawn through OpenGL: the display group of the product fed by the real DSP
// host playing pink noise, the sketch controls of parameters 25..31 composited through the render
// tree, a synthetic response on the curve and as the spectrum's outline, and a drag on the low band's
// handle that moves parameter 25 inside one host gesture. Checked at computed pixels and saved.

#include "RenderHost.h"
#include "SketchHostFrame.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/core/QMXRenderTarget.h"
#include "tests/dsphost/DSPHostRig.h"
#include "tests/sketchhost/HostFixture.h"
#include "tests/support/TestTime.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/response/KYR6102FilterDisplay.h"
#include "visuals/response/KYR6102FilterTrimLine.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespAxis.h"
#include "visuals/response/KYRFreqRespBackground.h"
#include "visuals/response/KYRFreqRespControls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using namespace glharness;
using Pixel = std::array<std::uint8_t, 4>;
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;
// the display element's origin and size
constexpr float ex = 466.0f, ey = 62.0f, ew = 318.0f, eh = 274.0f;

KYRRange<float> productRange()
{
    const float a = std::log (20.0f), b = std::log (20000.0f);
    return { std::exp (a - 39.0f / (ew - 78.0f) * (b - a)), std::exp ((ew - 39.0f) / (ew - 78.0f) * (b - a) + a) };
}

QMSketchAudioParams audioFacts()
{
    return sketchhost::test::facts (static_cast<int> (kBlock), kRate);
}

// the synthetic response: a low shelf of +6 dB falling to -4 dB with a bump near 2 kHz
float syntheticLevel (float f)
{
    const float octaves = std::log2 (f / 300.0f);
    return 6.0f / (1.0f + std::exp (2.0f * octaves)) - 4.0f * (1.0f - 1.0f / (1.0f + std::exp (2.0f * octaves)))
           + 5.0f * std::exp (-std::pow (std::log2 (f / 2000.0f), 2.0f) * 4.0f);
}

// The product's ladder filter group as a sketch: the members in the product's order, the spectrum
// bars on the DSP's ladder filter meter, the response handed to the curve, its outline and the handles.
struct FilterSketch : QMXSketchAbstract
{
    FilterSketch (const QMXSketchVisualParams& v, const QMSketchAudioParams& facts, MeterMessaging* messaging)
        : QMXSketchAbstract (v), group (6, 7, 5, facts, 1, productRange(), false)
    {
        group.setDecibelRange (16.5f);
        group.mCurves[0]->mStrokeWidth = 2.5f;
        group.mCurves[0]->mZOrder = 9;
        addChildSketch (group.mBandControls);
        addChildSketch (group.mTrimLine);
        addChildSketch (group.mBackground);
        addChildSketch (group.mTrimIndicator);
        addChildSketch (group.mSpectrumBars);
        addChildSketch (group.mCurves[0]);
        if (messaging != nullptr)
        {
            auto bars = group.mSpectrumBars;
            messaging->subscribeAudioBuffer (6, [bars] (const MeterData& d) { bars->onMeterData (d); }, 2u, facts);
        }
    }

    void addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components) override
    {
        group.mBandControls->addSketchComponents (std::move (components));
    }

    void update (float dt) override
    {
        group.mBandControls->updateParameterValues (mValueViews);
        auto& curve = *group.mCurves[0];
        if (! curve.mCurve.isValid())
        {
            std::vector<float> levels (curve.mNumPoints);
            for (unsigned i = 0; i < curve.mNumPoints; ++i)
                levels[i] = syntheticLevel (curve.mFrequencies.data[i]);
            curve.setResponse (levels.data());
            group.mSpectrumBars->setClipPath (curve.mCurve.get());
        }
        for (unsigned i = 0; i < curve.mNumPoints; ++i)
            curve.mHeights.data[i] = eh - curve.mYValues.data[i];
        group.mBandControls->setCurveLevels (curve.mHeights.data, dt);
        group.mBackground->setActive (group.mBandControls->isHoveringScale());
    }

    KYR6102FilterDisplay group;
};

// Pink noise (Kellet's filter) through the DSP host at real-time pace on its own thread.
struct PinkFeeder
{
    explicit PinkFeeder (DSPHostRig& r) : rig (r) { thread = std::thread ([this] { run(); }); }
    ~PinkFeeder()
    {
        running = false;
        thread.join();
    }
    void run()
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        std::vector<float> block (kBlock);
        float b0 = 0, b1 = 0, b2 = 0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (auto& x : block)
            {
                const float w = white (rng);
                b0 = 0.99765f * b0 + w * 0.0990460f;
                b1 = 0.96300f * b1 + w * 0.2965164f;
                b2 = 0.57000f * b2 + w * 1.0526913f;
                x = 0.1f * (b0 + b1 + b2 + w * 0.1848f);
            }
            rig.block (block.data(), kBlock, false);
            ++blocks;
            next += std::chrono::microseconds (static_cast<int> (1e6 * kBlock / kRate));
            std::this_thread::sleep_until (next);
        }
    }
    DSPHostRig& rig;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

class FilterDisplayGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsp = std::make_unique<DSPHostRig> (std::make_unique<KYRPublicDSP> (hostConfig (kRate, kBlock, 2, 2), false));
        messaging = dsp->host->getMeterMessaging();
        onMessageThread ([this] {
            host = std::make_unique<Host>();
            sketchHost = std::make_unique<QMXSketchPublic> (processor, true, [] (const QMXSketchVisualParams& v, const QMSketchAudioParams& p, MeterMessaging* m) {
                return std::unique_ptr<QMXSketchAbstract> (std::make_unique<FilterSketch> (v, p, m));
            });
            sketchHost->setBounds (0, 0, W, H);
            host->editor.addAndMakeVisible (*sketchHost);
            for (int p = 25; p <= 31; ++p)
            {
                auto control = std::make_shared<juce::QMXSketchControl> (*processor.parameters[static_cast<std::size_t> (p)], static_cast<unsigned> (p), sketchHost.get());
                const auto& b = parameterInfos[static_cast<unsigned> (p)].bounds;
                control->setBounds (juce::Rectangle<float> (b.x, b.y, b.width, b.height).toNearestInt());
                host->editor.addAndMakeVisible (*control);
                sketchHost->mSketchComponents.push_back (control);
                controls.push_back (control);
            }
            sketchHost->setAdvancedPaneOpen (true);
            host->showIn (window);
        });
    }
    void TearDown() override
    {
        feeder.reset();
        tearDownSketchHost (host, sketchHost, window, target, [this] {
            for (auto& c : controls)
                host->editor.removeChildComponent (c.get());
            sketchHost->mSketchComponents.clear();
            controls.clear();
        });
        if (messaging != nullptr)
            messaging->clearSubscriptions();
    }

    FilterSketch& sketch() { return static_cast<FilterSketch&> (*sketchHost->mSketch); }

    // The editor's tick (parameter polling into the host, the tree), then one render callback: the
    // framework's tree (the handles) and the sketch over it.
    void frame()
    {
        ASSERT_TRUE (onMessageThread ([this] {
            for (int p = 25; p <= 31; ++p)
            {
                const float v = processor.parameters[static_cast<std::size_t> (p)]->getValue();
                if (v != lastValues[p])
                    sketchHost->setParameterValue (p, v, lastValues[p]);
                lastValues[p] = v;
                controls[static_cast<std::size_t> (p - 25)]->refresh();
            }
            host->tick();
        }));
        ASSERT_TRUE (onGLThread ([this] (auto& context) {
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, W, H);
            host->pass (context);
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, W, H);
            renderSketchHostFrame (*sketchHost, context, audioFacts(), messaging, target, 0.0f);
        }));
    }

    Pixel pixel (float x, float y)
    {
        Pixel p {};
        onGLThread ([&] (auto&) { p = readPixelTopDown (static_cast<int> (x), static_cast<int> (y)); });
        return p;
    }
    static int lum (const Pixel& p) { return (p[0] + p[1] + p[2]) / 3; }

    // a mouse event on a control, in its coordinates (the element's)
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> at, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, at != down);
    }

    sketchhost::test::ParameterProcessor processor;
    std::unique_ptr<DSPHostRig> dsp;
    std::shared_ptr<MeterMessaging> messaging;
    std::unique_ptr<PinkFeeder> feeder;
    std::unique_ptr<Host> host;
    std::unique_ptr<QMXSketchPublic> sketchHost;
    std::vector<std::shared_ptr<juce::QMXSketchControl>> controls;
    juce::Component window;
    std::shared_ptr<QMXRenderTarget> target;   // render thread
    std::array<float, 62> lastValues {};
};

TEST_F (FilterDisplayGL, DrawsTheGroupAndDragsTheLowBand)
{
    lastValues.fill (-1.0f);   // the first tick hands every value over
    feeder = std::make_unique<PinkFeeder> (*dsp);
    // at least 40 frames, and on until the feeder has played 20 blocks (later on a loaded machine)
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::milliseconds (10000));
    for (int i = 0; i < 40 || (feeder->blocks.load() <= 20 && std::chrono::steady_clock::now() < giveUp); ++i)
    {
        frame();
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
    }
    ASSERT_NE (sketchHost->mSketch, nullptr);
    ASSERT_GT (feeder->blocks.load(), 20);
    auto& controlsSketch = *sketch().group.mBandControls;
    auto& curve = *sketch().group.mCurves[0];

    // the grid: the decade line of 1 kHz (x 175) above mid-height, and its label's ink
    const auto gridLine = pixel (ex + 175.0f, ey + 40.0f);
    const auto beside = pixel (ex + 180.0f, ey + 40.0f);
    EXPECT_GT (lum (gridLine), lum (beside) + 40) << "decade line";
    int labelInk = 0;
    for (int x = -6; x <= 6; ++x)
        for (int y = 2; y <= 11; ++y)
            labelInk = std::max (labelInk, lum (pixel (ex + 175.0f + x, ey + y)) - lum (beside));
    EXPECT_GT (labelInk, 60) << "the 1K label";

    // the curve in its colour where the response puts it (x 40: about +6 dB)
    const float cx = 40.0f;
    const float cy = curve.mYValues.data[40];
    EXPECT_LT (cy, eh / 2 - 20.0f);
    bool curveFound = false;
    for (int dy = -2; dy <= 2 && ! curveFound; ++dy)
    {
        const auto p = pixel (ex + cx, ey + cy + dy);
        curveFound = std::abs (p[0] - 0xAC) < 12 && std::abs (p[1] - 0x39) < 12 && std::abs (p[2] - 0x6A) < 12;
    }
    EXPECT_TRUE (curveFound) << "curve colour at x 40";

    // the spectrum bars take the DSP's output and the curve as their outline (at this noise level the
    // bars stay below the colour ramp's visible floor)
    {
        auto& bars = *sketch().group.mSpectrumBars;
        float loudest = 0.0f;
        for (unsigned i = 0; i < bars.mSmoothedLevels.count; ++i)
            loudest = std::max (loudest, bars.mSmoothedLevels.data[i]);
        EXPECT_GT (loudest, 0.0f) << "the pink noise reaches the spectrum";
        EXPECT_FALSE (bars.mClipPath.isEmpty());
    }

    // the handles: the low band's circle at 125 Hz, 0 dB, filled with its record's colour
    const auto handle = controlsSketch.handleCentre (0);
    EXPECT_NEAR (handle.x, 102.7f, 0.1f);
    // an inactive control (its section switched off) is composited at 40 % over the window
    const auto fillColour = controls[0]->getSketchPainter().getFirstColour();
    const float opacity = controls[0]->inactive.load() != 0 ? 0.4f : 1.0f;
    const auto expectFill = [&] (const Pixel& p, const char* what) {
        for (int c = 0; c < 3; ++c)
        {
            const float channel = static_cast<float> ((fillColour >> (16 - 8 * c)) & 0xff);
            EXPECT_NEAR (p[static_cast<std::size_t> (c)], opacity * channel + (1.0f - opacity) * 0x33, 4.0f) << what << " channel " << c;
        }
    };
    expectFill (pixel (ex + handle.x - 13.0f, ey + handle.y - 6.0f), "low handle");
    // the handle's glow: a blurred dark ring beyond the radius (drawn at 40 % here it is too faint to
    // read over the window; its pixels are checked on a raster surface by the unit tests)
    ASSERT_TRUE (onGLThread ([] (auto&) { saveFramebufferPng ("filter.png"); }));

    // a drag of +24 units on the low band's handle doubles its frequency inside one gesture
    auto& low = *controls[0];
    const juce::Point<float> down { handle.x, handle.y - 5.0f };
    ASSERT_TRUE (onMessageThread ([&] {
        low.mouseDown (eventOn (low, down, down));
        low.mouseDrag (eventOn (low, down + juce::Point<float> (12.0f, 0.0f), down));
        low.mouseDrag (eventOn (low, down + juce::Point<float> (24.0f, 0.0f), down));
        low.mouseUp (eventOn (low, down + juce::Point<float> (24.0f, 0.0f), down));
    }));
    onMessageThread ([] {});
    EXPECT_EQ (processor.host.count (processor.host.begins, 25), 1);
    EXPECT_EQ (processor.host.count (processor.host.ends, 25), 1);
    EXPECT_GE (processor.host.count (processor.host.changes, 25), 1);
    const float f = denormaliseAndSnapParameterValue (25, processor.parameters[25]->getValue());
    EXPECT_NEAR (f, 125.0f * 1.9953f, 3.0f);

    for (int i = 0; i < 6; ++i)
        frame();
    const auto moved = controlsSketch.handleCentre (0);
    EXPECT_NEAR (moved.x, handle.x + 24.0f, 0.5f) << "the handle follows";
    expectFill (pixel (ex + moved.x - 13.0f, ey + moved.y - 6.0f), "moved handle");
    const auto left = pixel (ex + handle.x - 6.0f, ey + handle.y - 12.0f);
    EXPECT_LT (left[0], 0x60) << "nothing left where the handle was";
    ASSERT_TRUE (onGLThread ([] (auto&) { saveFramebufferPng ("filter-dragged.png"); }));
}
} // namespace
