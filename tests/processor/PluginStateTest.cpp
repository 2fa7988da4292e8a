/*
 * Covers the state a plug-in saves besides its parameter values: the last preset, the pane flag,
 * MIDI mappings and parameter locks. These live as attributes of one XML element, which the
 * setters write, getState hands out and restoreFromXml replaces as a whole. Mappings and locks are
 * JSON text inside their attributes, so the typed getters have to parse text that may come from a
 * damaged session. Unusable text must yield an empty map or unlocked parameters, never an
 * exception.
 */
#include "processor/QMXPluginState.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable failure messages: the entries as the stored JSON names them.
void PrintTo (const QMXMidiMap& map, std::ostream* os)
{
    *os << "{";
    map.forEach ([os] (const QMXMidiMap::Entry& e) { *os << " [" << static_cast<int> (e.type) << "," << e.number << "]->" << e.parameter; });
    *os << " }";
}

namespace
{
using MT = QMXMidiMessageType;

// Derives from Trackable so that its method can be connected to a signal.
struct Listener : QMXSignals::Trackable
{
    void onRestored() { ++count; }
    int count = 0;
};

// Keeps the element's own order, so comparing two results also catches attributes that changed
// places.
std::vector<std::string> attributeNames (const juce::XmlElement& e)
{
    std::vector<std::string> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i).toStdString());
    return names;
}

// The map read back from a state whose "MidiMap" attribute holds text.
QMXMidiMap mapFromText (const juce::String& text)
{
    juce::XmlElement stored ("PluginState");
    stored.setAttribute ("MidiMap", text);
    QMXPluginState state;
    // Takes the route a saved session takes, so the text reaches the parser unaltered by any
    // setter.
    state.restoreFromXml (stored);
    return state.getMidiMap();
}
} // namespace

TEST (PluginState, NewStateHasItsAttributesInCreationOrder)
{
    QMXPluginState state;
    // A copy, so the setters called further down do not change what is checked here.
    const auto fresh = state.getState();
    EXPECT_EQ (fresh.getTagName(), "PluginState");
    // There is no "MidiMap" here: the attribute first appears when a map is set.
    EXPECT_EQ (attributeNames (fresh), (std::vector<std::string> { "LastPresetRecorded", "AdvancedPaneIsOpen", "InstantiationVersion",
                                                                  "ParameterLockStates" }));
    EXPECT_EQ (fresh.getStringAttribute ("LastPresetRecorded"), "");
    EXPECT_EQ (fresh.getStringAttribute ("AdvancedPaneIsOpen"), "0");
    EXPECT_EQ (fresh.getStringAttribute ("InstantiationVersion"), "3.14.0");
    const auto locks = fresh.getStringAttribute ("ParameterLockStates");
    // The keys are text and sort as text, so "10" and "11" come between "1" and "2", and "9" ends
    // the list.
    EXPECT_TRUE (locks.startsWith (R"({"0":false,"1":false,"10":false,"11":false,)")) << locks;
    EXPECT_TRUE (locks.endsWith (R"("8":false,"9":false})")) << locks;

    state.setAdvancedPaneIsOpen (true);
    state.setLastPresetRecorded ("4a9a6235-3db8-4a67-aabe-8ef020f6e385");
    QMXMidiMap map;
    map.set (MT::controller, 1, 2);
    state.setMidiMap (map);
    const auto e = state.getState();
    // Rewriting an attribute keeps its place, while the new "MidiMap" goes to the end.
    EXPECT_EQ (attributeNames (e), (std::vector<std::string> { "LastPresetRecorded", "AdvancedPaneIsOpen", "InstantiationVersion",
                                                              "ParameterLockStates", "MidiMap" }));
    EXPECT_EQ (e.getStringAttribute ("AdvancedPaneIsOpen"), "1");
    EXPECT_EQ (e.getStringAttribute ("LastPresetRecorded"), "4a9a6235-3db8-4a67-aabe-8ef020f6e385");

    // Written out and read back through a fresh state: same order, same values.
    const auto xml = e.toString();
    QMXPluginState copy;
    copy.restoreFromXml (*juce::parseXML (xml));
    EXPECT_EQ (attributeNames (copy.getState()), attributeNames (e));
    // The false asks for the attributes to be in the same order too.
    EXPECT_TRUE (copy.getState().isEquivalentTo (&e, false));
}

TEST (PluginState, MidiMapRoundTripsInMapOrder)
{
    QMXPluginState state;
    EXPECT_TRUE (state.getMidiMap().empty());

    QMXMidiMap map;
    // Set before the controller on purpose: the text below lists the controller first, because
    // entries are ordered by type number (0 pitch bend, 1 controller, 2 note).
    map.set (MT::note, 60, 16);
    map.set (MT::controller, 7, 13);
    state.setMidiMap (map);
    EXPECT_EQ (state.getState().getStringAttribute ("MidiMap"), "[[[1,7],13],[[2,60],16]]");
    EXPECT_EQ (mapFromText ("[[[1,7],13],[[2,60],16]]"), map);

    // Pitch bend has no number of its own, so -1 fills the place.
    map.set (MT::pitchBend, -1, 61);
    state.setMidiMap (map);
    EXPECT_EQ (state.getState().getStringAttribute ("MidiMap"), "[[[0,-1],61],[[1,7],13],[[2,60],16]]");
    state.setMidiMap (QMXMidiMap {});
    // An emptied map is written as an empty array; the attribute is not removed.
    EXPECT_EQ (state.getState().getStringAttribute ("MidiMap"), "[]");
}

