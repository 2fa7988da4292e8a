// The host state: identical bytes across instances of one format, and the plug-in's own chunk
// carried from VST2 to VST3 and back.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
// A chunk with random values, a MIDI map and parameter locks, made by one instance of the format.
juce::MemoryBlock richChunk (PluginFormat format, std::uint32_t seed)
{
    auto plugin = load (format);
    if (plugin == nullptr)
        return {};
    std::mt19937 random (seed);
    setRandomValues (*plugin, random);
    auto xml = chunkXml (ownChunk (format, *plugin));
    if (xml == nullptr || xml->getChildByName ("PluginState") == nullptr)
        return {};
    auto* state = xml->getChildByName ("PluginState");
    state->setAttribute ("MidiMap", "[[[1,7],11],[[1,74],25],[[0,-1],1]]");
    juce::String locks = "{";
    for (int i = 0; i < ourParameterCount; ++i)
        locks << (i ? "," : "") << "\"" << i << "\":" << ((i % 3 == 0) ? "true" : "false");
    state->setAttribute ("ParameterLockStates", locks + "}");
    restoreChunk (format, *plugin, xmlChunk (*xml));
    return ownChunk (format, *plugin);
}
} // namespace

class HostState : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostState, RestoresIntoANewInstanceWithIdenticalBytes)
{
    const auto format = GetParam();
    const auto chunk = richChunk (format, 7);
    ASSERT_GT (chunk.getSize(), 8u);
    auto xml = chunkXml (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MYPLUGINSETTINGS");
    EXPECT_TRUE (xml->getChildByName ("PluginState")->getStringAttribute ("MidiMap").contains ("74"));

    auto second = load (format);
    ASSERT_NE (second, nullptr);
    const auto freshChunk = ownChunk (format, *second);
    EXPECT_NE (freshChunk, chunk);
    restoreChunk (format, *second, chunk);
    EXPECT_EQ (ownChunk (format, *second), chunk);
    // and the whole host state, header included, once more through a third instance
    auto third = load (format);
    ASSERT_NE (third, nullptr);
    const auto state = hostState (*second);
    third->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (hostState (*third), state);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostState, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST (HostStateAcrossFormats, Vst2StateRestoresInVst3AndBack)
{
    for (const auto& [from, to] : { std::pair { PluginFormat::vst2, PluginFormat::vst3 },
                                   std::pair { PluginFormat::vst3, PluginFormat::vst2 } })
    {
        SCOPED_TRACE (std::string (formatName (from)) + " -> " + formatName (to));
        const auto chunk = richChunk (from, 11);
        ASSERT_GT (chunk.getSize(), 8u);
        auto target = load (to);
        ASSERT_NE (target, nullptr);
        restoreChunk (to, *target, chunk);
        EXPECT_EQ (ownChunk (to, *target), chunk);
        // the host sees the restored values too
        auto xml = chunkXml (chunk);
        for (int i = 0; i < ourParameterCount; ++i)
            EXPECT_NEAR (target->getParameters()[i]->getValue(), xml->getDoubleAttribute ("_" + juce::String (i)), 1e-6) << i;
    }
}
