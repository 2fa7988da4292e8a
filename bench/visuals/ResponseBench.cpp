// The frequency-response display: mapping and smoothing a response, painting the curve, grid and band
// controls at scale 1 and 2, the handle painter, one drag event and the smooth-curve builder.
#include "definition/QMXAudioParameter.h"
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/text/QMXFonts.h"
#include "platform/canvas/QMXSurface.h"
#include "vector/KYRCheckedAccess.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespBackground.h"
#include "visuals/response/KYRFreqRespControls.h"
#include "visuals/response/KYRSmoothCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace kyr::canvas;

// Widens the range so that 20 Hz falls at x = 39 and 20 kHz at x = 279 on a logarithmic axis 318
// wide. The 240 between them span ln (1000) = 6.908, and each margin of 39 adds 39 / 240 of that,
// which gives about 6.51 Hz at the left edge and 61451 Hz at the right.
KYRRange<float> productRange()
{
    const float a = std::log (20.0f), b = std::log (20000.0f), w = 318.0f;
    return { std::exp (a - 39.0f / (w - 78.0f) * (b - a)), std::exp ((w - 39.0f) / (w - 78.0f) * (b - a) + a) };
}

// A sine of 9 around -3, so the values run between -12 and 6 and the curve keeps bending over its
// whole length.
std::vector<float> bumpyResponse (unsigned n)
{
    std::vector<float> r (n);
    for (unsigned i = 0; i < n; ++i)
        r[i] = 9.0f * std::sin (static_cast<float> (i) * 0.05f) - 3.0f;
    return r;
}

// A surface for the 318 by 274 display; at scale 2 it is 636 by 548 pixels. Rounding up keeps the
// last partial pixel at a fractional scale. The canvas is scaled once here, so the paint code goes
// on using unscaled coordinates.
std::unique_ptr<QMXSurface> scaledTarget (float scale)
{
    auto target = QMXSurface::make (static_cast<int> (std::ceil (318 * scale)), static_cast<int> (std::ceil (274 * scale)));
    target->getCanvas()->scale (scale, scale);
    return target;
}

// The ladder filter display's band controls with the sketch controls of 25..31.
struct BandRig
{
    BandRig() : controls (6, productRange(), KYRFreqRespControls::FilterBands (filterBandInfos()), 31, 63)
    {
        std::vector<std::shared_ptr<juce::QMXComponent>> components;
        // Each parameter of the section gets its own audio parameter and sketch control. The
        // controls are shared: one list is moved into the display, the other stays here so that a
        // benchmark can reach a control's painter.
        for (const int p : kyr::checkedAt (guiElements(), 6).sectionParameters)
        {
            const auto& info = parameterInfos[static_cast<unsigned> (p)];
            // The control below is built from a reference to this parameter. Holding it by
            // unique_ptr keeps its address fixed while the vector grows.
            parameters.push_back (std::make_unique<juce::QMXAudioParameter> (juce::String (p), info.versionHint, info.name, info.defaultValue));
            auto control = std::make_shared<juce::QMXSketchControl> (*parameters.back(), static_cast<unsigned> (p), nullptr);
            sketchControls.push_back (control);
            components.push_back (control);
        }
        // Requests for focus do nothing here.
        controls.mTakeFocus = [] (juce::QMXSketchControl&) {};
        controls.addSketchComponents (std::move (components));
    }

    // JUCE has to be initialised before the members that follow and shut down after them. The
    // parameters come before both holders of the controls, so they are destroyed only once the
    // controls that refer to them are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::unique_ptr<juce::QMXAudioParameter>> parameters;
    KYRFreqRespControls controls;
    std::vector<std::shared_ptr<juce::QMXSketchControl>> sketchControls;
};

// The static local runs its lambda on the first call only, so calling this at the start of every
// run costs nothing more. It has to come before the sketch that draws text is built.
void useStagedFonts()
{
    static const bool set = [] {
        QMXFonts::setFontFolder (KYR_STAGED_FONT_DIR);
        QMXFonts::setCacheFolder (KYR_BENCH_CACHE_DIR);
        return true;
    }();
    (void) set;
}

void FreqRespSetResponse (benchmark::State& state)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    // setResponse receives a bare pointer, so the response must have as many values as the curve
    // has points.
    const auto response = bumpyResponse (curve.mNumPoints);
    for (auto _ : state)
    {
        curve.setResponse (response.data());
        benchmark::DoNotOptimize (curve.mYValues.data);
    }
    // Reported beside the time, so that a change in the number of points can be told from a change
    // in cost per point.
    state.counters["points"] = curve.mNumPoints;
}
BENCHMARK (FreqRespSetResponse)->Unit (benchmark::kMicrosecond);

