// The host's view of the parameters: ours first, in index order, with their names and texts; after
// them only what the format wrapper adds.

#include "HostTestSupport.h"

#include "definition/QMXParameterIdentity.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
// VST2 hosts read at most this many characters of a parameter name.
constexpr int vst2NameLength = 32;
const float probeValues[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f };

} // namespace

class HostParameters : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostParameters, OursComeFirstInIndexOrderWithTheirNamesThenOnlyTheWrappers)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), ourParameterCount);
    for (const auto& row : QMXParameterIdentity::rows)
    {
        auto expected = juce::String (row.name);
        if (GetParam() == PluginFormat::vst2)
            expected = expected.substring (0, vst2NameLength);
        EXPECT_EQ (parameters[row.index]->getName (256), expected) << "index " << row.index;
    }
    // VST3 adds its bypass and the MIDI-controller parameters (16 channels x 130), VST2 nothing
    int bypass = 0, controllers = 0;
    for (int i = ourParameterCount; i < parameters.size(); ++i)
    {
        ASSERT_EQ (GetParam(), PluginFormat::vst3) << "VST2 has parameter " << i << ": " << parameters[i]->getName (64);
        const auto name = parameters[i]->getName (64);
        bypass += name == "Bypass" ? 1 : 0;
        controllers += name.startsWith ("MIDI CC ") ? 1 : 0;
        EXPECT_TRUE (name == "Bypass" || name.startsWith ("MIDI CC ")) << i << ": " << name;
    }
    if (GetParam() == PluginFormat::vst3)
    {
        EXPECT_EQ (bypass, 1);
        EXPECT_EQ (controllers, 16 * 130);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST (HostParameterTexts, KnownTextsBothWays)
{
    auto plugin = load (PluginFormat::vst3);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = plugin->getParameters();
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0.0f, "Off" },       { 0, 1.0f, "On" },        { 11, 0.0f, "-24.0 dB" }, { 11, 0.5f, "0.0 dB" },
        { 11, 1.0f, "24.0 dB" },  { 25, 0.0f, "20 Hz" },    { 25, 1.0f, "20.0 kHz" }, { 44, 1.0f, "On" },
        { 47, 0.0f, "0.10 x" },   { 47, 0.5f, "1.00 x" },   { 47, 1.0f, "10.00 x" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (parameters[c.index]->getText (c.value, 64), juce::String (c.text)) << "index " << c.index;
        // a parameter's own texts read back as their values, words ("On") as well as numbers
        EXPECT_NEAR (parameters[c.index]->getValueForText (c.text), c.value, 1e-4) << "index " << c.index << " " << c.text;
    }
}

// Every continuous parameter's text at a spread of values reads back to a value with the same text
// (the texts of choices, "On" or "6L6 Lo", are names: the definition reads only a leading number).
TEST (HostParameterTexts, EveryTextReadsBackToItself)
{
    auto plugin = load (PluginFormat::vst3);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = plugin->getParameters();
    int checked = 0;
    for (const auto& row : QMXParameterIdentity::rows)
        for (float v : probeValues)
        {
            const int i = row.index;
            const auto text = parameters[i]->getText (v, 64);
            ASSERT_TRUE (text.isNotEmpty()) << i;
            if (row.automationKind != QMXParameterIdentity::cont)
                continue;
            ++checked;
            const float back = parameters[i]->getValueForText (text);
            EXPECT_GE (back, 0.0f) << i << " " << text;
            EXPECT_LE (back, 1.0f) << i << " " << text;
            EXPECT_EQ (parameters[i]->getText (back, 64), text) << "index " << i << " value " << v;
        }
    EXPECT_GT (checked, 30 * static_cast<int> (std::size (probeValues)));
}

// VST2 shows only the current value's text: it must be the text VST3 gives for the same value.
TEST (HostParameterTexts, Vst2ShowsTheSameTextsAsVst3)
{
    auto vst3 = load (PluginFormat::vst3);
    auto vst2 = load (PluginFormat::vst2);
    ASSERT_TRUE (vst3 != nullptr && vst2 != nullptr);
    const auto p3 = vst3->getParameters();
    const auto p2 = vst2->getParameters();
    for (int i = 0; i < ourParameterCount; ++i)
        for (float v : probeValues)
        {
            p2[i]->setValue (v);
            EXPECT_EQ (p2[i]->getCurrentValueAsText(), p3[i]->getText (p2[i]->getValue(), 64)) << "index " << i << " value " << v;
        }
}
