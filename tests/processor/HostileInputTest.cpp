// What a hostile host or a damaged installation hands the processor: the chunk corpus of
// tests/corpus/chunks, chunks at and beyond the size and attribute limits, and special files at the
// preset paths. None may crash, hang or change anything it does not describe.

#include "definition/QMXParameterTable.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using proctest::chunkOf;
using proctest::makeProcessor;
using proctest::restore;
using proctest::stateOf;

struct HostileInputTest : ::testing::Test
{
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

struct SignalCounter : QMXSignals::Trackable
{
    int count = 0;
    void hit() { ++count; }
};

juce::MemoryBlock corpusFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Attributes " a1=\"1\" a2=\"1\" ..." written straight as text: setting them one by one on an element
// would itself take quadratic time.
juce::String attributeText (int first, int last)
{
    juce::MemoryOutputStream text;
    for (int i = first; i <= last; ++i)
        text << " a" << i << "=\"1\"";
    return text.toString();
}

// A chunk of count attributes in all: "_2" on the root, the plug-in state's version and "a1".. there.
juce::MemoryBlock chunkWithAttributes (int count)
{
    const auto text = "<MYPLUGINSETTINGS _2=\"0.9\"><PluginState InstantiationVersion=\"9.9.9\"" + attributeText (1, count - 2)
                      + "/></MYPLUGINSETTINGS>";
    juce::MemoryBlock chunk;
    const std::uint32_t length = static_cast<std::uint32_t> (text.getNumBytesAsUTF8());
    chunk.append ("VC2!", 4);
    chunk.append (&length, 4);
    chunk.append (text.toRawUTF8(), length + 1);
    return chunk;
}
} // namespace

TEST_F (HostileInputTest, CorpusChunksAreRefusedAndChangeNothing)
{
    const juce::File folder (KYR_TEST_CORPUS "/chunks");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.chunk");
    ASSERT_GE (files.size(), 5);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto p = makeProcessor();
        p->getParameterArray()[3]->setValue (0.75f);
        SignalCounter signals;
        p->midiMapChanged.connect (&signals, &SignalCounter::hit);
        const auto before = stateOf (*p);
        {
            testsupport::HangGuard guard ("restoring " + file.getFileName().toStdString(), 10000);
            restore (*p, corpusFile (file));
        }
        EXPECT_EQ (stateOf (*p), before);
        EXPECT_EQ (signals.count, 0);
    }
}

TEST_F (HostileInputTest, ChunksBeyondTheAttributeLimitAreRefusedAndAtItRestore)
{
    constexpr auto limit = static_cast<int> (juce::QMXAudioProcessor::maxChunkAttributes);
    auto p = makeProcessor();
    const auto before = stateOf (*p);
    {
        // 80,000 attributes (under the size limit) took half a minute when the restore was quadratic
        testsupport::HangGuard guard ("refusing 80,000 attributes", 10000);
        restore (*p, chunkWithAttributes (80000));
        restore (*p, chunkWithAttributes (limit + 1));
    }
    EXPECT_EQ (stateOf (*p), before);

    restore (*p, chunkWithAttributes (limit));
    EXPECT_EQ (p->getParameterArray()[2]->getValue(), 0.9f);
    const auto& state = p->getPluginState().getState();
    EXPECT_EQ (state.getNumAttributes(), limit - 1);
    EXPECT_EQ (state.getAttributeName (limit - 2), "a" + juce::String (limit - 2));
}

// The plug-in state's copy walks each list once: copying tens of thousands of attributes one lookup at
// a time took tens of seconds.
TEST_F (HostileInputTest, PluginStateCopiesManyAttributesInOnePassAndInOrder)
{
    constexpr int count = 80000;
    const auto parsed = juce::XmlDocument::parse ("<PluginState" + attributeText (1, count) + "><Child x=\"y\"/></PluginState>");
    ASSERT_NE (parsed, nullptr);
    const auto& element = *parsed;
    QMXPluginState state;
    {
        testsupport::HangGuard guard ("copying 80,000 attributes", 5000);
        state.restoreFromXml (element);
    }
    const auto& copy = state.getState();
    ASSERT_EQ (copy.getNumAttributes(), count);
    for (int i = 0; i < count; i += 9973)
    {
        EXPECT_EQ (copy.getAttributeName (i), "a" + juce::String (i + 1));
        EXPECT_EQ (copy.getAttributeValue (i), "1");
    }
    ASSERT_NE (copy.getChildByName ("Child"), nullptr);
    EXPECT_EQ (copy.getChildByName ("Child")->getStringAttribute ("x"), "y");
}

// Whatever JUCE writes passes the check before parsing: escaped and non-ASCII text round-trips.
TEST_F (HostileInputTest, StateWithEscapedAndNonAsciiTextRoundTrips)
{
    auto a = makeProcessor();
    a->getPluginState().setLastPresetRecorded (juce::String::fromUTF8 ("a&b<c>\"d'\n\t\r\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8"));
    a->getParameterArray()[7]->setValue (0.125f);
    const auto chunk = stateOf (*a);
    auto b = makeProcessor();
    restore (*b, chunk);
    EXPECT_EQ (stateOf (*b), chunk);
    EXPECT_EQ (b->getPluginState().getState().getStringAttribute ("LastPresetRecorded"),
               a->getPluginState().getState().getStringAttribute ("LastPresetRecorded"));
}

// A FIFO at either preset path used to block the constructor for ever, waiting for a writer.
TEST_F (HostileInputTest, FifosAtThePresetPathsDoNotHoldUpTheConstructor)
{
    TemporaryFolder folder;
    const auto user = folder.path() / "user.json";
    const auto factory = folder.path() / "factory.json";
    ASSERT_EQ (::mkfifo (user.c_str(), 0644), 0);
    ASSERT_EQ (::mkfifo (factory.c_str(), 0644), 0);
    std::unique_ptr<juce::QMXAudioProcessor> p;
    {
        testsupport::HangGuard guard ("constructing with FIFOs at the preset paths", 10000);
        p = std::make_unique<juce::QMXAudioProcessor> (QMXPresetLocations { juce::File (user.string()), juce::File (factory.string()) });
    }
    EXPECT_TRUE (p->getPresetController()->getPresets().empty());
    for (int i = 0; i < 62; ++i)
        EXPECT_EQ (p->getParameterArray()[static_cast<size_t> (i)]->plainValue.load(), parameterInfos[static_cast<size_t> (i)].defaultValue) << i;
    for (const auto& status : p->getPresetController()->getLoadStatus())
        EXPECT_TRUE (status.contains ("not a regular file")) << status;
}
