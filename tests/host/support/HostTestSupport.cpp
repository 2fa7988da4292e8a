/*
 * Converts between a plug-in's own chunk and the state blob a JUCE host keeps for each format, and
 * gives the tests a throwaway home folder, a message manager and loaded plug-ins. Saving goes from
 * hostState to unwrapChunk, which peels off the VST3 XML and its short header where the format has
 * them, then the bank header. Restoring goes through wrapChunk, which builds the same layers from
 * the inside out, to setStateInformation. The home folder is made during static initialisation,
 * before a test can load a plug-in; the message manager waits for the test environment's SetUp. A
 * malformed state gives an empty block, not a test failure.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace hosttest
{
namespace
{
// Before anything else runs: the plug-ins read and write below HOME and the XDG folders, so the tests
// get folders of their own, removed when the program ends.
struct PrivateHome
{
    juce::File folder;

    PrivateHome()
    {
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/kyr-host-test-XXXXXX";
        if (const char* made = mkdtemp (pattern))
            folder = juce::File (made);
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        folder.getChildFile ("Documents").createDirectory();
    }

    ~PrivateHome()
    {
        // If mkdtemp failed, the path is empty and lacks this prefix, so the recursive delete is
        // skipped.
        if (folder.getFullPathName().startsWith ("/tmp/kyr-host-test-"))
            folder.deleteRecursively();
    }
};

PrivateHome& privateHome()
{
    // Built on the first call, so testHome() gets a finished object whichever static initialiser
    // asks first; its destructor runs at program exit.
    static PrivateHome home;
    return home;
}
// Calling it from a namespace-scope initialiser sets the environment variables at start-up instead
// of at the first testHome() call.
[[maybe_unused]] const auto& homeMadeAtStart = privateHome();

// JUCE's message manager on the test thread, for the whole program.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    // Released here and not in a static destructor, so JUCE shuts down while the program's other
    // statics are still alive.
    void TearDown() override { mJuce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
};
// GoogleTest takes ownership of the environment and deletes it. Registration has to come before
// RUN_ALL_TESTS, which a namespace-scope initialiser ensures.
[[maybe_unused]] const auto* juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

juce::uint32 bigEndian (const void* p) { return juce::ByteOrder::bigEndianInt (p); }

void putBigEndian (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeIntBigEndian (static_cast<int> (value)); }

constexpr int vstwHeaderBytes = 16; // "VstW", header size 8, version 1, bypass
// Seven 4-byte fields make 28 bytes, the 128 zero bytes bring that to 156 and the chunk size to
// 160. The size field therefore starts at bankHeaderBytes - 4. wrapChunk must write exactly this
// layout for unwrapChunk to read it.
constexpr int bankHeaderBytes = 160; // fxBank up to and with the chunk size
constexpr juce::uint32 pluginId = 0x514e5237; // 'QNR7'
constexpr juce::uint32 versionCode = 0x30e00;
} // namespace

const char* formatName (PluginFormat format) { return format == PluginFormat::vst3 ? "VST3" : "VST2"; }

juce::File builtPlugin (PluginFormat format)
{
    return juce::File (format == PluginFormat::vst3 ? KYR_BUILT_VST3 : KYR_BUILT_VST2);
}

juce::File testHome() { return privateHome().folder; }

std::unique_ptr<juce::AudioPluginInstance> loadFile (const juce::File& file, double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = kyr::host::loadPlugin (file, sampleRate, blockSize, error);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The test goes on
    // after the failure, so callers have to check for null themselves.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> load (PluginFormat format, double sampleRate, int blockSize)
{
    return loadFile (builtPlugin (format), sampleRate, blockSize);
}

juce::File installCopy (PluginFormat format, const juce::File& prefix)
{
    const auto built = builtPlugin (format);
    const auto target = prefix.getChildFile (format == PluginFormat::vst3 ? "lib/vst3" : "lib/vst")
                            .getChildFile (built.getFileName());
    target.getParentDirectory().createDirectory();
    // A VST3 plug-in is a bundle folder and the VST2 one a single file, hence the two copy calls.
    // The path is returned even when the copy fails; the failed expectation reports it.
    const bool copied = format == PluginFormat::vst3 ? built.copyDirectoryTo (target) : built.copyFileTo (target);
    EXPECT_TRUE (copied) << target.getFullPathName();
    return target;
}

juce::File factoryPresetFileBelow (const juce::File& prefix)
{
    return prefix.getChildFile ("share/Corvantis/QNR7/QMPresets.json");
}

juce::File userPresetFile() { return testHome().getChildFile ("Documents/Corvantis/KyrUserPresets.json"); }

void pump (int milliseconds) { kyr::host::pumpMessages (milliseconds); }

juce::MemoryBlock unwrapChunk (PluginFormat format, const juce::MemoryBlock& hostState)
{
    static_assert (sizeof (juce::uint32) == 4);
    juce::MemoryBlock bank;
    if (format == PluginFormat::vst2)
        bank = hostState;
    else
    {
        const auto component = componentStateOf (hostState);
        const auto* bytes = static_cast<const char*> (component.getData());
        // A host state that could not be parsed arrives here as an empty component and fails the
        // size test, which also keeps memcmp within the data.
        if (component.getSize() < vstwHeaderBytes || std::memcmp (bytes, "VstW", 4) != 0)
            return {};
        bank.append (bytes + vstwHeaderBytes, component.getSize() - vstwHeaderBytes);
    }
    const auto* bytes = static_cast<const char*> (bank.getData());
    // The size test comes first: it covers the compare at offset 8 and the size field read at 156.
    if (bank.getSize() < bankHeaderBytes || std::memcmp (bytes, "CcnK", 4) != 0 || std::memcmp (bytes + 8, "FBCh", 4) != 0)
        return {};
    auto size = bigEndian (bytes + bankHeaderBytes - 4);
    // The bank holds at least 160 bytes here, so the subtraction cannot wrap. Bytes behind the
    // chunk are accepted and ignored.
    if (size > bank.getSize() - bankHeaderBytes)
        return {};
    // JUCE's VST3 wrapper appends its own "JUCEPrivateData" (bypass, host details) behind the plug-in's
    // chunk, which is JUCE binary XML: "VC2!", a little-endian byte count, the text and a zero byte
    const auto* chunk = bytes + bankHeaderBytes;
    // The 9 is the magic, the count and the zero byte. With a text of 100 bytes, a stored chunk of
    // 150 is cut to 109; jmin keeps the result from exceeding the stored size.
    if (format == PluginFormat::vst3 && size >= 8 && std::memcmp (chunk, "VC2!", 4) == 0)
        size = juce::jmin (size, 9 + juce::ByteOrder::littleEndianInt (chunk + 4));
    return juce::MemoryBlock (chunk, size);
}

juce::MemoryBlock wrapChunk (PluginFormat format, const juce::MemoryBlock& chunk)
{
    juce::MemoryOutputStream bank;
    bank.write ("CcnK", 4);
    // The bank's size field leaves out the magic and itself. A chunk of 100 bytes gives 152 + 100
    // = 252 in a bank of 260 bytes.
    putBigEndian (bank, static_cast<juce::uint32> (bankHeaderBytes - 8 + chunk.getSize()));
    bank.write ("FBCh", 4);
    putBigEndian (bank, format == PluginFormat::vst3 ? 2 : 1); // JUCE's VST2 host refuses a version above 1
    putBigEndian (bank, pluginId);
    putBigEndian (bank, versionCode);
    putBigEndian (bank, 1); // programs
    bank.writeRepeatedByte (0, 128);
    putBigEndian (bank, static_cast<juce::uint32> (chunk.getSize()));
    bank.write (chunk.getData(), chunk.getSize());
    if (format == PluginFormat::vst2)
        return bank.getMemoryBlock();

    juce::MemoryOutputStream component;
    component.write ("VstW", 4);
    // Counts the two 4-byte fields that follow, not the magic or itself.
    putBigEndian (component, 8);
    putBigEndian (component, 1);
    putBigEndian (component, 0);
    component << bank.getMemoryBlock();
    return vst3HostState (component.getMemoryBlock());
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& vst3State)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), static_cast<int> (vst3State.getSize()));
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return component;
}

juce::MemoryBlock vst3HostState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    // This is JUCE's own base64 form, which starts with the byte count and a dot. It has to be
    // read back with MemoryBlock::fromBase64Encoding, as componentStateOf does; a standard decoder
    // would not fit.
    xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState)
{
    juce::MemoryOutputStream preset;
    preset.write ("VST3", 4);
    preset.writeInt (1);
    preset.writeRepeatedByte ('A', 32); // the class id
    // Low half of the little-endian 64-bit offset of the chunk list, with the zero below as its
    // high half. A state of 100 bytes puts "List" at 148.
    preset.writeInt (48 + static_cast<int> (componentState.getSize()));
    preset.writeInt (0);
    preset << componentState;
    preset.write ("List", 4);
    preset.writeInt (1);
    preset.write ("Comp", 4);
    preset.writeInt64 (48);
    preset.writeInt64 (static_cast<juce::int64> (componentState.getSize()));
    return preset.getMemoryBlock();
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

juce::MemoryBlock ownChunk (PluginFormat format, juce::AudioPluginInstance& plugin)
{
    return unwrapChunk (format, hostState (plugin));
}

void restoreChunk (PluginFormat format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    const auto state = wrapChunk (format, chunk);
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

std::unique_ptr<juce::XmlElement> chunkXml (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
}

juce::MemoryBlock xmlChunk (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

void setRandomValues (juce::AudioPluginInstance& plugin, std::mt19937& random)
{
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    const auto parameters = plugin.getParameters();
    // Both limits matter: parameters the host adds behind the plug-in's own keep their values, and
    // a shorter list is not overrun.
    for (int i = 0; i < ourParameterCount && i < parameters.size(); ++i)
    {
        const float v = value (random);
        parameters[i]->setValue (v);
        // setValue alone does not tell the listeners, so the change is announced separately.
        parameters[i]->sendValueChangedMessageToListeners (v);
    }
}

// The plug-in must already be prepared for blocks of this size, and blockSize must be above zero
// or the loop would not advance. With 1000 samples and blocks of 512, the plug-in gets 512 and
// then 488.
juce::AudioBuffer<float> processAll (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                     int blockSize)
{
    const int outputs = plugin.getMainBusNumOutputChannels();
    // processBlock works in place, so the buffer needs room for the larger of the two channel
    // counts.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (outputs, input.getNumSamples());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        // Channels without input would otherwise carry the previous block's output back into the
        // plug-in.
        block.clear();
        for (int c = 0; c < juce::jmin (channels, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, n);
        midi.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < outputs; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Stops at the first NaN or infinity; an empty buffer counts as finite.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace hosttest
