// The meter displays fed by the real DSP host: a feeder thread plays a 1 kHz sine at -12 dBFS through
// it at real-time pace while the test renders frames the way the editor's render callback does (audio
// facts, meter dispatch, state hand-over, the sliding page into its target, the sketch), then checks
// what each display reads and shows.

#include "RenderHost.h"
#include "SketchHostFrame.h"

#include "effect/KYRPublicDSP.h"
#include "gui/core/QMXRenderTarget.h"
#include "tests/dsphost/DSPHostRig.h"
#include "tests/dsphost/SineFeeder.h"
#include "tests/sketchhost/HostFixture.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/meters/KYRLevelMeter.h"
#include "visuals/meters/KYRVUMeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{
using namespace glharness;
using Clock = std::chrono::steady_clock;
constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;

QMSketchAudioParams dspFacts()
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = int (kBlock);
    p.dspSampleRate = p.hostSampleRate = kRate;
    p.inputChannels = p.outputChannels = 2;
    p.inputLayoutCode = p.outputLayoutCode = 1;
    return p;
}

// The product's meter displays, configured and subscribed as the product sketch does.
struct MeterSketch : QMXSketchAbstract
{
    MeterSketch (const QMXSketchVisualParams& v, const QMSketchAudioParams& facts, MeterMessaging* messaging) : QMXSketchAbstract (v)
    {
        vu = std::make_shared<KYRVUMeter> (4, facts, false);
        input = std::make_shared<KYRLevelMeter> (0, KYRLevelMeter::ColorPreset::standard);
        output = std::make_shared<KYRLevelMeter> (1, KYRLevelMeter::ColorPreset::standard);
        calibration = std::make_shared<KYRLevelIndicator> (8, facts, 0.0f);
        opto = std::make_shared<KYRLevelMeter> (2, KYRLevelMeter::ColorPreset::standard);
        bars = std::make_shared<KYRColorBars> (6, facts, KYRRange<float> { 6.509f, 61451.0f });

        input->setMapping ([] (float x) { return (x + 24.0f) / 48.0f; });
        calibration->mEdge = 2;
        calibration->mVertical = false;
        calibration->mMode = 2;
        calibration->mRelease = 3000.0f;
        opto->mShape = 1;
        opto->mInverted = 1;
        opto->mCapStyle = 1;
        opto->mClipFlash = false;
        opto->mThickness = 9.0f;
        const auto& c = opto->mElement->primaryColour;
        opto->mLowColour = opto->mHighColour = opto->mClipColour = { c.r, c.g, c.b, 0.35f };
        opto->mScaleMinimum = -20.0f;
        opto->mScaleMaximum = 0.0f;
        opto->setMapping ([] (float x) { return (x + 20.0f) / 20.0f; });
        vu->mReference = -12.0f;
        vu->recompute();
        vu->setFonts (QMXCustomEmbed, 12.0f, 9.0f);
        vu->setMode (0);   // VU Meter Mode 2, "OUT"
        kyr::canvas::QMXPath top;
        top.moveTo (0.0f, 0.0f).lineTo (bars->mElement->bounds.width, 0.0f);
        bars->setClipPath (top);

        if (messaging != nullptr)
        {
            const unsigned inputs = unsigned (facts.inputChannels), outputs = unsigned (facts.outputChannels);
            messaging->subscribeAudioBuffer (0, [m = input] (const MeterData& d) { m->onMeterData (d); }, inputs, facts);
            messaging->subscribeAudioBuffer (1, [m = output] (const MeterData& d) { m->onMeterData (d); }, inputs, facts);
            messaging->subscribeDataArray (8, [m = calibration] (const MeterData& d) { m->onMeterData (d); }, 2);
            messaging->subscribeAudioBuffer (4, [m = vu] (const MeterData& d) { m->onMeterData (d); }, outputs, facts);
            messaging->subscribeAudioBuffer (6, [m = bars] (const MeterData& d) { m->onMeterData (d); }, outputs, facts);
            messaging->subscribeAudioBuffer (2, [m = opto] (const MeterData& d) { m->onMeterData (d); }, outputs, facts);
        }
        addChildSketch (vu);
        addChildSketch (input);
        addChildSketch (output);
        addChildSketch (calibration);
        addChildSketch (opto);
        addChildSketch (bars);
    }

    std::shared_ptr<KYRVUMeter> vu;
    std::shared_ptr<KYRLevelMeter> input, output, opto;
    std::shared_ptr<KYRLevelIndicator> calibration;
    std::shared_ptr<KYRColorBars> bars;
};

class MetersGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.host->setParameter (13, 0.0f);   // Opto Amount
        rig.host->setParameter (22, 2.0f);   // VU Meter Mode: OUT
        rig.host->setParameter (KYRPublicDSP::kInputGain, 0.0f);
        rig.host->setParameter (KYRPublicDSP::kOutputGain, 0.0f);
        messaging = rig.host->getMeterMessaging();
        onMessageThread ([this] {
            host = std::make_unique<Host>();
            sketchHost = std::make_unique<QMXSketchPublic> (processor, true, [] (const QMXSketchVisualParams& v, const QMSketchAudioParams& f, MeterMessaging* m) {
                return std::unique_ptr<QMXSketchAbstract> (std::make_unique<MeterSketch> (v, f, m));
            });
            sketchHost->setBounds (0, 0, W, H);
            sketchHost->setAdvancedPaneOpen (true);
            sketchHost->setDarkMode (1);
            sketchHost->setMeteringEnabled (true);
            host->editor.addAndMakeVisible (*sketchHost);
            window.setBounds (0, 0, W, H);
            window.addAndMakeVisible (host->editor);
            window.addToDesktop (0);
            window.setVisible (true);
        });
    }

    void TearDown() override
    {
        feeder.stop();
        tearDownSketchHost (host, sketchHost, window, target);
        messaging->clearSubscriptions();
    }

    MeterSketch& sketch() { return static_cast<MeterSketch&> (*sketchHost->mSketch); }

    // One render callback with the advanced page at rest (offset 0): the sliding page's children go
    // into a target drawn over the window, then the sketch's own children.
    void frame() { renderEditorFrame (*host, *sketchHost, dspFacts(), messaging, target, 0.0f); }

    // Frames at 60 per second for the given time.
    void framesFor (std::chrono::milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        auto next = Clock::now();
        while (Clock::now() < end)
        {
            frame();
            next += std::chrono::microseconds (16667);
            std::this_thread::sleep_until (next);
        }
    }

    sketchhost::test::ParameterProcessor processor;
    DSPHostRig rig { std::make_unique<KYRPublicDSP> (hostConfig (kRate, kBlock, 2, 2), false) };
    SineFeeder feeder { rig, kBlock, kRate };
    std::shared_ptr<MeterMessaging> messaging;
    std::unique_ptr<Host> host;
    std::unique_ptr<QMXSketchPublic> sketchHost;
    juce::Component window;
    std::shared_ptr<QMXRenderTarget> target;   // render thread
};

TEST_F (MetersGL, TheDisplaysReadTheLiveSignal)
{
    feeder.waitForBlocks (10);   // the gain ramps settle within 100 ms
    feeder.restartMeasurement();
    framesFor (std::chrono::milliseconds (2500));
    ASSERT_NE (sketchHost->mSketch, nullptr);
    EXPECT_EQ (sketchHost->getMeterDispatchFailures(), 0u);

    float inputDb = 0.0f, inputFraction = 0.0f, calibrationValue = 1.0f, calibrationTarget = 0.0f, vuPosition = 0.0f;
    float vuDb = 0.0f;
    std::size_t calibrationWindows = 0;
    ASSERT_TRUE (onGLThread ([&] (auto&) {
        auto& s = sketch();
        inputDb = s.input->mCurrentLevel;
        inputFraction = s.input->mFraction;
        calibrationValue = s.calibration->mValue;
        calibrationWindows = s.calibration->mHistory.size();
        calibrationTarget = s.calibration->mTargetPosition;
        vuPosition = s.vu->mNeedlePositions[0];
        // the needle's position back to a level: v^power = p (H - L) + L
        const auto& range = s.vu->mLevelRangeT;
        vuDb = 20.0f * std::log10 (std::pow (vuPosition * (range.high - range.low) + range.low, 1.0f / s.vu->mPower));
    }));
    EXPECT_NEAR (inputDb, -12.0f, 0.05f);
    EXPECT_NEAR (inputFraction, 0.25f, 0.002f);
    EXPECT_GT (calibrationWindows, 0u);
    EXPECT_EQ (calibrationValue, 0.0f);
    EXPECT_FLOAT_EQ (calibrationTarget, normaliseParameterValue (33, 0.0f));
    EXPECT_GT (vuPosition, 0.1f);
    EXPECT_NEAR (double (vuDb), feeder.outputRmsDb(), 0.5);

    std::array<int, 318> columns {};
    int barTop = -1;
    ASSERT_TRUE (onGLThread ([&] (auto&) {
        // the spectrum colours one row of the filter display (466, 62, 318 x 274)
        for (int x = 0; x < 318; ++x)
        {
            const auto p = readPixelTopDown (466 + x, 62 + 137);
            columns[std::size_t (x)] = p[0] + p[1] + p[2];
        }
        // the input meter's white bar in column 31 (dark appearance)
        for (int y = 0; y < 284 && barTop < 0; ++y)
            if (readPixelTopDown (31, y)[0] > 60)
                barTop = y;
        saveFramebufferPng ("meters.png");
    }));
    const int brightest = *std::max_element (columns.begin(), columns.end());
    ASSERT_GT (brightest, 0);
    int first = -1, last = -1;
    for (int x = 0; x < 318; ++x)
        if (columns[std::size_t (x)] == brightest)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    EXPECT_NEAR ((first + last) / 2.0, 175.0, 2.0) << first << " .. " << last;
    // far from 1 kHz only the window's background shows
    EXPECT_LT (columns[60], brightest);
    EXPECT_EQ (columns[60], columns[300]);
    // the bar's top at a quarter of the 225-unit track above its bottom edge (y 243)
    EXPECT_NEAR (barTop, 18.0 + 225.0 * 0.75, 1.0);
}
} // namespace
