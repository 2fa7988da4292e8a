// The regression corpus of tests/corpus through the built binaries, as a host hands it over: the
// plug-in chunks in both formats, the VST3 component states (the layers JUCE's VST3 wrapper reads
// before the plug-in sees its chunk), and the VST2-compatible forms of the VST3 state, which stay
// restorable.

#include "HostTestSupport.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hosttest;

namespace
{
juce::Array<juce::File> corpusFiles (const char* folder, const char* pattern)
{
    auto files = juce::File (KYR_TEST_CORPUS).getChildFile (folder).findChildFiles (juce::File::findFiles, false, pattern);
    files.sort();
    return files;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

void setState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// Hands each file, made a host state by asHostState, to an instance with random values: the
// plug-in's chunk must come out unchanged, and within the deadline.
void expectEachChangesNothing (PluginFormat format, const juce::Array<juce::File>& files, std::uint32_t seed,
                               const std::function<juce::MemoryBlock (const juce::MemoryBlock&)>& asHostState)
{
    auto plugin = load (format);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (seed);
    setRandomValues (*plugin, random);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto before = ownChunk (format, *plugin);
        {
            testsupport::HangGuard guard ("restoring " + file.getFileName().toStdString(), 20000);
            setState (*plugin, asHostState (bytesOf (file)));
        }
        EXPECT_EQ (ownChunk (format, *plugin), before);
    }
}
} // namespace

class HostHostileState : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostHostileState, CorpusChunksAreRefusedAndChangeNothing)
{
    const auto format = GetParam();
    const auto files = corpusFiles ("chunks", "*.chunk");
    ASSERT_GE (files.size(), 5);
    expectEachChangesNothing (format, files, 5, [format] (const juce::MemoryBlock& chunk) { return wrapChunk (format, chunk); });
}

INSTANTIATE_TEST_SUITE_P (Formats, HostHostileState, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

// Damaged VST2-compatible headers used to crash JUCE's VST3 wrapper: each length is now checked first.
TEST (HostHostileVst3State, CorpusComponentStatesAreRefusedAndChangeNothing)
{
    const auto files = corpusFiles ("vst3", "*.vst3state");
    ASSERT_GE (files.size(), 6);
    expectEachChangesNothing (PluginFormat::vst3, files, 6, vst3HostState);
}

// The checks keep every form JUCE's wrapper reads: its own state, a bare VST2 bank, a .vstpreset file
// holding its state, and the plain chunk.
TEST (HostHostileVst3State, EveryVst2CompatibleFormStillRestores)
{
    auto source = load (PluginFormat::vst3);
    ASSERT_NE (source, nullptr);
    std::mt19937 random (8);
    setRandomValues (*source, random);
    const auto chunk = ownChunk (PluginFormat::vst3, *source);
    const auto component = componentStateOf (hostState (*source));
    ASSERT_GT (component.getSize(), 176u);

    const auto bank = juce::MemoryBlock (static_cast<const char*> (component.getData()) + 16, component.getSize() - 16);

    const std::pair<const char*, juce::MemoryBlock> forms[] {
        { "the wrapper's own state", component },
        { "a bare bank", bank },
        { "a .vstpreset file", vstPresetFile (component) },
        { "the plain chunk", chunk },
    };
    for (const auto& [what, state] : forms)
    {
        auto target = load (PluginFormat::vst3);
        ASSERT_NE (target, nullptr);
        setState (*target, vst3HostState (state));
        EXPECT_EQ (ownChunk (PluginFormat::vst3, *target), chunk) << what;
    }
}
