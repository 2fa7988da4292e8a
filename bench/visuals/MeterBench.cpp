// One frame of each meter display: update, repaint of the layers that need it and composite onto the
// backing surface (no texture upload), at UI scales 1 and 2; and the meter callbacks for a stereo
// block of 512.

#include "gui/text/QMXFonts.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/meters/KYRLevelMeter.h"
#include "visuals/meters/KYRVUMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// Initialised before main, so both font folders are set before any sketch in a benchmark is built.
// The value itself carries nothing.
const bool fontsSet = [] {
    QMXFonts::setFontFolder (KYR_STAGED_FONT_DIR);
    QMXFonts::setCacheFolder (KYR_BENCH_CACHE_DIR);
    return true;
}();

QMSketchAudioParams facts (double rate = 48000.0)
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = 512;
    p.dspSampleRate = p.hostSampleRate = rate;
    p.inputChannels = p.outputChannels = 2;
    return p;
}

using AudioPayload = SharedMeterTypes::KYRAudioBufferMeter<float>;

// A stereo block of a 1 kHz sine at -12 dBFS.
std::unique_ptr<AudioPayload> sineBlock (unsigned n, double rate = 48000.0)
{
    // An amplitude of 0.25 is 20 log10 (0.25) = -12.04 dB. At 48 kHz one cycle takes 48 samples,
    // so 512 samples hold 10.67 cycles and the phase jumps where a block is fed repeatedly.
    auto p = std::make_unique<AudioPayload> (2u, n);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
            p->copy->getWritePointer (c)[i] = float (0.25 * std::sin (2.0 * std::numbers::pi * 1000.0 * i / rate));
    p->numSamples = n;
    return p;
}

// Pairs a sketch with an offscreen canvas sized from its bounds and the UI scale. The constructor
// renders once, which keeps the first paint out of the timed loop. The sketch is held by reference
// and must outlive this object.
struct Backing
{
    Backing (KYRSketch& s, float scale) : sketch (s), canvas (SkiaCanvasWithBackingTexture::Target::offscreen)
    {
        canvas.setup (scale, s.mElement->bounds);
        canvas.render (s, true);
    }

    void render()
    {
        // Layers that report they are animating are marked dirty before each frame; the others
        // keep the state that update left them in. A layer without an mAnimates function is
        // skipped before the call.
        for (auto& layer : sketch.mLayers)
            if (layer.mAnimates && layer.mAnimates())
                layer.mDirty = 2;
        sketch.mRenderTimeMs = 0.0f;   // keep the render budget out of the measurement
        canvas.render (sketch, false);
        benchmark::DoNotOptimize (canvas.getSurface()->pixels());
    }

    KYRSketch& sketch;
    SkiaCanvasWithBackingTexture canvas;
};

