#pragma once
// Test rig of the frequency-response displays: the product's frequency range for a 318-unit display,
// drawing a sketch onto a raster surface, reading ink from it, the 62 real parameters with the sketch
// controls of one display, and synthesised mouse events.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "gui/buttons/QMXSketchControl.h"
#include "platform/canvas/QMXSurface.h"
#include "vector/KYRCheckedAccess.h"
#include "visuals/KYRSketch.h"
#include "visuals/response/KYRFreqRespControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace response::test
{
// 20 Hz lies 39 units from the left edge and 20 kHz 39 units from the right edge.
inline KYRRange<float> productRange (float w = 318.0f)
{
    const float a = std::log (20.0f), b = std::log (20000.0f);
    return { std::exp (a - 39.0f / (w - 78.0f) * (b - a)), std::exp ((w - 39.0f) / (w - 78.0f) * (b - a) + a) };
}

inline std::unique_ptr<kyr::canvas::QMXSurface> surfaceFor (const KYRSketch& sketch)
{
    const auto& b = sketch.mElement->bounds;
    return kyr::canvas::QMXSurface::make (static_cast<int> (std::ceil (b.width)), static_cast<int> (std::ceil (b.height)));
}

// paints every layer of the sketch onto a fresh surface of its element's size
inline std::unique_ptr<kyr::canvas::QMXSurface> draw (KYRSketch& sketch)
{
    auto surface = surfaceFor (sketch);
    sketch.mNeedsRedraw = 1;
    sketch.paintLayers (surface->getCanvas(), true);
    // the backing canvas clears it after a render
    sketch.mNeedsRedraw = 0;
    return surface;
}

inline int alphaAt (const kyr::canvas::QMXSurface& s, int x, int y)
{
    return static_cast<int> (s.getPixel (x, y) >> 24);
}

// the largest alpha in a rectangle of pixels (inclusive bounds)
inline int maxAlpha (const kyr::canvas::QMXSurface& s, int x0, int y0, int x1, int y1)
{
    int m = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            m = std::max (m, alphaAt (s, x, y));
    return m;
}

// alpha-weighted mean column of the ink in a rectangle; NaN without ink
inline float inkCentreX (const kyr::canvas::QMXSurface& s, int x0, int y0, int x1, int y1)
{
    double sum = 0.0, weight = 0.0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const double a = alphaAt (s, x, y);
            sum += a * (x + 0.5);
            weight += a;
        }
    return weight > 0.0 ? static_cast<float> (sum / weight) : NAN;
}

// The 62 parameters of the product, with plain-value access.
struct Parameters
{
    Parameters()
    {
        for (unsigned i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            list.push_back (std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue));
        }
    }
    float plain (unsigned i) const { return denormaliseAndSnapParameterValue (i, list[i]->getValue()); }

    std::vector<std::unique_ptr<juce::QMXAudioParameter>> list;
};

// A mouse event in element coordinates, with the press at pressPosition.
inline juce::MouseEvent mouseAt (juce::Component& origin, juce::Point<float> position, juce::Point<float> pressPosition,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &origin, &origin, now, pressPosition, now, clicks, position != pressPosition);
}

// The band controls of the ladder filter display (element 6) with the sketch controls of 25..31.
class BandControlsRig
{
public:
    explicit BandControlsRig (int displayId = 6, bool emphasis = false)
        : controls (displayId, productRange(), KYRFreqRespControls::FilterBands (emphasis ? emphasisBandInfos() : filterBandInfos()),
                    emphasis ? 41u : 31u, emphasis ? 64u : 63u)
    {
        std::vector<std::shared_ptr<juce::QMXComponent>> components;
        for (const int p : kyr::checkedAt (guiElements(), displayId).sectionParameters)
        {
            auto control = std::make_shared<juce::QMXSketchControl> (*parameters.list[static_cast<unsigned> (p)], static_cast<unsigned> (p), nullptr);
            sketchControls.push_back (control);
            components.push_back (control);
        }
        controls.mTakeFocus = [this] (juce::QMXSketchControl& c) { focusRequests.push_back (static_cast<int> (c.getIndex())); };
        controls.addSketchComponents (std::move (components));
    }

    void setPlain (unsigned p, float value) { controls.mPlainValues.at (p).store (value); }
    float plainOf (const KYRSketch::ParameterEdit& e) const
    {
        return denormaliseParameterValue (e.parameterIndex, e.normalisedValue);
    }
    juce::QMXSketchControl& control (unsigned p)
    {
        for (auto& c : sketchControls)
            if (c->getIndex() == p)
                return *c;
        throw std::out_of_range ("no control");
    }

    // press at a, drag to b (when given), returns the edits of the last event
    std::vector<KYRSketch::ParameterEdit> gesture (juce::Point<float> a, std::vector<juce::Point<float>> path, juce::ModifierKeys mods,
                                                   int clicks = 1)
    {
        std::vector<KYRSketch::ParameterEdit> edits;
        pressResult = controls.mouseEvent (2, mouseAt (origin, a, a, mods, clicks), edits);
        for (const auto& p : path)
        {
            edits.clear();
            controls.mouseEvent (5, mouseAt (origin, p, a, mods, clicks), edits);
        }
        return edits;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Parameters parameters;
    juce::Component origin;
    KYRFreqRespControls controls;
    std::vector<std::shared_ptr<juce::QMXSketchControl>> sketchControls;
    std::vector<int> focusRequests;
    bool pressResult = false;
};

inline float editFor (const std::vector<KYRSketch::ParameterEdit>& edits, unsigned parameter)
{
    for (const auto& e : edits)
        if (e.parameterIndex == parameter)
            return e.normalisedValue;
    return NAN;
}
} // namespace response::test
