/*
 * Gives control tests a working set of parameters and a record of what the host would see.
 * ParameterOwner builds the parameters from the table, gives them one shared DSP host and
 * registers its RecordingHost as listener, so value changes and gestures end up in host.events in
 * the order they happened. The event helpers build objects a test can pass straight to a control's
 * handlers, and FakeClock reports a time that moves only when its field is changed. DragControl
 * supplies the press and drag handling on top of the base control.
 */
#pragma once
// Shared pieces of the control tests: the product's 62 parameters on a silent processor, a host that
// records gestures and values, synthetic mouse and key events, and a settable clock.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/controls/QMXControl.h"

#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace controltest
{
struct HostEvent
{
    enum Kind { begin, end, value } kind;
    int index;
};

class RecordingHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { events.push_back ({ HostEvent::value, i }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.push_back ({ HostEvent::begin, i }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.push_back ({ HostEvent::end, i }); }

    int count (HostEvent::Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    // Nothing here empties the list, so count() covers everything since construction unless a test
    // clears it.
    std::vector<HostEvent> events;
};

// a DSP host that only has to exist: controls count a parameter without one as unavailable
struct NullDSPHost : QMXDSPHostLink
{
    void parameterLinkChanged (QMXMetaParameter*, QMXMetaParameter*) override {}
};

class ParameterOwner : public SilentAudioProcessor
{
public:
    ParameterOwner()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            p->dspHost = dspHost;
            parameters[static_cast<std::size_t> (i)] = p.get();
            // The processor takes ownership here, which is why the raw pointer is stored first:
            // after release() p is null. Adding in table order also makes the index reported to
            // listeners equal to i.
            addParameter (p.release());
        }
        // Runs after the loop because it is given the whole array, which must be filled by then.
        wireParameterLinks (parameters);
        // Registered last, so nothing that happens during construction is recorded.
        addListener (&host);
    }

    // host is destroyed before the base class, which would otherwise still hold a pointer to it.
    ~ParameterOwner() override { removeListener (&host); }

    juce::QMXAudioParameter& operator[] (int i) { return *parameters[static_cast<std::size_t> (i)]; }

    // Takes a value in the parameter's own unit and converts it to the normalised one. Since it
    // notifies the host, each call can also add a value event to host.events.
    void setPlain (int i, float plain)
    {
        (*this)[i].setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (i), plain));
    }
    float plain (int i) { return (*this)[i].plainValue.load(); }

    std::shared_ptr<NullDSPHost> dspHost = std::make_shared<NullDSPHost>();
    std::array<juce::QMXAudioParameter*, kNumParameters> parameters {};
    RecordingHost host;
};

struct FakeClock
{
    juce::QMXControl::Clock function()
    {
        // The function refers to this object, so the clock must stay in place for as long as a
        // control may call it.
        return [this] { return now; };
    }
    double now = 1000.0;
};

// The same time serves as event time and press time, and fractions of a millisecond are cut off.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks = 1,
                                    double timeMs = 0.0, bool dragged = false, juce::Point<float> downPosition = {})
{
    const juce::Time t (static_cast<juce::int64> (timeMs));
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t,
                             downPosition, t, clicks, dragged);
}

inline juce::ModifierKeys leftButton (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

inline QMXKeyEvent keyEvent (int keyCode, int modifiers = 0, juce::juce_wchar character = 0, bool repeat = false)
{
    QMXKeyEvent e;
    e.key = juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), character);
    e.isRepeat = repeat ? 1 : 0;
    return e;
}

// A control that drags like the derived controls do: re-anchor, then value from the anchor.
class DragControl : public juce::QMXControl
{
public:
    using juce::QMXControl::QMXControl;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (handleMouseDown (e) || handleResetClick (e))
            return;
        anchorValue = getNormalisedValueForDrag();
        anchorValid = 1;
        // Cut to whole pixels: a press at 10.7 anchors at 10, so the first drag offset already
        // contains the 0.7.
        anchorX = static_cast<int> (e.position.x);
        anchorY = static_cast<int> (e.position.y);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        value.store (getParameter().getValue()); // what the editor publishes every tick
        if (updateDragAnchor (e, e.position))
            return;
        const juce::Point<float> anchor (static_cast<float> (anchorX), static_cast<float> (anchorY));
        // The offset is measured from the anchor, not from the previous event, so rounding does
        // not add up over a long drag.
        valueFromDrag (anchorValue.get(), e.position - anchor, granularityFor (QMXControlMath::modifierBits (e.mods)));
    }

    float getNormalisedValueForDrag() { return getParameter().getValue(); }
};
} // namespace controltest
