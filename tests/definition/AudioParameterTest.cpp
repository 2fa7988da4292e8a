/*
 * Checks how a plug-in parameter stores, snaps, converts and reports its value, and how linked
 * parameters move each other. Most tests build a ParameterOwner, which creates and wires the full
 * parameter set and attaches a RecordingHost, then act on a parameter and compare its atomics with
 * the recorded messages. Changes leave a parameter by two separate paths: the editor polls for
 * them with pollValueChange, while the host gets listener calls. A follower is pinned to its
 * leader while the link switch is on, so tests that write to a follower directly must switch the
 * link off first or expect the write to be ignored.
 */
#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"

#include "tests/signals/AllocationCounter.h"

#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using juce::QMXAudioParameter;

namespace
{
// These are positions in parameterInfos, and the parameter ids are the same numbers as text.
// Reordering the table means changing them here too.
constexpr int drive = 1;
constexpr int filterFreqLow = 25;
constexpr int linkSwitch = 46;     // Tape Wow Speed Adjustment Link
constexpr int leaderSpeed = 47;    // Tape Speed Adjustment
constexpr int leaderEnabled = 48;  // Tape Speed Adjustment Enabled
constexpr int followerSpeed = 49;  // Tape Wow Speed Adjustment
constexpr int followerEnabled = 50;

// What a host sees of a processor: gestures and value messages, in order.
struct HostEvent
{
    enum Kind { begin, end, value } kind;
    int index;
    // Meaningful for value events only; gesture events store 0.
    float normalised;
};

// Keeps the messages in arrival order, so a test can check both how many there were and that a
// value lies between its gesture's begin and end.
class RecordingHost : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { events.push_back ({ HostEvent::value, index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ HostEvent::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ HostEvent::end, index, 0.0f }); }

    int count (HostEvent::Kind kind, int index) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.kind == kind && e.index == index) ? 1 : 0;
        return n;
    }

    std::vector<HostEvent> events;
};

// A processor that owns the product's 62 parameters, created and wired as the plug-in does.
class ParameterOwner : public SilentAudioProcessor
{
public:
    // The wiring needs every parameter to exist, so it follows the loop. The host is attached
    // last, which keeps anything sent during set-up out of the recorded events.
    ParameterOwner()
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            // The raw pointer is taken before release() hands ownership to the processor.
            parameters[static_cast<std::size_t> (i)] = p.get();
            addParameter (p.release());
        }
        wireParameterLinks (parameters);
        addListener (&host);
    }

    // The host member is destroyed before the AudioProcessor base, so it has to be unregistered
    // while it is still alive.
    ~ParameterOwner() override { removeListener (&host); }

    QMXAudioParameter& operator[] (int i) { return *parameters[static_cast<std::size_t> (i)]; }

    // Non-owning; the base class deletes the parameters.
    std::array<QMXAudioParameter*, kNumParameters> parameters {};
    RecordingHost host;
};

// A std::map iterates in ascending key order, so the result can be compared with a sorted list
// whatever the order of wiring.
std::vector<unsigned> keysOf (const std::map<unsigned, QMXMetaParameter*>& map)
{
    std::vector<unsigned> keys;
    for (const auto& [k, v] : map)
        keys.push_back (k);
    return keys;
}
} // namespace

TEST (AudioParameter, ConstructionFromId)
{
    // The table has 62 entries, so 61 is the highest valid id.
    const QMXAudioParameter last ("61", QMXVersionHint::added, "Last", parameterInfos[61].defaultValue);
    EXPECT_EQ (last.parameterIndex, 61u);
    EXPECT_EQ (last.getParameterID(), "61");
    EXPECT_EQ (last.getVersionHint(), QMXVersionHint::added);
    EXPECT_EQ (last.getName (100), "Last");

    // One past the end, negative and far outside: each must throw from the constructor, with
    // exactly the message text compared below.
    for (const char* bad : { "62", "-1", "1000" })
    {
        try
        {
            QMXAudioParameter p (bad, 0, "x", 0.0f);
            ADD_FAILURE() << "id " << bad << " was accepted";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "invalid array<T, N> subscript") << "id " << bad;
        }
    }

    // Text without a number is not rejected like an out-of-range one; it ends up at index 0.
    const QMXAudioParameter notANumber ("gain", 0, "x", 0.0f);
    EXPECT_EQ (notANumber.parameterIndex, 0u);
}

