/*
 * Runs a QMXSketchPublic component step by step and records what it does to everything around it.
 * HostTest places the component in a parent and gives it a factory that builds a TestSketch with
 * one TestChild per entry in elements. A test drives it with frame(), mouse() and pumpMessages(),
 * and sets the time through nowMs. Results are then read from the counters in the children, the
 * parent and the processor's CountingHost. Member order in HostTest matters, because the component
 * depends on the objects declared before it.
 */
#pragma once
// Test rig of the sketch host: a processor owning the 62 parameters whose listener counts the host's
// gesture begins, ends and value changes, small offscreen test sketches built by a factory, a fake
// clock and synthesised mouse events.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "tests/menus/MouseEvents.h"
#include "tests/support/SilentAudioProcessor.h"
#include "visuals/host/QMXSketchPublic.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); the tests pump it by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sketchhost::test
{
// Counts what the host tells the plug-in host, per parameter index.
class CountingHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++changes[index];
        lastValue[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++begins[index];
        // Gestures begun or ended away from the message thread are tallied instead of failing
        // here, so a test can check the total at the end. Value changes are not checked for their
        // thread.
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++ends[index];
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }

    // Meant for this object's own maps, as in counts.count (counts.begins, 3), since the lock
    // protects no others. Using find avoids inserting an entry for an index that was never
    // reported. The caller must not already hold the mutex, which is not recursive.
    int count (const std::map<int, int>& m, int index)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = m.find (index);
        return it == m.end() ? 0 : it->second;
    }

    // Guards the maps and offMessageThread, as the callbacks can arrive on different threads.
    std::mutex mutex;
    std::map<int, int> changes, begins, ends;
    std::map<int, float> lastValue;
    int offMessageThread = 0;
};

class ParameterProcessor : public SilentAudioProcessor
{
public:
    ParameterProcessor()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            // The raw pointer is kept before release() hands ownership to the processor, so the
            // array stays valid for as long as the processor lives.
            parameters[static_cast<std::size_t> (i)] = p.get();
            addParameter (p.release());
        }
        // Comes after the loop, so that every entry of the array is filled in.
        wireParameterLinks (parameters);
        // Registered last, so nothing reported during construction is counted.
        addListener (&host);
    }
    // The listener is a member and is destroyed before the base class that holds a pointer to it,
    // so it has to be taken off first.
    ~ParameterProcessor() override { removeListener (&host); }

    std::array<juce::QMXAudioParameter*, kNumParameters> parameters {};
    CountingHost host;
};

// A child that records what reaches it and edits the parameters it is told to on drags.
struct TestChild : KYRSketch
{
    explicit TestChild (const QMXGuiElementInfo& e) : KYRSketch (e, false, true)
    {
        // The layer reads throwOnDraw and duringDraw each time it is drawn, so a test can change
        // them between frames. The throw comes first: with both set, duringDraw does not run.
        defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) {
            if (throwOnDraw)
                throw std::runtime_error ("draw failed");
            if (duringDraw)
                duringDraw();
            canvas->clear (0xff336699);
        });
    }

    bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<ParameterEdit>& out) override
    {
        events.push_back (kind);
        positions.push_back (e.position);
        ++eventCount;
        // Kind 5 is a drag. The edits stay in the list, so each further drag sends them again
        // until the test clears them.
        if (kind == 5)
            for (const auto& edit : edits)
                out.push_back (edit);
        // The same answer is returned for every kind of event, not just for a press.
        return acceptDown;
    }
    void paintLayers (QMXCanvas* target, bool force) override
    {
        // Counted before the base class draws, so a paint that throws still counts as a render.
        ++renders;
        forcedRenders += force ? 1 : 0;
        KYRSketch::paintLayers (target, force);
    }
    void visibilityChanged() override { ++visibilityChanges; }
    // a display's per-frame update reads what its mouse handler wrote (hover, drag state)
    void update (float) override { eventsSeen = eventCount; }
    void reset() override
    {
        ++resets;
        // Stamps from a shared counter give the order of calls: metering stamped 1 and reset
        // stamped 2 means metering changed first. A stamp of 0 means the call has not happened.
        resetStamp = ++*clock;
    }
    void meteringChanged() override { meteringStamp = ++*clock; }
    void darkModeChanged() override { ++darkModeChanges; }
    bool handleKeyDown (const juce::KeyPress&) override
    {
        ++keys;
        if (onKey)
            onKey();
        return true;
    }
    FocusBounds getFocusBounds() override { return { mId, 0xffff0000u, 2.0f, 3.0f, 20.0f, 10.0f, 4.0f }; }

    std::vector<int> events;
    std::vector<juce::Point<float>> positions;
    std::vector<ParameterEdit> edits;
    bool acceptDown = true;
    bool throwOnDraw = false;
    std::function<void()> duringDraw;
    // what a key does besides being counted (a control's arrow keys change its parameter)
    std::function<void()> onKey;
    int renders = 0, forcedRenders = 0, visibilityChanges = 0, resets = 0, keys = 0, darkModeChanges = 0;
    int resetStamp = 0, meteringStamp = 0;
    int eventCount = 0, eventsSeen = 0;
    // A counter of its own lets a child be used alone. TestSketch replaces it with one shared by
    // all its children, so their stamps can be compared.
    std::shared_ptr<int> clock = std::make_shared<int> (0);
};