TEST (PluginState, HostileMidiMapTextNeverThrows)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<QMXMidiMap::Entry> expected;
    };
    // The brackets balance, so the depth alone is under test: a parser that recursed once per
    // level could run out of stack here.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    // Two kinds of bad entry behave differently. One with the right shape but a value out of range
    // is skipped and reading goes on, so [[1,7],99] is dropped and the note after it kept. One
    // with the wrong shape or number type ends reading, and only what came before it survives.
    const std::vector<Case> cases {
        { "trailing non-entry ends reading", R"([[[1,7],13],"x",[[2,60],16]])", { { MT::controller, 7, 13 } } },
        { "invalid text", "[[[1,7],13", {} },
        { "not an array", R"({"a":1})", {} },
        { "index 99 skipped", "[[[1,7],99],[[2,60],16]]", { { MT::note, 60, 16 } } },
        { "negative index skipped", "[[[1,7],-1],[[1,8],0]]", { { MT::controller, 8, 0 } } },
        { "type 9 skipped", "[[[9,7],13],[[1,8],14]]", { { MT::controller, 8, 14 } } },
        { "type none skipped", "[[[3,0],13]]", {} },
        { "controller 128 skipped", "[[[1,128],13]]", {} },
        { "pitch bend needs -1", "[[[0,5],13],[[0,-1],12]]", { { MT::pitchBend, -1, 12 } } },
        { "huge numbers end reading", "[[[1,7],13],[[1,18446744073709551615],1]]", { { MT::controller, 7, 13 } } },
        { "float ends reading", "[[[1,7.5],13]]", {} },
        { "later entry replaces earlier", "[[[1,7],13],[[1,7],20]]", { { MT::controller, 7, 20 } } },
        { "deep nesting", deep, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QMXMidiMap expected;
        // Built with the same set call, so a repeated key would replace the earlier entry here as
        // well.
        for (const auto& e : c.expected)
            expected.set (e.type, e.number, e.parameter);
        QMXMidiMap got;
        // The assignment sits inside the check, so after an exception the map stays empty and the
        // comparison still runs.
        EXPECT_NO_THROW (got = mapFromText (c.text));
        EXPECT_EQ (got, expected);
    }
}

TEST (PluginState, LockStatesRoundTripAndBadTextReadsUnlocked)
{
    QMXPluginState state;
    QMXPluginState::LockStates locks {};
    // The first and last of the 62 parameters, and 10, whose place differs between text order and
    // numeric order.
    locks[0] = locks[10] = locks[61] = true;
    state.setParameterLockStates (locks);
    EXPECT_EQ (state.getParameterLockStates(), locks);

    state.clearParameterLockStates();
    EXPECT_EQ (state.getParameterLockStates(), QMXPluginState::LockStates {});

    struct Case
    {
        const char* text;
        std::vector<int> locked;
    };
    // Only a JSON true locks a parameter: the number 1 and the string "true" do not. Index 61 is
    // the last one, so 62 is ignored.
    const Case cases[] {
        { "not json", {} },
        { "[true,true]", {} },
        { R"({"3":true,"4":1,"5":"true","61":true,"62":true})", { 3, 61 } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::XmlElement stored ("PluginState");
        stored.setAttribute ("ParameterLockStates", c.text);
        // One state serves all rows; a restore replaces the whole element, so locks from an
        // earlier row cannot carry over.
        state.restoreFromXml (stored);
        QMXPluginState::LockStates expected {};
        for (int i : c.locked)
            expected[static_cast<size_t> (i)] = true;
        QMXPluginState::LockStates got {};
        EXPECT_NO_THROW (got = state.getParameterLockStates());
        EXPECT_EQ (got, expected);
    }
}

TEST (PluginState, RestoreReplacesTheElementEmitsOnceAndRefreshesTheMap)
{
    QMXPluginState state;
    Listener listener;
    state.restored.connect (&listener, &Listener::onRestored);

    QMXMidiMap before;
    before.set (MT::controller, 1, 1);
    state.setMidiMap (before);
    // Reading the map before the restore matters: had the state kept this result, the check after
    // the restore would see the old mapping.
    EXPECT_EQ (state.getMidiMap(), before);

    juce::XmlElement chunk ("PluginState");
    chunk.setAttribute ("MidiMap", "[[[2,60],16]]");
    chunk.setAttribute ("InstantiationVersion", "3.6.4");
    // The parent element takes ownership of the new child and deletes it.
    chunk.addChildElement (new juce::XmlElement ("Extra"));
    state.restoreFromXml (chunk);

    // Setting the map above did not count; only the restore emits the signal.
    EXPECT_EQ (listener.count, 1);
    // The attributes a new state starts with are gone unless the chunk brought them: a restore
    // replaces and does not merge.
    EXPECT_EQ (attributeNames (state.getState()), (std::vector<std::string> { "MidiMap", "InstantiationVersion" }));
    EXPECT_EQ (state.getState().getNumChildElements(), 1);
    QMXMidiMap after;
    after.set (MT::note, 60, 16);
    EXPECT_EQ (state.getMidiMap(), after);

    // Restoring from its own element keeps the content and still announces it.
    state.restoreFromXml (state.getState());
    EXPECT_EQ (listener.count, 2);
    EXPECT_EQ (state.getMidiMap(), after);
    // Still one child, so the second restore did not append another "Extra" to the first.
    EXPECT_EQ (state.getState().getNumChildElements(), 1);
}