TEST (AudioParameter, RecordFacts)
{
    ParameterOwner owner;
    // Drive runs from -100 to 100 in steps of 1, which makes 201 values including both ends. The
    // many steps do not make it discrete.
    EXPECT_EQ (owner[drive].getNumSteps(), 201);
    EXPECT_FALSE (owner[drive].isDiscrete());
    EXPECT_TRUE (owner[0].isDiscrete());
    // 20 to 20000 counted in units of 1: 20000 - 20 + 1 = 19981.
    EXPECT_EQ (owner[filterFreqLow].getNumSteps(), 19981);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (owner[i].isAutomatable(), i != 31 && i != 41 && i != 43) << "index " << i;
}

TEST (AudioParameter, SetValueSnapsAndPollsOnce)
{
    ParameterOwner owner;
    auto& p = owner[drive];
    // -1 lies outside the normalised range, so an output that was never written would show up in
    // the comparisons.
    float current = -1.0f, previous = -1.0f;

    // 0.75 * 200 - 100 = 50. Polling here consumes this change, so the next poll reports the
    // second one alone.
    p.setValue (0.75f); // plain 50
    ASSERT_TRUE (p.pollValueChange (current, previous));

    p.setValue (0.5012f); // plain 0.24 snaps to 0
    EXPECT_EQ (p.plainValue.load(), 0.0f);
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);
    // The snapshot value is in plain units, while pollValueChange returns normalised ones: the
    // same earlier value reads 50 here and 0.75 below.
    EXPECT_EQ (p.previousForSnapshot.load(), 50.0f);

    ASSERT_TRUE (p.pollValueChange (current, previous));
    EXPECT_FLOAT_EQ (current, 0.5f);
    EXPECT_FLOAT_EQ (previous, 0.75f);
    EXPECT_FALSE (p.pollValueChange (current, previous));

    // setValue never tells the host itself
    EXPECT_TRUE (owner.host.events.empty());
}

TEST (AudioParameter, StoringTheSameValueFlagsTheEditorButKeepsThePreviousValue)
{
    ParameterOwner owner;
    auto& p = owner[drive];
    float current = -1.0f, previous = -1.0f;

    // Two changes without a poll between them merge into one report. Its previous value is the one
    // just before the last write, 0.25, and not the value the parameter started from.
    p.setValue (0.25f); // plain -50, from 0
    p.setValue (0.75f); // plain 50
    ASSERT_TRUE (p.pollValueChange (current, previous));
    EXPECT_FLOAT_EQ (previous, 0.25f);

    p.setValue (0.75f);
    // The two previous values part here. An equal write leaves the snapshot's at -50, but the poll
    // reports 0.75 for both current and previous, so the editor is told to refresh without seeing
    // a change.
    EXPECT_EQ (p.previousForSnapshot.load(), -50.0f);
    ASSERT_TRUE (p.pollValueChange (current, previous));
    EXPECT_FLOAT_EQ (current, 0.75f);
    EXPECT_FLOAT_EQ (previous, 0.75f);
}

TEST (AudioParameter, PinnedParameterKeepsItsValue)
{
    ParameterOwner owner;
    auto& p = owner[drive];
    // While available is false a write is dropped entirely: the value stays and no change is
    // flagged for the editor.
    p.available.store (false);
    p.setValue (1.0f);
    EXPECT_EQ (p.plainValue.load(), 0.0f);
    float current, previous;
    EXPECT_FALSE (p.pollValueChange (current, previous));

    p.available.store (true);
    p.setValue (1.0f);
    EXPECT_EQ (p.plainValue.load(), 100.0f);
}

TEST (AudioParameter, ConvertKinds)
{
    ParameterOwner owner;
    const auto& p = owner[filterFreqLow];
    // alternating inputs: a stale cache entry would answer the earlier input
    for (float x : { 1234.5f, 440.0f, 1234.5f, 1234.5f, 20.0f })
    {
        EXPECT_EQ (p.convert (x, QMXAudioParameter::snapped), snapParameterValue (filterFreqLow, x)) << x;
        EXPECT_EQ (p.convert (x, QMXAudioParameter::unchanged), x) << x;
        EXPECT_EQ (p.convert (x, QMXAudioParameter::normalised), normaliseParameterValue (filterFreqLow, x)) << x;
        // A kind outside the named ones is treated as normalised.
        EXPECT_EQ (p.convert (x, 7), normaliseParameterValue (filterFreqLow, x)) << x;
    }
    // The snapping grid is coarser than one unit at this height, although getNumSteps counts
    // single units.
    EXPECT_EQ (p.convert (1234.5f, QMXAudioParameter::snapped), 1230.0f);
}

