// Processing as a host drives it: automation and mapped controllers at odd block sizes, latency at
// every rate, rates outside the supported ones, bus layouts, lifecycle calls in any order, many instances,
// no allocation per block.

#include "HostTestSupport.h"

#include "tests/signals/AllocationCounter.h"
#include "tests/support/TestTime.h"
#include "tools/pluginhost/KyrAudioSummary.h"
#include "tools/pluginhost/KyrTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hosttest;

namespace
{
constexpr int masterOnOff = 0;
constexpr int hqMode = 44;

void setPlain01 (juce::AudioPluginInstance& plugin, int index, float value)
{
    plugin.getParameters()[index]->setValue (value);
    plugin.getParameters()[index]->sendValueChangedMessageToListeners (value);
}

// A chunk of the instance with a MIDI map: controller 7 drives Output Gain (11).
void mapController7 (PluginFormat format, juce::AudioPluginInstance& plugin)
{
    auto xml = chunkXml (ownChunk (format, plugin));
    ASSERT_NE (xml, nullptr);
    xml->getChildByName ("PluginState")->setAttribute ("MidiMap", "[[[1,7],11]]");
    restoreChunk (format, plugin, xmlChunk (*xml));
}
} // namespace

class HostProcess : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostProcess, RandomAutomationAndMappedControllersAtRandomBlockSizesStayFinite)
{
    const auto format = GetParam();
    constexpr int prepared = 512;
    auto plugin = load (format, 48000.0, prepared);
    ASSERT_NE (plugin, nullptr);
    mapController7 (format, *plugin);
    plugin->prepareToPlay (48000.0, prepared);
    std::mt19937 random (3);
    const auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, 3 * prepared, 48000.0);
    juce::AudioBuffer<float> block (2, 3 * prepared);
    juce::MidiBuffer midi;
    // Blocks up to the prepared size: neither format lets a host pass longer ones (VST3 hosts promise
    // maxSamplesPerBlock, and JUCE's VST3 wrapper copies into scratch buffers of that size; JUCE's VST2
    // host sizes its own at prepare). The processor's splitting of longer blocks is tested directly.
    const int sizes[] = { 1, 3, 17, 127, 511, 512 };
    const int sizeCount = static_cast<int> (std::size (sizes));
    for (int round = 0; round < 120; ++round)
    {
        const int n = sizes[random() % static_cast<unsigned> (sizeCount)];
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, pink, c, 0, n);
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, static_cast<int> (random() % 128)), 0);
        if (round % 7 == 0)
            setRandomValues (*plugin, random);
        if (round % 11 == 0)
            setPlain01 (*plugin, hqMode, (round / 11) % 2 ? 1.0f : 0.0f);
        if (round % 13 == 0)
            setPlain01 (*plugin, masterOnOff, (round / 13) % 2 ? 0.0f : 1.0f);
        // the host's own bypass (VST3's bypass parameter; VST2 has none)
        if (auto* bypass = plugin->getBypassParameter(); bypass != nullptr && round % 17 == 0)
            bypass->setValue ((round / 17) % 2 ? 1.0f : 0.0f);
        plugin->processBlock (block, midi);
        ASSERT_TRUE (allFinite (block)) << "round " << round << " block " << n;
    }
    plugin->releaseResources();
}

// With Master off an impulse comes out delayed by exactly the latency the host is told.
TEST_P (HostProcess, ImpulseDelayedByTheReportedLatencyAtEveryRate)
{
    const auto format = GetParam();
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (float hq : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + " HQ " + std::to_string (hq));
            auto plugin = load (format, rate, 512);
            ASSERT_NE (plugin, nullptr);
            setPlain01 (*plugin, masterOnOff, 0.0f);
            setPlain01 (*plugin, hqMode, hq);
            plugin->releaseResources();
            plugin->prepareToPlay (rate, 512);
            // A graph swap finishes on the work thread and the new latency reaches the host through the
            // message thread: quiet blocks and messages until the impulse comes out where the host is
            // told it does (later on a loaded machine), or the deadline passes and the checks below fail.
            juce::AudioBuffer<float> quiet (2, static_cast<int> (rate * 0.3));
            quiet.clear();
            const auto impulse = kyr::host::makeTestSignal (kyr::host::TestSignal::impulse, 2, 4096, rate);
            int latency = 0;
            juce::AudioBuffer<float> out;
            testsupport::waitFor ([&] {
                processAll (*plugin, quiet, 512);
                pump (20);
                latency = plugin->getLatencySamples();
                out = processAll (*plugin, impulse, 512);
                return kyr::host::firstSampleAbove (out, 0, 0.25f) == latency && kyr::host::firstSampleAbove (out, 1, 0.25f) == latency;
            }, 10000, 0);
            EXPECT_EQ (kyr::host::firstSampleAbove (out, 0, 0.25f), latency);
            EXPECT_EQ (kyr::host::firstSampleAbove (out, 1, 0.25f), latency);
            EXPECT_NEAR (out.getSample (0, std::max (latency, 0)), 0.5f, 1e-3);
            if (hq > 0.0f)
            {
                EXPECT_GT (latency, 0);
            }
        }
}

