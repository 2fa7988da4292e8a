// The product's displays: the wow and ripple views, the title, the loudness compensation and a whole
// product-sketch frame in steady play. Frames paint every in-view child the way its backing canvas
// does (raster, offscreen), without the texture upload. The "bytes" counter is the memory of every
// layer surface and backing canvas the measured displays hold.

#include "definition/QMXParameterTable.h"
#include "dsp/MeterMessaging.h"
#include "gui/core/QMXRenderTarget.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"
#include "visuals/product/KYR6102QMXSketch.h"
#include "visuals/product/KYR6102TapeWowSketch.h"
#include "visuals/product/KYR6102TubeRippleSketch.h"
#include "visuals/product/KYR6102VariableFontSketch.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr float frameStep = 1.0f / 60.0f;

double bytesOf (const KYRSketch& sketch)
{
    double bytes = 0.0;
    for (const auto& layer : sketch.mLayers)
        bytes += layer.mPixels.size;
    if (sketch.mBackingCanvas != nullptr)
        bytes += sketch.mBackingCanvas->mPixels.size;
    return bytes;
}

// The sketch's own backing canvas at a scale, as the host sets it up for an offscreen sketch.
void attachCanvas (KYRSketch& sketch, float scale)
{
    sketch.mBackingCanvas = std::make_shared<SkiaCanvasWithBackingTexture> (SkiaCanvasWithBackingTexture::Target::offscreen);
    sketch.mBackingCanvas->setup (scale, sketch.mElement->bounds);
    sketch.mNeedsRedraw = 1;
}

void renderCanvas (KYRSketch& sketch)
{
    sketch.mRenderTimeMs = 0.0f;   // keep the render budget out of the measurement
    sketch.mBackingCanvas->render (sketch, false);
    benchmark::DoNotOptimize (sketch.mBackingCanvas->getSurface()->pixels());
}

// 60 LFO values per block-sized message, as meter 13 delivers them.
struct LfoFeed
{
    SharedMeterTypes::DataArray<float> message { 60 };
    double phase = 0.0;

    const MeterData& next()
    {
        float values[60];
        for (float& v : values)
        {
            v = static_cast<float> (0.7 * std::sin (phase));
            phase += 2.0 * std::numbers::pi / 400.0;
        }
        message.assign (values, 60);
        return message;
    }
};

