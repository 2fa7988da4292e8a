// A host that saves and restores the plug-in's state on a thread of its own (as hosts do from workers)
// while the message thread edits the plug-in state the way the editor does: parameter locks, the
// advanced-pane flag, MIDI mappings. Every saved chunk is whole, and what the editor listens to (the
// MIDI-map-changed signal, the preset selection that follows a restore) arrives on the message thread.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestTime.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Type = QMXMidiMessageType;

// Counts the emissions of a signal, and those that came from a thread other than the message thread.
struct ThreadCounter : QMXSignals::Trackable
{
    void hit()
    {
        ++count;
        if (std::this_thread::get_id() != messageThread)
            ++offMessageThread;
    }
    void named (const juce::String&, bool) { hit(); }

    std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<int> count { 0 };
    std::atomic<int> offMessageThread { 0 };
};

// What is wrong with the plug-in state inside a saved chunk; empty when it is whole.
std::string problemWith (const juce::MemoryBlock& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    if (xml == nullptr || ! xml->hasTagName ("MYPLUGINSETTINGS"))
        return "no chunk";
    const auto* state = xml->getChildByName ("PluginState");
    if (state == nullptr)
        return "no plug-in state";
    const auto pane = state->getStringAttribute ("AdvancedPaneIsOpen");
    if (pane != "0" && pane != "1")
        return "pane flag '" + pane.toStdString() + "'";
    const auto locks = nlohmann::json::parse (state->getStringAttribute ("ParameterLockStates").toStdString(), nullptr, false);
    if (! locks.is_object() || locks.size() != 62)
        return "locks " + state->getStringAttribute ("ParameterLockStates").toStdString();
    if (state->hasAttribute ("MidiMap") && ! nlohmann::json::parse (state->getStringAttribute ("MidiMap").toStdString(), nullptr, false).is_array())
        return "map " + state->getStringAttribute ("MidiMap").toStdString();
    return {};
}

struct PluginStateThreads : ::testing::Test
{
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

TEST_F (PluginStateThreads, HostSavesAndRestoresWhileTheMessageThreadEditsLocksPaneAndMappings)
{
    auto p = proctest::makeProcessor();
    ThreadCounter mapSignals, nameSignals;
    p->midiMapChanged.connect (&mapSignals, &ThreadCounter::hit);
    p->getPresetController()->onPresetNameChanged.connect (&nameSignals, &ThreadCounter::named);

    // Two chunks to restore, with maps and flags of their own.
    const auto chunkWith = [&] (int controller, bool paneOpen) {
        QMXMidiMap map;
        map.set (Type::controller, controller, 11);
        p->getPluginState().setMidiMap (map);
        p->getPluginState().setAdvancedPaneIsOpen (paneOpen);
        return proctest::stateOf (*p);
    };
    const std::vector<juce::MemoryBlock> chunks { chunkWith (1, true), chunkWith (2, false) };
    mapSignals.count = 0;

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::mutex problemsLock;
    std::vector<std::string> problems;
    std::thread host ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            if (const auto problem = problemWith (saved); ! problem.empty())
            {
                const std::lock_guard<std::mutex> lock (problemsLock);
                problems.push_back (problem);
            }
            proctest::restore (*p, i % 3 == 2 ? saved : chunks[static_cast<std::size_t> (i % 2)]);
            rounds.fetch_add (1);
        }
    });

    auto& state = p->getPluginState();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::milliseconds (60000));
    for (int i = 0; (i < 400 || rounds.load() < 200) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        auto locks = state.getParameterLockStates();
        locks[static_cast<std::size_t> (i % 62)] = ! locks[static_cast<std::size_t> (i % 62)];
        state.setParameterLockStates (locks);
        state.setAdvancedPaneIsOpen (i % 2 == 0);
        auto map = state.getMidiMap();
        map.set (Type::controller, 20 + i % 50, i % 62);
        state.setMidiMap (map);
        EXPECT_TRUE (state.getState().hasTagName ("PluginState"));
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    stop.store (true);
    host.join();
    EXPECT_GE (rounds.load(), 200);

    // The follow-ups of the last restores run on the message thread.
    mapSignals.count = 0;
    proctest::restore (*p, chunks[0]);
    testsupport::pumpMessagesUntil ([&] { return mapSignals.count.load() > 0; }, testsupport::scaledMs (5000));

    EXPECT_TRUE (problems.empty()) << problems.size() << " broken chunks, the first: " << problems.front();
    EXPECT_EQ (mapSignals.offMessageThread.load(), 0);
    EXPECT_EQ (nameSignals.offMessageThread.load(), 0);
    EXPECT_GT (nameSignals.count.load(), 0) << "each restore selects the restored preset again";
    EXPECT_EQ (mapSignals.count.load(), 1);
    const auto restored = juce::AudioProcessor::getXmlFromBinary (chunks[0].getData(), static_cast<int> (chunks[0].getSize()));
    ASSERT_NE (restored, nullptr);
    const auto now = state.getState();
    EXPECT_TRUE (now.isEquivalentTo (restored->getChildByName ("PluginState"), false));
    EXPECT_EQ (state.getMidiMap().find (Type::controller, 1), 11);
}

// A restore on a host thread hands the editor the map changed signal and the preset selection on the
// message thread, after the values are in place.
TEST_F (PluginStateThreads, ARestoreOffTheMessageThreadTellsTheEditorOnTheMessageThread)
{
    auto p = proctest::makeProcessor();
    ThreadCounter mapSignals, nameSignals;
    p->midiMapChanged.connect (&mapSignals, &ThreadCounter::hit);
    p->getPresetController()->onPresetNameChanged.connect (&nameSignals, &ThreadCounter::named);
    QMXMidiMap map;
    map.set (Type::note, 60, 16);
    p->getPluginState().setMidiMap (map);
    const auto chunk = proctest::stateOf (*p);

    std::thread host ([&] { proctest::restore (*p, chunk); });
    host.join();
    EXPECT_EQ (mapSignals.count.load(), 0) << "nothing reaches the editor on the host's thread";
    testsupport::pumpMessagesUntil ([&] { return mapSignals.count.load() > 0 && nameSignals.count.load() > 0; },
                                    testsupport::scaledMs (5000));
    EXPECT_EQ (mapSignals.count.load(), 1);
    EXPECT_EQ (nameSignals.count.load(), 1);
    EXPECT_EQ (mapSignals.offMessageThread.load() + nameSignals.offMessageThread.load(), 0);
}
} // namespace
