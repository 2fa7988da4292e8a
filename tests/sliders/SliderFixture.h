#pragma once
// Shared pieces of the tests of the slider family: the editor's tick as a test drives it (publish the
// parameter's value, run the animations to their end) and records adjusted from the product's.

#include "ControlFixture.h"

#include "gui/controls/QMXControlPainter.h"

#include <gtest/gtest.h>

namespace slidertest
{
using namespace controltest;

// what the editor does on its tick: the value word, and parameterValueChanged when the value changed
inline void publish (juce::QMXControl& control)
{
    const float v = control.getParameter().getValue();
    const bool changed = control.value.exchange (v) != v;
    {
        auto w = control.getPainter()->dataMover.write();
        w->value = v;
    }
    if (changed)
        control.parameterValueChanged();
    control.getPainter()->needsRepaint.store (1);
    control.textDirty.store (1);
}

// editor ticks with painted frames between them until no animator runs
inline void settle (juce::QMXControl& control)
{
    for (int frame = 0; frame < 400; ++frame)
    {
        control.updateAnimations (true);
        bool running = false;
        for (auto& a : control.getPainter()->animators)
        {
            a.advanceFrame();
            running = running || a.running.load() != 0;
        }
        if (! running)
            break;
    }
    control.updateAnimations (true);
}

inline void publishAndSettle (juce::QMXControl& control)
{
    publish (control);
    settle (control);
}

inline QMXControlRecord recordOf (int index)
{
    return QMXControlRecords::at (static_cast<unsigned> (index));
}

inline int valueEvents (const RecordingHost& host, int index)
{
    int n = 0;
    for (const auto& e : host.events)
        n += (e.kind == HostEvent::value && e.index == index) ? 1 : 0;
    return n;
}

// counts what a control's menu signal says: opened (true) and the last menu closed (false)
struct MenuSignals : QMXSignals::Trackable
{
    void onMenu (bool open) { ++(open ? opened : closed); }
    int opened = 0;
    int closed = 0;
};

inline int gestureEvents (const RecordingHost& host, HostEvent::Kind kind, int index)
{
    int n = 0;
    for (const auto& e : host.events)
        n += (e.kind == kind && e.index == index) ? 1 : 0;
    return n;
}
} // namespace slidertest