void LevelMeterFrame (benchmark::State& state)
{
    const float scale = float (state.range (0));
    KYRLevelMeter input (0, KYRLevelMeter::ColorPreset::standard);
    // Maps -24 to 0, 0 to 0.5 and 24 to 1. The second meter's mapping takes -20 to 0 and 0 to 1,
    // in step with its scale minimum and maximum.
    input.setMapping ([] (float x) { return (x + 24.0f) / 48.0f; });
    KYRLevelMeter opto (2, KYRLevelMeter::ColorPreset::standard);
    opto.mShape = 1;
    opto.mInverted = 1;
    opto.mCapStyle = 1;
    opto.mClipFlash = false;
    opto.mThickness = 9.0f;
    opto.mScaleMinimum = -20.0f;
    opto.mScaleMaximum = 0.0f;
    opto.setMapping ([] (float x) { return (x + 20.0f) / 20.0f; });
    const auto block = sineBlock (512);
    // Each meter gets one block before the loop and none inside it, so the frames time update and
    // drawing without the callback. One iteration draws both meters, and the reported time is for
    // the pair.
    input.onMeterData (*block);
    opto.onMeterData (*block);
    Backing a (input, scale), b (opto, scale);
    for (auto _ : state)
    {
        input.update (kFrame);
        opto.update (kFrame);
        a.render();
        b.render();
    }
}
BENCHMARK (LevelMeterFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void LevelIndicatorFrame (benchmark::State& state)
{
    KYRLevelIndicator indicator (8, facts(), 0.0f);
    indicator.mEdge = 2;
    indicator.mVertical = false;
    indicator.mMode = 2;
    indicator.mRelease = 3000.0f;
    Backing backing (indicator, float (state.range (0)));
    float value = -6.0f;
    for (auto _ : state)
    {
        indicator.addValue (value, kFrame);
        // The level alternates between -6 and 6, so each frame brings the indicator a new value to
        // show.
        value = -value;
        indicator.update (kFrame);
        backing.render();
    }
}
BENCHMARK (LevelIndicatorFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void VUMeterFrame (benchmark::State& state)
{
    KYRVUMeter vu (4, facts(), false);
    vu.setMode (0);
    // Two blocks of 400 make the 800 samples that 48 kHz delivers in one 60 Hz frame. They are fed
    // with the timer paused, so the callback's cost is not part of the frame.
    const auto block = sineBlock (400);
    Backing backing (vu, float (state.range (0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        vu.onMeterData (*block);   // 800 samples per frame
        vu.onMeterData (*block);
        state.ResumeTiming();
        vu.update (kFrame);
        backing.render();
    }
}
BENCHMARK (VUMeterFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void ColorBarsFrame (benchmark::State& state)
{
    // The second argument is the sample rate. It goes to both the sketch and the sine, so the tone
    // stays at 1 kHz when the rate changes.
    const double rate = double (state.range (1));
    KYRColorBars bars (6, facts (rate), { 6.509f, 61451.0f });
    bars.mVisible = 1;
    kyr::canvas::QMXPath curve;
    curve.moveTo (0.0f, 200.0f);
    // The clip curve takes 54 points at steps of 6, from x = 0 to 318, with y swinging 60 around
    // 137, that is between 77 and 197.
    for (int x = 0; x <= 318; x += 6)
        curve.lineTo (float (x), 137.0f + 60.0f * std::sin (float (x) * 0.03f));
    bars.setClipPath (curve);
    const auto block = sineBlock (512, rate);
    // Feeds 64 * 512 = 32768 samples before the first render, so the display starts with data.
    for (int i = 0; i < 64; ++i)
        bars.onMeterData (*block);
    Backing backing (bars, float (state.range (0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        // keep the ring above one analysis window
        while (bars.mRing->getFill() < bars.mRing->getCapacity() - 512)
            bars.onMeterData (*block);
        state.ResumeTiming();
        bars.update (kFrame);
        backing.render();
    }
}
BENCHMARK (ColorBarsFrame)->Args ({ 1, 48000 })->Args ({ 2, 48000 })->Args ({ 1, 192000 })->Unit (benchmark::kMillisecond);

// Times onMeterData for an audio sketch. The requires test depends on the template parameter, so
// for a sketch without mRing the clearing is dropped at compile time; in a plain function the
// missing member would be an error. Where there is a ring, clearing it is part of the measured
// time.
template <typename Sketch>
void callback (benchmark::State& state, Sketch& sketch)
{
    const auto block = sineBlock (512);
    for (auto _ : state)
    {
        sketch.onMeterData (*block);
        if constexpr (requires { sketch.mRing; })
            sketch.mRing->clear();   // keep the ring from filling: every call appends
        benchmark::ClobberMemory();
    }
}

void LevelMeterCallback (benchmark::State& state)
{
    KYRLevelMeter meter (0, KYRLevelMeter::ColorPreset::standard);
    callback (state, meter);
}
BENCHMARK (LevelMeterCallback)->Unit (benchmark::kMicrosecond);

void LevelIndicatorCallback (benchmark::State& state)
{
    KYRLevelIndicator indicator (8, facts(), 0.0f);
    // This meter is fed a two-value array instead of audio, so it has its own loop and does not go
    // through callback.
    SharedMeterTypes::DataArray<float> payload (2u);
    const float values[2] = { 0.0f, 512.0f };
    payload.assign (values, 2);
    for (auto _ : state)
    {
        indicator.onMeterData (payload);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (LevelIndicatorCallback)->Unit (benchmark::kMicrosecond);

void VUMeterCallback (benchmark::State& state)
{
    KYRVUMeter vu (4, facts(), false);
    vu.setMode (0);
    callback (state, vu);
}
BENCHMARK (VUMeterCallback)->Unit (benchmark::kMicrosecond);

void ColorBarsCallback (benchmark::State& state)
{
    KYRColorBars bars (6, facts(), { 6.509f, 61451.0f });
    bars.mVisible = 1;
    callback (state, bars);
}
BENCHMARK (ColorBarsCallback)->Unit (benchmark::kMicrosecond);
} // namespace