// Every rate from 8 to 768 kHz processes; an instance a host opens at any other neither takes the host
// down (an exception out of a VST3 call ended it) nor hands the input back unprocessed: it is silent.
TEST_P (HostProcess, RatesOutsideEightTo768kHzGiveSilenceAndTheLowestOnesProcess)
{
    const auto format = GetParam();
    for (double rate : { 1000.0, 0.0, -48000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        auto plugin = load (format, rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        const auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, 2048, 48000.0);
        const auto out = processAll (*plugin, pink, 512);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
        pump (20);
        EXPECT_EQ (plugin->getLatencySamples(), 0);
    }
    for (double rate : { 8000.0, 9000.0 })
    {
        for (float hq : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + " HQ " + std::to_string (hq));
            auto plugin = load (format, rate, 512);
            ASSERT_NE (plugin, nullptr);
            setPlain01 (*plugin, hqMode, hq);
            plugin->prepareToPlay (rate, 512);
            const auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, static_cast<int> (rate * 0.2), rate);
            const auto out = processAll (*plugin, pink, 512);
            EXPECT_TRUE (allFinite (out));
            EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.05f);
            pump (20);
            if (hq > 0.0f)
            {
                EXPECT_GT (plugin->getLatencySamples(), 4) << "the HQ graph, converters and all";
            }
        }
    }
}

TEST_P (HostProcess, AcceptsMonoAndStereoLayoutsAndRefusesOthers)
{
    const auto format = GetParam();
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        auto plugin = load (format);
        ASSERT_NE (plugin, nullptr);
        const bool accepted = kyr::host::setMainLayout (*plugin, c.in, c.out);
        // JUCE's VST2 host takes any layout of counts it can offer without asking the plug-in, so
        // refusals are seen through VST3 only
        if (format == PluginFormat::vst3)
        {
            EXPECT_EQ (accepted, c.accepted);
        }
        else if (! c.accepted)
            continue;
        if (! accepted)
            continue;
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), c.in.size());
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), c.out.size());
        plugin->prepareToPlay (48000.0, 256);
        auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, c.in.size(), 4800, 48000.0);
        const auto out = processAll (*plugin, pink, 256);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (kyr::host::summariseAudio (out).peakDb, -40.0);
    }
}

TEST_P (HostProcess, LifecycleCallsInAnyOrder)
{
    const auto format = GetParam();
    auto plugin = load (format);
    ASSERT_NE (plugin, nullptr);
    auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, 2048, 48000.0);
    // before any prepare (JUCE's VST2 host has no buffers before prepare, so only VST3 can do it)
    if (format == PluginFormat::vst3)
    {
        EXPECT_TRUE (allFinite (processAll (*plugin, pink, 256)));
    }
    plugin->reset();
    plugin->prepareToPlay (48000.0, 256);
    EXPECT_TRUE (allFinite (processAll (*plugin, pink, 256)));
    plugin->suspendProcessing (true);
    plugin->suspendProcessing (false);
    plugin->reset();
    plugin->releaseResources();
    plugin->releaseResources();
    plugin->prepareToPlay (96000.0, 1024);
    plugin->prepareToPlay (44100.0, 64);
    EXPECT_TRUE (allFinite (processAll (*plugin, pink, 64)));
    plugin->releaseResources();
}

TEST_P (HostProcess, SixteenInstancesFreedInShuffledOrder)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, 1024, 48000.0);
    for (int i = 0; i < 16; ++i)
    {
        plugins.push_back (load (GetParam(), 48000.0, 256));
        ASSERT_NE (plugins.back(), nullptr);
        plugins.back()->prepareToPlay (48000.0, 256);
        EXPECT_TRUE (allFinite (processAll (*plugins.back(), pink, 256)));
    }
    std::mt19937 random (5);
    std::shuffle (plugins.begin(), plugins.end(), random);
    while (! plugins.empty())
    {
        processAll (*plugins.front(), pink, 256);
        plugins.erase (plugins.begin());
    }
}

// Counted on the calling (audio) thread: the plug-in's operator new resolves to this program's.
TEST_P (HostProcess, NoAllocationInProcessBlockAfterWarmUp)
{
    const auto format = GetParam();
    auto plugin = load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    mapController7 (format, *plugin);
    plugin->prepareToPlay (48000.0, 512);
    auto pink = kyr::host::makeTestSignal (kyr::host::TestSignal::pink, 2, 512, 48000.0);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::mt19937 random (9);
    midi.ensureSize (1024);
    const auto run = [&] (int blocks, bool automate) {
        for (int b = 0; b < blocks; ++b)
        {
            block.makeCopyOf (pink, true);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, b % 128), b % 512);
            if (automate)
                plugin->getParameters()[11]->setValue (static_cast<float> (random() % 1000) / 1000.0f);
            plugin->processBlock (block, midi);
        }
    };
    run (200, true); // warm-up: the DSP host is built, queues settle
    const auto before = AllocationCounter::threadNewCalls();
    constexpr int counted = 200;
    run (counted, false);
    // JUCE 7.0.5's VST3 wrapper copies a channel mapping (a std::vector) in every process call
    // (ClientBufferMapperData::setUpInputChannels): one allocation per block that is not ours
    const int wrappers = format == PluginFormat::vst3 ? counted : 0;
    EXPECT_LE (AllocationCounter::threadNewCalls() - before, wrappers);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostProcess, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
