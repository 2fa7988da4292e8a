// One editor tick over the 62 parameter controls (idle, and with every value changed, value texts
// included) and one paint of a control painter.
#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "platform/canvas/QMXSurface.h"

#include "tests/support/SilentAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Satisfies the link interface with an empty callback, so no DSP work enters the timings.
struct NullDSPHost : QMXDSPHostLink
{
    void parameterLinkChanged (QMXMetaParameter*, QMXMetaParameter*) override {}
};

struct Editor
{
    Editor()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            p->dspHost = dspHost;
            // The raw pointer is kept for polling, while release() on the next line hands
            // ownership to the processor. The pointers are valid only as long as the processor
            // lives.
            parameters.push_back (p.get());
            processor.addParameter (p.release());
        }
        // Control i is bound to parameter i, and tick() relies on the two vectors sharing that
        // index.
        for (int i = 0; i < kNumParameters; ++i)
            controls.push_back (std::make_unique<juce::QMXBlankControl> (*parameters[static_cast<std::size_t> (i)], static_cast<unsigned> (i)));
        // Handles whatever is still pending after construction, so that the idle benchmark does
        // not time it.
        tick();
    }

    // what the editor's timer does for each control
    void tick()
    {
        for (std::size_t i = 0; i < controls.size(); ++i)
        {
            auto& c = *controls[i];
            float current = 0.0f, previous = 0.0f;
            if (parameters[i]->pollValueChange (current, previous))
            {
                c.value.store (current);
                {
                    // The inner scope ends the write handle's life before the control is notified
                    // and the repaint flag is raised.
                    auto w = c.getPainter()->dataMover.write();
                    w->value = current;
                }
                c.parameterValueChanged();
                c.getPainter()->needsRepaint.store (1);
                c.textDirty.store (1);
            }
            // Exchange reads and clears the flag in one step. Text is also rebuilt when something
            // other than a value change has set the flag.
            if (c.textDirty.exchange (0) != 0)
                c.updateValueText();
            c.updateAnimations (false);
        }
    }

    // Declaration order matters: JUCE is initialised first and shut down last, and the controls
    // are destroyed before the processor that owns the parameters they refer to.
    juce::ScopedJuceInitialiser_GUI gui;
    SilentAudioProcessor processor;
    std::shared_ptr<NullDSPHost> dspHost = std::make_shared<NullDSPHost>();
    std::vector<juce::QMXAudioParameter*> parameters;
    std::vector<std::unique_ptr<juce::QMXBlankControl>> controls;
};

void ControlTickIdle (benchmark::State& state)
{
    Editor editor;
    for (auto _ : state)
        editor.tick();
}
BENCHMARK (ControlTickIdle)->Unit (benchmark::kMicrosecond);

void ControlTickAllChanged (benchmark::State& state)
{
    Editor editor;
    float x = 0.0f;
    for (auto _ : state)
    {
        // Climbs in steps of 0.01 and returns to 0 once past 0.9, so each iteration sets a value
        // different from the last. The setValue calls are part of the measured time.
        x = x > 0.9f ? 0.0f : x + 0.01f;
        for (auto* p : editor.parameters)
            p->setValue (x);
        editor.tick();
    }
}
BENCHMARK (ControlTickAllChanged)->Unit (benchmark::kMicrosecond);

// state.range (0): 1 draws the lock frame as well
void ControlPaint (benchmark::State& state)
{
    Editor editor;
    auto& control = *editor.controls[2]; // Tube Amount, 258 x 56
    control.setLanguage ({ 0, 1, 1 });
    {
        auto w = control.getPainter()->dataMover.write();
        w->locked = static_cast<std::uint8_t> (state.range (0));
        w->lockable = 1;
        w->hovered = 1;
    }
    control.updateValueText();
    auto surface = kyr::canvas::QMXSurface::make (258, 56);
    auto& painter = *control.getPainter();
    // One paint before the loop keeps first-time work out of the measurement.
    painter.paint (surface->getCanvas());
    for (auto _ : state)
    {
        // Raises the repaint request again for each paint, as tick() does after a value change.
        painter.needsRepaint.store (1);
        painter.paint (surface->getCanvas());
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (ControlPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
