// What a host reads before it creates an instance: the entry points each binary exports and the
// identity it reports.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace hosttest;

namespace
{
// A VST3 plug-in on Linux is a bundle directory, which dlopen cannot open; the shared library
// inside it is what exports the entry points.
juce::File vst3Library()
{
    return builtPlugin (PluginFormat::vst3).getChildFile ("Contents/x86_64-linux/Kyr Quenfel 3 R7.so");
}

// False means either that the symbol is missing or that the library did not load, so an expected
// absence tells something only beside an expected presence in the same library.
bool exports (const juce::File& library, const char* symbol)
{
    // Local binding keeps the two formats' symbols out of each other's lookups.
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    const bool found = dlsym (handle, symbol) != nullptr;
    dlclose (handle);
    return found;
}

// Asks JUCE's own host scanner, so the fields are those a JUCE host would list.
juce::PluginDescription describe (PluginFormat format)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    if (format == PluginFormat::vst3)
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
    else
        pluginFormat = std::make_unique<juce::VSTPluginFormat>();
    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, builtPlugin (format).getFullPathName());
    // The array owns its descriptions and deletes them on return, hence the copy. A file with no
    // types gives a blank description, which fails the name check instead of reading past the end.
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}
} // namespace

TEST (HostIdentity, BinariesAreNamedAndExportTheirEntryPoints)
{
    EXPECT_EQ (builtPlugin (PluginFormat::vst3).getFileName(), "Kyr Quenfel 3 R7.vst3");
    EXPECT_TRUE (builtPlugin (PluginFormat::vst3).isDirectory());
    EXPECT_EQ (builtPlugin (PluginFormat::vst2).getFileName(), "Kyr Quenfel 3 R7.so");
    for (const char* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_TRUE (exports (vst3Library(), symbol)) << symbol;
    // Neither binary may carry the other format's entry point.
    EXPECT_FALSE (exports (vst3Library(), "VSTPluginMain"));
    EXPECT_TRUE (exports (builtPlugin (PluginFormat::vst2), "VSTPluginMain"));
    EXPECT_FALSE (exports (builtPlugin (PluginFormat::vst2), "GetPluginFactory"));
}

TEST (HostIdentity, BothFormatsReportTheProductsIdentity)
{
    for (auto format : bothFormats)
    {
        SCOPED_TRACE (formatName (format));
        const auto description = describe (format);
        EXPECT_EQ (description.name, "Kyr Quenfel 3 R7");
        EXPECT_EQ (description.manufacturerName, "Corvantis");
        EXPECT_EQ (description.version, format == PluginFormat::vst3 ? "3.14.0" : "3.14.0.0");
        EXPECT_FALSE (description.isInstrument);
        EXPECT_EQ (description.numInputChannels, 2);
        EXPECT_EQ (description.numOutputChannels, 2);
        if (format == PluginFormat::vst3)
        {
            EXPECT_EQ (description.category, "Fx|Modulation");
        }
        else
        {
            // Hosts find a saved project's VST2 plug-in by this id, so a changed one would orphan
            // existing projects.
            EXPECT_EQ (description.uniqueId, 0x514e5237); // 'QNR7'
            EXPECT_EQ (description.category, "Effect");
        }
        // A description has no MIDI fields, so these two answers need a live instance.
        auto plugin = load (format);
        ASSERT_NE (plugin, nullptr);
        EXPECT_TRUE (plugin->acceptsMidi());
        EXPECT_FALSE (plugin->producesMidi());
    }
}