// An offscreen sketch over the fixture's elements, one TestChild per element.
struct TestSketch : QMXSketchAbstract
{
    TestSketch (const QMXSketchVisualParams& v, Clock clock, const std::deque<QMXGuiElementInfo>& elements)
        : QMXSketchAbstract (v, std::move (clock))
    {
        mOffscreen = true;
        for (const auto& e : elements)
        {
            auto child = std::make_shared<TestChild> (e);
            // Set before the child is added, so any stamp taken from then on comes from the shared
            // counter.
            child->clock = stamps;
            addChildSketch (child);
        }
    }
    // Returns the first child with this id. Ids may repeat, and HostTest has two elements with id
    // 6, so the second of those cannot be reached this way. The cast holds because the constructor
    // adds nothing but TestChild objects.
    TestChild& child (int id)
    {
        for (auto& c : mChildren)
            if (c->mId == id)
                return static_cast<TestChild&> (*c);
        throw std::out_of_range ("no child");
    }
    std::shared_ptr<int> stamps = std::make_shared<int> (0);
};

inline QMXGuiElementInfo element (int id, QMXRect4 bounds, int panelGroup = 0, bool advanced = false)
{
    QMXGuiElementInfo e;
    e.id = id;
    e.bounds = bounds;
    e.panelGroup = panelGroup;
    e.inAdvancedPane = advanced;
    return e;
}

// The DSP and host values are set equal, so facts (512) changes both block sizes together.
inline QMSketchAudioParams facts (int blockSize = 256, double rate = 48000.0)
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = blockSize;
    p.dspSampleRate = p.hostSampleRate = rate;
    p.inputChannels = p.outputChannels = 2;
    p.inputLayoutCode = p.outputLayoutCode = 1;
    return p;
}

// A parent that records the events the host passes on.
struct RecordingParent : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { events.push_back (2); }
    void mouseDrag (const juce::MouseEvent&) override { events.push_back (5); }
    void mouseMove (const juce::MouseEvent&) override { events.push_back (4); }
    void mouseUp (const juce::MouseEvent&) override { events.push_back (3); }
    std::vector<int> events;
};

class HostTest : public ::testing::Test
{
protected:
    HostTest()
    {
        // A: left, B: right of it, S: in the sidebar, two children of element 6 and one of 7
        elements.push_back (element (1, { 10, 10, 100, 100 }));
        elements.push_back (element (2, { 120, 10, 100, 100 }));
        elements.push_back (element (5, { 410, 10, 50, 50 }));
        elements.push_back (element (6, { 10, 200, 40, 40 }));
        elements.push_back (element (6, { 60, 200, 40, 40 }));
        elements.push_back (element (7, { 110, 200, 40, 40 }));
        parent.addAndMakeVisible (host);
        parent.setBounds (0, 0, 826, 428);
        host.setBounds (0, 0, 826, 428);
    }
    ~HostTest() override { parent.removeChildComponent (&host); }

    QMXSketchPublic::Factory factory()
    {
        return [this] (const QMXSketchVisualParams& v, const QMSketchAudioParams& p, MeterMessaging* messaging) -> std::unique_ptr<QMXSketchAbstract> {
            // Counted and stored before the possible throw, so a failed build shows in built as
            // well, while lastBlockSize and current keep their earlier values.
            ++built;
            lastVisual = v;
            if (throwingFactory)
                throw std::bad_alloc();
            if (messaging != nullptr)
                messaging->subscribeDataArray (0, [] (const MeterData&) {}, 4);
            // The clock reads nowMs at each call, so a test moves time for a sketch that already
            // exists. The elements are also read at build time, so changes to them show in the
            // next sketch built.
            auto sketch = std::make_unique<TestSketch> (v, [this] { return nowMs.load(); }, elements);
            lastBlockSize = p.dspBlockSize;
            // Not owned: the host owns the sketch, and this pointer dangles once the host has let
            // go of it.
            current = sketch.get();
            return sketch;
        };
    }

    // Needs a sketch to exist already, as the pointer is not checked, and the cast relies on
    // factory() having built it.
    TestSketch& sketch() { return static_cast<TestSketch&> (*host.mSketch); }

    // One render callback's share of the host, in the editor's order.
    void frame (const QMSketchAudioParams& p)
    {
        host.setAudioParams (p, messaging);
        host.dispatchMeterData();
        host.applyPendingState (nullptr);
        host.renderSketch();
    }
    void frame() { frame (audio); }

    void mouse (int kind, float x, float y)
    {
        // The position is in the host's own coordinates, the same space as the element bounds.
        const auto e = kyr::menus::test::mouseEvent (host, { x, y });
        switch (kind)
        {
            case 0: host.mouseEnter (e); break;
            case 1: host.mouseExit (e); break;
            case 2: host.mouseDown (e); break;
            case 3: host.mouseUp (e); break;
            case 4: host.mouseMove (e); break;
            // Takes 5, the drag, and also any number not listed above.
            default: host.mouseDrag (e); break;
        }
    }

    static void pumpMessages()
    {
        // Passing true makes the call return when no message is waiting, which ends the loop
        // instead of blocking. Messages posted by the handlers are processed too, so one that
        // keeps posting itself would never let this finish.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Declared first so that JUCE is started before the components and the processor exist and is
    // shut down after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    // A deque keeps references to its elements valid when more are added at either end.
    std::deque<QMXGuiElementInfo> elements;
    std::atomic<double> nowMs { 0.0 };
    int built = 0;
    int lastBlockSize = 0;
    bool throwingFactory = false;
    QMXSketchVisualParams lastVisual;
    TestSketch* current = nullptr;
    QMSketchAudioParams audio = facts();
    std::shared_ptr<MeterMessaging> messaging = std::make_shared<MeterMessaging> (4, 4);
    ParameterProcessor processor;
    RecordingParent parent;
    // Declared after the processor, the parent and all that the factory reads, so these exist when
    // it is constructed and outlive it on destruction.
    QMXSketchPublic host { processor, false, factory() };
    CountingHost& counts = processor.host;
};
} // namespace sketchhost::test