TEST (AudioParameter, DefaultValueIsNormalisedAndLimited)
{
    ParameterOwner owner;
    auto& p = owner[filterFreqLow];
    // The scale is logarithmic: 2.9957323 is ln 20 and 0.14476483 is 1 / ln (20000 / 20). For the
    // default of 125 this gives about 1.8326 * 0.14476 = 0.2653.
    EXPECT_NEAR (p.getDefaultValue(), (std::log (125.0) - 2.9957323) * 0.14476483, 1e-6);

    struct Case
    {
        float plainDefault;
        float expected;
    };
    // The range end itself, values beyond either end, a negative one that has no logarithm, and
    // NaN, which must come out as 0 and not spread to the host.
    const Case cases[] = { { 20000.0f, 1.0f }, { 40000.0f, 1.0f }, { 10.0f, 0.0f }, { -5.0f, 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& c : cases)
    {
        // defaultValue is held in plain units and converted on each call, so a change takes effect
        // at once.
        p.defaultValue = c.plainDefault;
        EXPECT_NEAR (p.getDefaultValue(), c.expected, 1e-6) << c.plainDefault;
    }
}

TEST (AudioParameter, LinkWiringOfTheProduct)
{
    ParameterOwner owner;
    EXPECT_EQ (owner[linkSwitch].linkKind, QMXLinkKind::linkSwitch);
    EXPECT_EQ (owner[leaderSpeed].linkKind, QMXLinkKind::leader);
    EXPECT_EQ (owner[leaderEnabled].linkKind, QMXLinkKind::leader);

    // notifyMap lists whom a parameter moves and followMap whom it obeys, so each link must appear
    // in both. The switch notifies both followers, but each leader has just its own: 47 moves 49,
    // and 48 moves 50.
    EXPECT_EQ (keysOf (owner[linkSwitch].notifyMap), (std::vector<unsigned> { 49, 50 }));
    EXPECT_EQ (keysOf (owner[leaderSpeed].notifyMap), (std::vector<unsigned> { 49 }));
    EXPECT_EQ (keysOf (owner[leaderEnabled].notifyMap), (std::vector<unsigned> { 50 }));
    EXPECT_EQ (keysOf (owner[followerSpeed].followMap), (std::vector<unsigned> { 46, 47 }));
    EXPECT_EQ (keysOf (owner[followerEnabled].followMap), (std::vector<unsigned> { 46, 48 }));

    // Only parameters that move others are meta parameters; the followers are not.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (owner[i].isMetaParameter(), i == linkSwitch || i == leaderSpeed || i == leaderEnabled) << "index " << i;

    // the switch is on by default: both followers are pinned at their leaders' values
    EXPECT_FALSE (owner[followerSpeed].linkEnabled.load());
    // linkEnabled false on a follower means that it is pinned and refuses direct writes; the
    // leaders stay free.
    EXPECT_FALSE (owner[followerEnabled].linkEnabled.load());
    EXPECT_TRUE (owner[leaderSpeed].linkEnabled.load());
    EXPECT_EQ (owner[followerSpeed].plainValue.load(), owner[leaderSpeed].plainValue.load());
}

TEST (AudioParameter, FollowerTracksItsLeaderWhileTheSwitchIsOn)
{
    ParameterOwner owner;
    auto& follower = owner[followerSpeed];
    auto& leader = owner[leaderSpeed];
    const float before = follower.plainValue.load();

    follower.setValue (0.1f);
    EXPECT_EQ (follower.plainValue.load(), before);

    leader.setValue (0.75f);
    EXPECT_NE (leader.plainValue.load(), before);
    EXPECT_EQ (follower.plainValue.load(), leader.plainValue.load());
    // The host hears nothing about a follower that is dragged along, yet the editor's poll below
    // does see the change.
    EXPECT_EQ (owner.host.count (HostEvent::value, followerSpeed), 0);
    float current, previous;
    EXPECT_TRUE (follower.pollValueChange (current, previous));
    EXPECT_FLOAT_EQ (current, leader.getValue());

    // switching off tells the host the follower's value and frees it
    owner[linkSwitch].setValueNotifyingHost (0.0f);
    ASSERT_EQ (owner.host.count (HostEvent::value, followerSpeed), 1);
    const auto told = std::find_if (owner.host.events.begin(), owner.host.events.end(),
                                    [] (const HostEvent& e) { return e.index == followerSpeed; });
    // 0.75 is the leader's last value, which the follower had taken over without telling the host
    // until now.
    EXPECT_FLOAT_EQ (told->normalised, 0.75f);
    EXPECT_EQ (follower.plainValue.load(), leader.plainValue.load());
    EXPECT_TRUE (follower.linkEnabled.load());

    follower.setValue (0.2f);
    const float own = follower.plainValue.load();
    EXPECT_NE (own, leader.plainValue.load());
    leader.setValue (0.3f); // switch off: the leader no longer moves the follower
    EXPECT_EQ (follower.plainValue.load(), own);

    // the same value again changes nothing
    owner[linkSwitch].setValue (0.0f);
    EXPECT_TRUE (follower.linkEnabled.load());
    EXPECT_EQ (follower.plainValue.load(), own);

    // switching on copies the leader's current value and pins the follower again
    owner[linkSwitch].setValue (1.0f);
    EXPECT_EQ (follower.plainValue.load(), leader.plainValue.load());
    EXPECT_FALSE (follower.linkEnabled.load());
    follower.setValue (0.9f);
    EXPECT_EQ (follower.plainValue.load(), leader.plainValue.load());
    // Still the one message from switching off: neither switching on nor the refused write sent
    // another.
    EXPECT_EQ (owner.host.count (HostEvent::value, followerSpeed), 1);
}

TEST (AudioParameter, GestureSourcesShareOneHostGesture)
{
    ParameterOwner owner;
    auto& p = owner[drive];
    auto& events = owner.host.events;

    // Each source is tracked by itself. The host gets a begin when the first source starts and an
    // end when the last one stops, so overlapping mouse and keyboard gestures look like one.
    p.beginGesture (QMXAudioParameter::mouseGesture);
    p.beginGesture (QMXAudioParameter::keyboardGesture);
    p.endGesture (QMXAudioParameter::mouseGesture);
    EXPECT_TRUE (p.isGestureActive());
    EXPECT_EQ (owner.host.count (HostEvent::begin, drive), 1);
    EXPECT_EQ (owner.host.count (HostEvent::end, drive), 0);

    p.endGesture (QMXAudioParameter::keyboardGesture);
    EXPECT_FALSE (p.isGestureActive());
    EXPECT_EQ (owner.host.count (HostEvent::end, drive), 1);

    // Ending with no source active must send nothing, which leaves just the one begin and one end.
    p.endGesture (QMXAudioParameter::keyboardGesture);
    EXPECT_EQ (events.size(), 2u);

    // an unmatched end of one source leaves another source's gesture open
    p.beginGesture (QMXAudioParameter::mouseGesture);
    p.endGesture (QMXAudioParameter::keyboardGesture);
    EXPECT_TRUE (p.isGestureActive());
    p.beginGesture (QMXAudioParameter::keyboardGesture);
    p.endGesture (QMXAudioParameter::keyboardGesture);
    EXPECT_TRUE (p.isGestureActive());
    EXPECT_EQ (owner.host.count (HostEvent::end, drive), 1);
    p.endGesture (QMXAudioParameter::mouseGesture);
    EXPECT_EQ (owner.host.count (HostEvent::begin, drive), 2);
    EXPECT_EQ (owner.host.count (HostEvent::end, drive), 2);

    // a source never used before counts like the others
    p.beginGesture (7);
    EXPECT_TRUE (p.isGestureActive());
    p.endGesture (7);
    EXPECT_FALSE (p.isGestureActive());
    EXPECT_EQ (owner.host.count (HostEvent::end, drive), 3);
}

TEST (AudioParameter, NotAutomatableParametersSendNoGestures)
{
    ParameterOwner owner;
    for (int index : { 31, 41, 43 })
    {
        auto& p = owner[index];
        p.beginGesture (QMXAudioParameter::mouseGesture);
        // The gesture is still tracked inside the parameter; only the messages to the host are
        // held back.
        EXPECT_TRUE (p.isGestureActive());
        p.endGesture (QMXAudioParameter::mouseGesture);
        p.setValueFromLink (1.0f, true);
    }
    for (const auto& e : owner.host.events)
        EXPECT_EQ (e.kind, HostEvent::value) << "gesture message for parameter " << e.index;
}

TEST (AudioParameter, SetValueFromLinkWrapsTheChangeInAProgrammaticGesture)
{
    ParameterOwner owner;
    // The second argument asks for the surrounding gesture. Hosts that record automation expect a
    // value to arrive between its begin and end.
    owner[drive].setValueFromLink (0.75f, true);
    ASSERT_EQ (owner.host.events.size(), 3u);
    EXPECT_EQ (owner.host.events[0].kind, HostEvent::begin);
    EXPECT_EQ (owner.host.events[1].kind, HostEvent::value);
    EXPECT_FLOAT_EQ (owner.host.events[1].normalised, 0.75f);
    EXPECT_EQ (owner.host.events[2].kind, HostEvent::end);
    EXPECT_EQ (owner[drive].plainValue.load(), 50.0f);
    EXPECT_FALSE (owner[drive].isGestureActive());

    owner.host.events.clear();
    owner[drive].setValueFromLink (0.25f, false);
    EXPECT_EQ (owner.host.events.size(), 2u);
    // 0.25 * 200 - 100 = -50.
    EXPECT_EQ (owner[drive].plainValue.load(), -50.0f);

    // a pinned parameter: the host is told, without a gesture, and the value stays
    owner.host.events.clear();
    const float pinned = owner[followerSpeed].plainValue.load();
    owner[followerSpeed].setValueFromLink (0.9f, true);
    ASSERT_EQ (owner.host.events.size(), 1u);
    EXPECT_EQ (owner.host.events[0].kind, HostEvent::value);
    EXPECT_EQ (owner[followerSpeed].plainValue.load(), pinned);
}

TEST (AudioParameter, DspLinkReachesTheHostWhileItExists)
{
    // Stands in for the DSP side and records which follower was reported for which source.
    struct Host : QMXDSPHostLink
    {
        void parameterLinkChanged (QMXMetaParameter* f, QMXMetaParameter* s) override { calls.push_back ({ f, s }); }
        std::vector<std::pair<QMXMetaParameter*, QMXMetaParameter*>> calls;
    };

    ParameterOwner owner;
    auto& source = owner[2];
    auto& follower = owner[3];
    // Parameters 2 and 3 are linked by hand. The kind selects the DSP route, and both maps are
    // filled as the product's wiring does.
    source.linkKind = QMXLinkKind::dspLinked;
    source.notifyMap[3] = &follower;
    follower.followMap[2] = &source;

    auto host = std::make_shared<Host>();
    follower.dspHost = host;
    source.setValue (0.5f);
    // Asserted because the next lines index the first call.
    ASSERT_EQ (host->calls.size(), 1u);
    EXPECT_EQ (host->calls[0].first, static_cast<QMXMetaParameter*> (&follower));
    EXPECT_EQ (host->calls[0].second, static_cast<QMXMetaParameter*> (&source));

    // the follower's value is the DSP's business, not the link's
    EXPECT_EQ (follower.plainValue.load(), parameterInfos[3].defaultValue);

    host.reset();
    source.setValue (0.25f); // an expired host is skipped
}

TEST (AudioParameter, TextRoundTrip)
{
    ParameterOwner owner;
    for (int index : { drive, 11, filterFreqLow, leaderSpeed })
    {
        auto& p = owner[index];
        for (float v : { 0.0f, 0.3f, 1.0f })
        {
            // The text shows the snapped value, so the expected number takes the same path: to
            // plain units, onto the grid and back. Comparing with v itself would fail wherever v
            // falls between two steps.
            const float snappedNormalised = normaliseParameterValue (index, snapParameterValue (index, denormaliseParameterValue (index, v)));
            EXPECT_NEAR (p.getValueForText (p.getText (v, 0)), snappedNormalised, 1e-3) << index << " " << v << " " << p.getText (v, 0);
        }
        EXPECT_TRUE (p.isValueAvailable (parameterInfos[index].defaultValue));
        // Exclusion works on plain values, and it takes effect without any further call.
        p.excludedValues.insert (parameterInfos[index].defaultValue);
        EXPECT_FALSE (p.isValueAvailable (parameterInfos[index].defaultValue));
    }
}

TEST (AudioParameter, AudioThreadPathsAllocateNothing)
{
    ParameterOwner owner;
    // Reserved before counting starts, so that the recorder's own push_back does not show up as an
    // allocation.
    owner.host.events.reserve (16);
    const auto before = AllocationCounter::newCalls();
    // The repeated 0.8 also covers a write that changes nothing.
    for (float v : { 0.2f, 0.8f, 0.8f })
    {
        owner[drive].setValue (v);
        (void) owner[drive].getValue();
        (void) owner[filterFreqLow].convert (v * 1000.0f, QMXAudioParameter::snapped);
        owner[leaderSpeed].setValue (v);
        owner[linkSwitch].setValue (0.0f); // off: the host is told the follower's value
        // Switching on again pins the follower, so the next round's switch-off has something to
        // report.
        owner[linkSwitch].setValue (1.0f);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
    // One message for each of the three rounds, which shows that the host path really ran while
    // allocations were counted.
    EXPECT_EQ (owner.host.count (HostEvent::value, followerSpeed), 3);
}
