#pragma once
// A sketch control over a copy of a product record turned into a sketch element, with a host that
// records the events it receives, and a way to run the messages the control posts.

#include "controls/ControlFixture.h"
#include "gui/buttons/QMXSketchControl.h"

#include <memory>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own step of the message loop (modal loops are off in this build)
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sketchtest
{
struct RecordingHost : juce::Component, juce::QMXSketchHost
{
    juce::Component& getSketchHostComponent() override { return *this; }
    void sketchMouseDown (juce::QMXSketchControl&, const juce::MouseEvent& e) override { log ("down", e); }
    void sketchMouseDrag (juce::QMXSketchControl&, const juce::MouseEvent& e) override { log ("drag", e); }
    void sketchMouseUp (juce::QMXSketchControl&, const juce::MouseEvent& e) override { log ("up", e); }
    void sketchMouseEnter (juce::QMXSketchControl&, const juce::MouseEvent& e) override { log ("enter", e); }

    void log (const std::string& what, const juce::MouseEvent& e)
    {
        events.push_back (what);
        positions.push_back (e.position);
        targets.push_back (e.eventComponent);
    }

    std::vector<std::string> events;
    std::vector<juce::Point<float>> positions;
    std::vector<juce::Component*> targets;
};

inline QMXControlRecord sketchRecord (int index = 7)
{
    QMXControlRecord r = QMXControlRecords::at (static_cast<unsigned> (index));
    r.controlKind = QMXControlKind::sketch;
    return r;
}

inline void runPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace sketchtest
