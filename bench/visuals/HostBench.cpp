/*
 * Times two operations of a sketch host: a frame's state handoff when nothing has changed, and a
 * mouse drag that yields two parameter edits. Rig owns everything needed: it lays out 21 elements,
 * and the factory it gives the host builds a BenchSketch with one DragChild per element. Its
 * constructor then applies the state and renders once, so first-time work stays out of the loops.
 * The drag benchmark needs a press before its drags and a release after them.
 */
#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterTable.h"
#include "tests/menus/MouseEvents.h"
#include "tests/support/SilentAudioProcessor.h"
#include "visuals/host/QMXSketchPublic.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace
{
// A child that edits two parameters on every drag and is otherwise idle.
struct DragChild : KYRSketch
{
    explicit DragChild (const QMXGuiElementInfo& e) : KYRSketch (e, false, true)
    {
        defineSkiaDrawLayer (0, [] (QMXCanvas* c) { c->clear (0xff202028); });
    }
    bool mouseEvent (int kind, const juce::MouseEvent&, std::vector<ParameterEdit>& edits) override
    {
        if (kind == 5)
        {
            // The value climbs in steps of 0.01 and restarts at 0.1 once it has passed 0.9, so
            // each drag reports a changed value and both edits stay between 0 and 1.
            value = value > 0.9f ? 0.1f : value + 0.01f;
            edits.push_back ({ 25, value });
            edits.push_back ({ 28, 1.0f - value });
        }
        return true;
    }
    float value = 0.1f;
};

struct BenchSketch : QMXSketchAbstract
{
    BenchSketch (const QMXSketchVisualParams& v, const std::deque<QMXGuiElementInfo>& elements) : QMXSketchAbstract (v)
    {
        mOffscreen = true;
        for (const auto& e : elements)
            addChildSketch (std::make_shared<DragChild> (e));
    }
};

struct Processor : SilentAudioProcessor
{
    Processor()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            // The string id is the table index, and parameters are added in table order. The
            // processor takes ownership of the raw pointer.
            addParameter (new juce::QMXAudioParameter (juce::String (i), info.versionHint, info.name, info.defaultValue));
        }
    }
};

// 21 children laid out on the basic page.
struct Rig
{
    Rig()
    {
        for (int i = 0; i < 21; ++i)
        {
            QMXGuiElementInfo e;
            e.id = i;
            // Seven columns and three rows at a pitch of 55: element 8 is in column 1, row 1, at
            // (65, 65). Element 0 covers 10 to 60 on both axes, so the drag at (20, 20) hits it.
            e.bounds = { static_cast<float> (10 + (i % 7) * 55), static_cast<float> (10 + (i / 7) * 55), 50, 50 };
            elements.push_back (e);
        }
        host.setAudioParams (params(), messaging);
        host.applyPendingState (nullptr);
        host.renderSketch();
    }
    static QMSketchAudioParams params()
    {
        QMSketchAudioParams p;
        p.dspBlockSize = p.hostBlockSize = 256;
        p.dspSampleRate = p.hostSampleRate = 48000.0;
        p.inputChannels = p.outputChannels = 2;
        return p;
    }

    // Members are built in this order and destroyed in reverse, so JUCE is up before the processor
    // and host exist and goes down after them. The elements must also outlive the host, whose
    // factory reads them through this.
    juce::ScopedJuceInitialiser_GUI gui;
    std::deque<QMXGuiElementInfo> elements;
    std::shared_ptr<MeterMessaging> messaging = std::make_shared<MeterMessaging> (4, 4);
    Processor processor;
    QMXSketchPublic host { processor, false, [this] (const QMXSketchVisualParams& v, const QMSketchAudioParams&, MeterMessaging*) {
                              return std::make_unique<BenchSketch> (v, elements);
                          } };
};

void HostFrameIdle (benchmark::State& state)
{
    Rig rig;
    const auto params = Rig::params();
    for (auto _ : state)
    {
        // The same parameters and messaging are submitted again, so the loop times the unchanged
        // case.
        rig.host.setAudioParams (params, rig.messaging);
        rig.host.applyPendingState (nullptr);
    }
}
BENCHMARK (HostFrameIdle)->Unit (benchmark::kMicrosecond);

void HostMouseDrag (benchmark::State& state)
{
    Rig rig;
    const auto event = kyr::menus::test::mouseEvent (rig.host, { 20, 20 });
    rig.host.handleMouseEvent (2, event);
    for (auto _ : state)
        benchmark::DoNotOptimize (rig.host.handleMouseEvent (5, event));
    rig.host.handleMouseEvent (3, event);
}
BENCHMARK (HostMouseDrag)->Unit (benchmark::kMicrosecond);
} // namespace
