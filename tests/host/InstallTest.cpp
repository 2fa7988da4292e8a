// An installed copy finds its data beside itself: the factory preset file of its own prefix sets the
// starting values and defaults, wherever the prefix is.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <fstream>
#include <iterator>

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
// The installed data files below a prefix, in the order the plug-in's kyrInstalledDataFile reports them.
constexpr std::array<const char*, 3> dataFilesBelowPrefix { "share/Corvantis/.assets/.text2v.1",
                                                           "share/Corvantis/.assets/.textv.1",
                                                           "share/Corvantis/v3.14.0/6102_i18n.gz" };

// The shared library inside an installed copy: the bundle's binary, or the VST2 file itself.
juce::File libraryOf (PluginFormat format, const juce::File& plugin)
{
    return format == PluginFormat::vst3
               ? plugin.getChildFile ("Contents/x86_64-linux").getChildFile (plugin.getFileNameWithoutExtension() + ".so")
               : plugin;
}

// The paths the already loaded library reads its data files from (empty when it is not loaded).
std::vector<std::string> dataFilesReadBy (const juce::File& library)
{
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return {};
    std::vector<std::string> paths;
    using Query = const char* (*) (int);
    if (auto query = reinterpret_cast<Query> (dlsym (handle, "kyrInstalledDataFile")))
        for (int index = 0; const char* path = query (index); ++index)
            paths.emplace_back (path);
    dlclose (handle);
    return paths;
}

std::string contentsOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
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

// Fonts and the translation table come from the same prefix as the presets: each reported path is
// the file written there, not the configured folder's.
TEST_P (HostInstall, ACopyUnderAnyPrefixReadsItsFontsAndTranslationsBesideIt)
{
    const auto format = GetParam();
    juce::TemporaryFile folder;
    const auto prefix = folder.getFile();
    const auto plugin = installCopy (format, prefix);
    for (const char* below : dataFilesBelowPrefix)
    {
        const auto file = prefix.getChildFile (below);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (below));
    }

    auto instance = loadFile (plugin);
    ASSERT_NE (instance, nullptr);
    const auto paths = dataFilesReadBy (libraryOf (format, plugin));
    ASSERT_EQ (paths.size(), dataFilesBelowPrefix.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        EXPECT_EQ (paths[i], prefix.getChildFile (dataFilesBelowPrefix[i]).getFullPathName().toStdString());
        EXPECT_EQ (contentsOf (paths[i]), dataFilesBelowPrefix[i]);
    }
    instance.reset();
    prefix.deleteRecursively();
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
    // nor are fonts or translations looked for in the prefix
    const auto paths = dataFilesReadBy (libraryOf (GetParam(), plugin));
    ASSERT_EQ (paths.size(), dataFilesBelowPrefix.size());
    for (const auto& path : paths)
        EXPECT_FALSE (juce::File (path).isAChildOf (prefix)) << path;
    instance.reset();
    prefix.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostInstall, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