void FreqRespCurveFrame (benchmark::State& state)
{
    KYRFreqResp curve (6, productRange(), 1.0f);
    curve.mStrokeWidth = 2.5f;
    const auto response = bumpyResponse (curve.mNumPoints);
    auto target = scaledTarget (static_cast<float> (state.range (0)));
    for (auto _ : state)
    {
        // Setting the response on each pass makes the frame cover both the new curve and its
        // stroke. FreqRespEmptyLayerFrame is the baseline to subtract.
        curve.setResponse (response.data());
        curve.paintLayers (target->getCanvas(), false);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (FreqRespCurveFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void FreqRespBackgroundFrame (benchmark::State& state)
{
    useStagedFonts();
    KYRFreqRespBackground background (6, productRange());
    background.setDecibelRange (16.5f);
    auto target = scaledTarget (static_cast<float> (state.range (0)));
    for (auto _ : state)
    {
        // Nothing changes from one pass to the next, so the layer is marked dirty by hand to have
        // it painted again.
        background.mLayers[0].mDirty = 2;
        background.paintLayers (target->getCanvas(), false);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (FreqRespBackgroundFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BandControlsFrame (benchmark::State& state)
{
    BandRig rig;
    rig.controls.setDecibelRange (16.5f);
    // One height for each x from 0 to 318 inclusive, hence 319, all at the same level.
    std::vector<float> heights (319, 120.0f);
    auto target = scaledTarget (static_cast<float> (state.range (0)));
    for (auto _ : state)
    {
        rig.controls.setCurveLevels (heights.data(), 1.0f / 60.0f);
        rig.controls.paintLayers (target->getCanvas(), false);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (BandControlsFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void HandlePainter (benchmark::State& state)
{
    BandRig rig;
    auto target = scaledTarget (static_cast<float> (state.range (0)));
    rig.controls.paintLayers (target->getCanvas(), true);   // places the sketch controls
    // Taken after the layout pass above, so the painter already has its place. Index 1 is the
    // second parameter of the section.
    auto& painter = rig.sketchControls[1]->getSketchPainter();
    for (auto _ : state)
    {
        // The canvas is not cleared between passes, so each handle is painted over the last and
        // the time is that of the painter alone.
        KYRFreqRespControls::paintHandle (target->getCanvas(), &painter);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (HandlePainter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BandControlsDrag (benchmark::State& state)
{
    BandRig rig;
    juce::Component origin;
    const auto press = rig.controls.handleCentre (0);
    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event at a given point. Every event carries the same press position and
    // time, so a drag's offset is measured from the centre of the first handle.
    const auto event = [&] (juce::Point<float> at) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &origin, &origin, now, press, now, 1, true);
    };
    std::vector<KYRSketch::ParameterEdit> edits;
    // Room for 16 edits is set aside once. Clearing a vector keeps its capacity, so up to that
    // many edits per drag cause no allocation in the loop.
    edits.reserve (16);
    // The press has to come first, so that the drags that follow act on the handle under it.
    rig.controls.mouseEvent (2, event (press), edits);
    // The drag ends 17 to the right of the press and 9 above it, as y grows downwards. The same
    // event is sent each time, so the target does not move.
    const auto drag = event (press + juce::Point<float> (17.0f, -9.0f));
    for (auto _ : state)
    {
        edits.clear();
        rig.controls.mouseEvent (5, drag, edits);
        benchmark::DoNotOptimize (edits.data());
    }
}
BENCHMARK (BandControlsDrag)->Unit (benchmark::kMicrosecond);

void SmoothCurve (benchmark::State& state)
{
    std::vector<QMXPoint> points (181);
    for (unsigned i = 0; i < points.size(); ++i)
        points[i] = { static_cast<float> (i), 40.0f * std::sin (static_cast<float> (i) * 0.11f) };
    // The rows are sized for the 181 points and made once, so creating them is not timed. The
    // count passed below must match.
    KYRSmoothCurveRows rows (181);
    for (auto _ : state)
    {
        auto path = buildSmoothCurve (points.data(), 181, rows);
        benchmark::DoNotOptimize (path.points().data());
    }
}
BENCHMARK (SmoothCurve)->Unit (benchmark::kMicrosecond);
} // namespace
namespace
{
// the same frame with nothing to stroke: what the layer's clear and composite cost
void FreqRespEmptyLayerFrame (benchmark::State& state)
{
    // No response is set, so there is no curve to stroke. Marking layer 2 dirty on each pass still
    // sends it through painting.
    KYRFreqResp curve (6, productRange(), 1.0f);
    auto target = scaledTarget (static_cast<float> (state.range (0)));
    for (auto _ : state)
    {
        curve.mLayers[2].mDirty = 1;
        curve.paintLayers (target->getCanvas(), false);
        benchmark::DoNotOptimize (target->pixels());
    }
}
BENCHMARK (FreqRespEmptyLayerFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
