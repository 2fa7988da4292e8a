// An installed copy finds its data beside itself: the factory preset file of its own prefix sets the
// starting values and defaults, wherever the prefix is.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
constexpr int outputGain = 11; // -24..24 dB, linear

juce::String factoryFileWithOutputGain (float decibels)
{
    return juce::String (R"({"QNR7": {"sections": [{"section": "Factory", "presets": [
        {"name": "Default", "uuid": "4a9a6235-3db8-4a67-aabe-8ef020f6e385", "values": {"11": )")
           + juce::String (decibels, 1) + "}}]}]}}";
}
} // namespace

class HostInstall : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostInstall, ACopyUnderAnyPrefixReadsTheFactoryPresetsBesideIt)
{
    const auto format = GetParam();
    for (float decibels : { 6.0f, -12.0f })
    {
        juce::TemporaryFile folder;
        const auto prefix = folder.getFile();
        const auto plugin = installCopy (format, prefix);
        const auto factory = factoryPresetFileBelow (prefix);
        ASSERT_TRUE (factory.getParentDirectory().createDirectory());
        ASSERT_TRUE (factory.replaceWithText (factoryFileWithOutputGain (decibels)));

        auto instance = loadFile (plugin);
        ASSERT_NE (instance, nullptr);
        const float expected = (decibels + 24.0f) / 48.0f;
        auto* parameter = instance->getParameters()[outputGain];
        EXPECT_NEAR (parameter->getValue(), expected, 1e-5) << decibels;
        if (format == PluginFormat::vst3) // VST2 has no parameter defaults to report
        {
            EXPECT_NEAR (parameter->getDefaultValue(), expected, 1e-5) << decibels;
        }
        instance.reset();
        prefix.deleteRecursively();
    }
}

// Without data beside it, the copy falls back to the configured folder: the definition default when
// nothing is installed there.
TEST_P (HostInstall, ACopyWithoutDataBesideItStartsFromTheDefinitionDefaults)
{
    juce::TemporaryFile folder;
    const auto prefix = folder.getFile();
    const auto plugin = installCopy (GetParam(), prefix);
    auto instance = loadFile (plugin);
    ASSERT_NE (instance, nullptr);
    // the generated factory file, when installed, holds the same definition defaults
    EXPECT_NEAR (instance->getParameters()[outputGain]->getValue(), 0.5f, 1e-6);
    instance.reset();
    prefix.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostInstall, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