void TapeWowFrame (benchmark::State& state)
{
    KYR6102TapeWowSketch wow;
    attachCanvas (wow, static_cast<float> (state.range (0)));
    LfoFeed feed;
    for (auto _ : state)
    {
        wow.onMeterData (feed.next());
        wow.update (frameStep);
        renderCanvas (wow);
    }
    state.counters["bytes"] = bytesOf (wow);
}
BENCHMARK (TapeWowFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void TubeRippleSetRipple (benchmark::State& state)
{
    KYR6102TubeRippleSketch ripple;
    float amount = 0.3f;
    bool second = false;
    for (auto _ : state)
    {
        ripple.setRipple (amount, second);
        amount = amount > 0.9f ? 0.1f : amount + 0.01f;
        second = ! second;
        benchmark::DoNotOptimize (ripple.mSmoothed.data);
    }
}
BENCHMARK (TubeRippleSetRipple)->Unit (benchmark::kMicrosecond);

void TitleSetValues (benchmark::State& state)
{
    KYR6102VariableFontSketch title;
    float tube = 120.0f;
    for (auto _ : state)
    {
        // one group changes; the others repeat their values
        tube = tube > 180.0f ? 120.0f : tube + 0.5f;
        title.setValues (tube, 40.0f, 20.0f, 1.0f, 1.0f, 0.0f, 60.0f, 1.0f, 1.0f);
        benchmark::DoNotOptimize (title.mItems[0].mPath.points().data());
    }
}
BENCHMARK (TitleSetValues)->Unit (benchmark::kMillisecond);

void TitleFrame (benchmark::State& state)
{
    KYR6102VariableFontSketch title;
    attachCanvas (title, static_cast<float> (state.range (0)));
    float tube = 120.0f;
    for (auto _ : state)
    {
        tube = tube > 180.0f ? 120.0f : tube + 0.5f;
        title.setValues (tube, 40.0f, 20.0f, 1.0f, 1.0f, 0.0f, 60.0f, 1.0f, 1.0f);
        renderCanvas (title);
    }
    state.counters["bytes"] = bytesOf (title);
}
BENCHMARK (TitleFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

QMSketchAudioParams productFacts()
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = 512;
    p.dspSampleRate = p.hostSampleRate = 48000.0;
    p.inputChannels = p.outputChannels = 2;
    p.inputLayoutCode = p.outputLayoutCode = 1;
    return p;
}

// The product sketch offscreen with every parameter at its default, its meters fed once per frame
// with what about one 60 Hz frame of a 48 kHz tone delivers.
struct ProductRig
{
    explicit ProductRig (float scale, bool paneOpen)
    {
        sketch.mOffscreen = true;
        sketch.mFrameScale.store (scale);
        sketch.mAdvancedOpen.store (paneOpen);
        sketch.mPaneOffset.store (0.0f);
        for (std::size_t i = 0; i < sketch.mValues.plain.size(); ++i)
        {
            sketch.mValues.plain[i] = sketch.mDisplay.plain[i] = parameterInfos[i].defaultValue;
            sketch.mValues.changed[i] = sketch.mDisplay.changed[i] = 1;
        }
        messaging->open();
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                block.getWritePointer (c)[i] = 0.25f * std::sin (2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float> (i) / 48000.0f);
        sketch.prepareFrame (nullptr, true);
        frame();
        sketch.mValues.changed.fill (0);
        sketch.mDisplay.changed.fill (0);
    }

    void frame()
    {
        for (const unsigned meter : { 0u, 1u, 2u, 4u, 6u, 10u })
        {
            messaging->publishAudio (meter, 0, block, 512);
            messaging->publishAudio (meter, 0, block, 288);
        }
        const float calibration[] = { -14.0f, 800.0f };
        messaging->publishValues (8, 0, calibration, 2);
        const auto& lfo = feed.next();
        messaging->publishValues (13, 0, static_cast<const SharedMeterTypes::DataArray<float>&> (lfo).values.get(), 60);
        messaging->dispatch();
        sketch.prepareFrame (nullptr, false);
        painted = 0;
        for (auto& child : sketch.mVisibleChildren)
        {
            child->mRenderTimeMs = 0.0f;
            painted += child->needsRender (false) ? 1 : 0;
        }
        sketch.renderToTarget (nullptr, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // the sliding page's children go through the same raster path (no GL target is touched offscreen)
        sketch.renderToTarget (slidingTarget.get(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    double bytes() const
    {
        double total = 0.0;
        for (const auto& child : sketch.mChildren)
            total += bytesOf (*child);
        return total;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<MeterMessaging> messaging = std::make_shared<MeterMessaging> (14, 46);
    KYR6102QMXSketch sketch { QMXSketchVisualParams {}, productFacts(), messaging.get() };
    KYRAudioBuffer<float> block { 2, 512 };
    LfoFeed feed;
    // children that repainted in the last frame
    int painted = 0;
    // never made current: a target without GL objects
    std::shared_ptr<QMXRenderTarget> slidingTarget = QMXRenderTarget::forDefaultFramebuffer (0.0f, 0.0f, 1600.0f, 428.0f);
};

void ProductCompensation (benchmark::State& state)
{
    ProductRig rig (1.0f, true);
    float trim = 0.0f;
    for (auto _ : state)
    {
        // a band frequency moves, as when a handle is dragged
        rig.sketch.mDisplay.plain[25] = 40.0f + trim;
        trim = trim > 100.0f ? 0.0f : trim + 1.0f;
        rig.sketch.computeCompensation();
        benchmark::DoNotOptimize (rig.sketch.mCompensationDb);
    }
}
BENCHMARK (ProductCompensation)->Unit (benchmark::kMicrosecond);

void ProductSketchFrame (benchmark::State& state)
{
    ProductRig rig (static_cast<float> (state.range (0)), state.range (1) != 0);
    for (auto _ : state)
        rig.frame();
    state.counters["bytes"] = rig.bytes();
    state.counters["children"] = static_cast<double> (rig.sketch.mVisibleChildren.size());
    state.counters["painted"] = rig.painted;
}
BENCHMARK (ProductSketchFrame)->ArgNames ({ "scale", "pane" })->Args ({ 1, 1 })->Args ({ 2, 1 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Unit (benchmark::kMillisecond);
} // namespace
