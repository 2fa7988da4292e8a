// Fuzzing what a host or a user can hand the plug-in: state chunks into both formats and preset
// files placed before an instance starts. A seeded budget runs under ctest; for long runs pass
// --fuzz-count=N and --fuzz-seed=S (or set KYR_FUZZ_COUNT / KYR_FUZZ_SEED).

#include "HostTestSupport.h"
#include "formats/state/QMXVST3StateCheck.h"
#include "formats/state/QMXVst2Bank.h"
#include "platform/XmlTextCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hosttest;

namespace
{
long long fuzzSetting (const char* flag, const char* variable, long long fallback)
{
    for (const auto& arg : ::testing::internal::GetArgvs())
        if (arg.rfind (std::string (flag) + "=", 0) == 0)
            return std::atoll (arg.c_str() + std::strlen (flag) + 1);
    if (const char* value = std::getenv (variable))
        return std::atoll (value);
    return fallback;
}

int fuzzCount (int fallback) { return static_cast<int> (fuzzSetting ("--fuzz-count", "KYR_FUZZ_COUNT", fallback)); }
std::uint32_t fuzzSeed() { return static_cast<std::uint32_t> (fuzzSetting ("--fuzz-seed", "KYR_FUZZ_SEED", 20261217)); }

const char* const hostileValues[] = { "nan", "inf", "-inf", "1e999", "-1e999", "-5", "7", "", "abc", "0x10",
                                      "1e-45", "[[[1,7],99]]", "[[[9,9],1]]", "{\"0\":true}", "null", "\xff\xfe" };

// One mutation of a well-formed chunk: at the byte level, or of the XML inside it.
juce::MemoryBlock mutate (const juce::MemoryBlock& base, std::mt19937& random)
{
    juce::MemoryBlock out (base);
    auto* bytes = static_cast<juce::uint8*> (out.getData());
    const auto pick = [&] (std::size_t n) { return n == 0 ? std::size_t { 0 } : static_cast<std::size_t> (random() % n); };
    switch (random() % 7)
    {
        case 0: // random bytes of random length
        {
            juce::MemoryBlock noise (pick (4096));
            for (std::size_t i = 0; i < noise.getSize(); ++i)
                static_cast<juce::uint8*> (noise.getData())[i] = static_cast<juce::uint8> (random());
            return noise;
        }
        case 1: // flip bits
            for (int i = 0, n = 1 + static_cast<int> (pick (8)); i < n && out.getSize() > 0; ++i)
                bytes[pick (out.getSize())] ^= static_cast<juce::uint8> (1u << pick (8));
            return out;
        case 2: // cut short
            out.setSize (pick (out.getSize() + 1));
            return out;
        case 3: // the declared text length
            if (out.getSize() >= 8)
            {
                const juce::uint32 lengths[] = { 0, 1, 0x7fffffff, 0xffffffff, static_cast<juce::uint32> (out.getSize() * 2) };
                const auto length = lengths[pick (std::size (lengths))];
                std::memcpy (bytes + 4, &length, 4);
            }
            return out;
        default: // hostile attribute values in the XML
        {
            auto xml = chunkXml (base);
            if (xml == nullptr)
                return out;
            for (int i = 0, n = 1 + static_cast<int> (pick (6)); i < n; ++i)
            {
                const auto value = juce::String::fromUTF8 (hostileValues[pick (std::size (hostileValues))]);
                auto* state = xml->getChildByName ("PluginState");
                switch (pick (5))
                {
                    case 0: xml->setAttribute ("_" + juce::String (pick (64)), value); break;
                    case 1: if (state != nullptr) state->setAttribute ("MidiMap", value); break;
                    case 2: if (state != nullptr) state->setAttribute ("ParameterLockStates", value); break;
                    case 3: if (state != nullptr) state->setAttribute ("InstantiationVersion", value); break;
                    default: if (state != nullptr) xml->removeChildElement (state, true); break;
                }
            }
            if (pick (8) == 0)
                xml->setTagName ("OTHER");
            return xmlChunk (*xml);
        }
    }
}

// Whether the plug-in takes the chunk: JUCE's binary XML ("VC2!", a little-endian byte count read as
// signed and above zero, the text cut to what the data holds and to its first zero byte) of a
// "MYPLUGINSETTINGS" element, whose text passes the check that keeps JUCE's parser safe (the
// plug-in's limits: 1 MiB, 32 levels, 4096 attributes).
bool isOurChunk (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    if (chunk.getSize() <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
        return false;
    const auto declared = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return false;
    const auto text = kyr::platform::textBeforeZero ({ bytes + 8, std::min (static_cast<std::size_t> (declared), chunk.getSize() - 8) });
    if (! kyr::platform::checkXmlText (text, { 1024 * 1024, 32, 4096 }).empty())
        return false;
    auto xml = juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size())));
    return xml != nullptr && xml->hasTagName ("MYPLUGINSETTINGS");
}

const juce::uint32 hostileLengths[] = { 0, 1, 7, 8, 159, 160, 0x7fffffff, 0x80000000, 0xfffffff0, 0xffffffff };

juce::uint32 hostileLength (std::mt19937& random, std::size_t size)
{
    switch (random() % 4)
    {
        case 0: return static_cast<juce::uint32> (size + random() % 3 - 1);
        case 1: return static_cast<juce::uint32> (random() % (size + 1));
        default: return hostileLengths[random() % std::size (hostileLengths)];
    }
}

void putBigEndian (juce::MemoryBlock& block, std::size_t at, juce::uint32 value)
{
    if (at + 4 <= block.getSize())
        for (int k = 0; k < 4; ++k)
            static_cast<juce::uint8*> (block.getData())[at + static_cast<std::size_t> (k)] = static_cast<juce::uint8> (value >> (24 - 8 * k));
}

void putLittleEndian (juce::MemoryBlock& block, std::size_t at, juce::uint64 value, int bytes)
{
    if (at + static_cast<std::size_t> (bytes) <= block.getSize())
        for (int k = 0; k < bytes; ++k)
            static_cast<juce::uint8*> (block.getData())[at + static_cast<std::size_t> (k)] = static_cast<juce::uint8> (value >> (8 * k));
}

// One mutation of a well-formed VST3 component state ("VstW", the bank, the plug-in's chunk, JUCE's
// private data) at one of the layers JUCE's wrapper reads.
juce::MemoryBlock mutateComponent (const juce::MemoryBlock& base, std::mt19937& random)
{
    juce::MemoryBlock out (base);
    const auto size = out.getSize();
    const auto pick = [&] (std::size_t n) { return n == 0 ? std::size_t { 0 } : static_cast<std::size_t> (random() % n); };
    switch (random() % 8)
    {
        case 0: // the VstW header size
            putBigEndian (out, 4, hostileLength (random, size));
            return out;
        case 1: // the bank's chunk size
            putBigEndian (out, 16 + 156, hostileLength (random, size - 176));
            return out;
        case 2: // the private data's size
            if (size >= 23)
                putLittleEndian (out, size - 23, random() % 2 ? hostileLength (random, size) : (static_cast<juce::uint64> (random()) << 32 | random()), 8);
            return out;
        case 3: // bytes of the private data's tree, just before its size
            for (int i = 0, n = 1 + static_cast<int> (pick (4)); i < n && size > 40; ++i)
                static_cast<juce::uint8*> (out.getData())[size - 24 - pick (16)] = static_cast<juce::uint8> (random());
            return out;
        case 4: // a .vstpreset around it, with a damaged list offset or entry
        {
            auto preset = vstPresetFile (base);
            const auto listAt = 48 + size;
            switch (pick (3))
            {
                case 0: putLittleEndian (preset, 40, hostileLength (random, preset.getSize()), 4); break;
                case 1: putLittleEndian (preset, listAt + 12, random() % 2 ? hostileLength (random, preset.getSize()) : ~0ull - pick (64), 8); break;
                default: putLittleEndian (preset, listAt + 20, hostileLength (random, preset.getSize()), 8); break;
            }
            return preset;
        }
        case 5: // flipped bits anywhere
            for (int i = 0, n = 1 + static_cast<int> (pick (8)); i < n; ++i)
                static_cast<juce::uint8*> (out.getData())[pick (size)] ^= static_cast<juce::uint8> (1u << pick (8));
            return out;
        case 6: // cut short
            out.setSize (pick (size + 1));
            return out;
        default: // random bytes behind a real header
        {
            juce::MemoryBlock noise (pick (2048));
            for (std::size_t i = 0; i < noise.getSize(); ++i)
                static_cast<juce::uint8*> (noise.getData())[i] = static_cast<juce::uint8> (random());
            static const char* const headers[] { "VstW", "CcnK", "VST3", "VC2!" };
            if (noise.getSize() >= 4)
                std::memcpy (noise.getData(), headers[pick (4)], 4);
            return noise;
        }
    }
}
} // namespace

class HostFuzz : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostFuzz, ChunksNeverCrashARefusalChangesNothingValuesStayInRange)
{
    const auto format = GetParam();
    auto plugin = load (format);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    std::mt19937 random (fuzzSeed());
    setRandomValues (*plugin, random);
    const auto base = ownChunk (format, *plugin);
    ASSERT_TRUE (isOurChunk (base));
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const int count = fuzzCount (300);
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutate (base, random);
        const auto before = ownChunk (format, *plugin);
        restoreChunk (format, *plugin, input);
        const auto after = ownChunk (format, *plugin);
        if (! isOurChunk (input))
        {
            ASSERT_EQ (after, before) << "refused input " << i << " changed the state";
        }
        for (int p = 0; p < ourParameterCount; ++p)
        {
            const float v = plugin->getParameters()[p]->getValue();
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "input " << i << " parameter " << p << " = " << v;
        }
        block.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0);
        plugin->processBlock (block, midi);
        ASSERT_TRUE (allFinite (block)) << "input " << i;
        // go back to the good state now and then, so mutations keep starting from rich content
        if (i % 16 == 15)
            restoreChunk (format, *plugin, base);
    }
}

// Random host states (not wrapped by us) straight into the host's restore.
TEST_P (HostFuzz, RandomHostStatesNeverCrash)
{
    const auto format = GetParam();
    auto plugin = load (format);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (fuzzSeed() + 1);
    const auto before = ownChunk (format, *plugin);
    for (int i = 0, count = fuzzCount (300); i < count; ++i)
    {
        juce::MemoryBlock noise (random() % 2048);
        for (std::size_t b = 0; b < noise.getSize(); ++b)
            static_cast<juce::uint8*> (noise.getData())[b] = static_cast<juce::uint8> (random());
        plugin->setStateInformation (noise.getData(), static_cast<int> (noise.getSize()));
    }
    EXPECT_EQ (ownChunk (format, *plugin), before);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostFuzz, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

// The layers JUCE's VST3 wrapper reads before the plug-in sees its chunk, mutated: no crash (also under
// AddressSanitizer), and a state that the layer check refuses changes nothing.
TEST (HostStateFuzz, Vst3ComponentStatesNeverCrashAndARefusalChangesNothing)
{
    auto plugin = load (PluginFormat::vst3);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    std::mt19937 random (fuzzSeed() + 3);
    setRandomValues (*plugin, random);
    const auto base = componentStateOf (hostState (*plugin));
    ASSERT_TRUE (QMXVST3StateCheck::check ({ static_cast<const char*> (base.getData()), base.getSize() }).empty());
    const auto good = vst3HostState (base);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    int refused = 0;
    const int count = fuzzCount (300);
    for (int i = 0; i < count; ++i)
    {
        const auto input = mutateComponent (base, random);
        const auto before = ownChunk (PluginFormat::vst3, *plugin);
        const auto state = vst3HostState (input);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        if (! QMXVST3StateCheck::check ({ static_cast<const char*> (input.getData()), input.getSize() }).empty())
        {
            ++refused;
            ASSERT_EQ (ownChunk (PluginFormat::vst3, *plugin), before) << "refused input " << i << " changed the state";
        }
        for (int p = 0; p < ourParameterCount; ++p)
        {
            const float v = plugin->getParameters()[p]->getValue();
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "input " << i << " parameter " << p << " = " << v;
        }
        block.clear();
        plugin->processBlock (block, midi);
        ASSERT_TRUE (allFinite (block)) << "input " << i;
        // back to the good state now and then, so mutations keep starting from rich content
        if (i % 16 == 15)
            plugin->setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    }
    EXPECT_GT (refused, count / 4) << "the mutations should mostly damage a layer";
}

// Saved VST2 banks and programs, mutated, as a hosting tool hands them to JUCE's VST2 host: only those
// the bank check passes go on, and those must never make JUCE's host read outside them.
TEST (HostStateFuzz, Vst2BanksThatPassTheCheckAreReadWithinTheirBytes)
{
    auto plugin = load (PluginFormat::vst2);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (fuzzSeed() + 4);
    const auto chunkBank = hostState (*plugin);
    // A bank of two parameter programs of 62 values, as a VST2 host without chunks saves it. Both
    // records start "CcnK", the size after that field, their kind, version 1, the id, the plug-in's
    // version and a count (of parameters or programs).
    const auto head = [] (juce::MemoryOutputStream& out, const char* kind, std::size_t bytes, int count) {
        out.write ("CcnK", 4);
        out.writeIntBigEndian (static_cast<int> (bytes - 8));
        out.write (kind, 4);
        out.writeIntBigEndian (1);
        out.write ("QNR7", 4);
        out.writeIntBigEndian (0x30e00);
        out.writeIntBigEndian (count);
    };
    juce::MemoryOutputStream program, programs;
    head (program, "FxCk", 56 + 62 * 4, 62);
    program.writeRepeatedByte (0, 28);
    for (int p = 0; p < 62; ++p)
        program.writeFloatBigEndian (0.5f);
    head (programs, "FxBk", 156 + 2 * program.getDataSize(), 2);
    programs.writeRepeatedByte (0, 128);
    programs << program.getMemoryBlock() << program.getMemoryBlock();
    const juce::MemoryBlock bases[] { chunkBank, programs.getMemoryBlock(),
                                      juce::MemoryBlock (static_cast<const char*> (programs.getData()) + 156, programs.getDataSize() - 156) };
    int passed = 0;
    const int count = fuzzCount (300);
    for (int i = 0; i < count; ++i)
    {
        juce::MemoryBlock input (bases[random() % std::size (bases)]);
        const auto size = input.getSize();
        switch (random() % 4)
        {
            case 0: putBigEndian (input, 24, hostileLength (random, 4)); break;          // program count / parameter count
            case 1: putBigEndian (input, 156, hostileLength (random, size)); break;      // chunk size / first program
            case 2: putBigEndian (input, 156 + 24, hostileLength (random, 62)); break;   // first program's parameter count
            default: input.setSize (random() % (size + 1)); break;
        }
        if (! QMXVst2Bank::checkSavedState ({ static_cast<const char*> (input.getData()), input.getSize() }, plugin->getCurrentProgram()).empty())
            continue;
        ++passed;
        plugin->setStateInformation (input.getData(), static_cast<int> (input.getSize()));
        for (int p = 0; p < ourParameterCount; ++p)
            ASSERT_TRUE (plugin->getParameters()[p]->getValue() >= 0.0f && plugin->getParameters()[p]->getValue() <= 1.0f) << i;
    }
    EXPECT_GT (passed, 0);
}

// Preset files, mutated, in place before an instance starts: no crash, and the files keep their bytes
// unless an old "6102" file was migrated.
TEST (HostPresetFileFuzz, MutatedPresetFilesNeverCrashAndAreLeftAlone)
{
    juce::TemporaryFile folder;
    const auto prefix = folder.getFile();
    const auto plugin = installCopy (PluginFormat::vst2, prefix);
    const auto factory = factoryPresetFileBelow (prefix);
    const auto user = userPresetFile();
    ASSERT_TRUE (factory.getParentDirectory().createDirectory());
    ASSERT_TRUE (user.getParentDirectory().createDirectory());
    const juce::String good = R"({"QNR7": {"favorite": "u1", "sections": [{"section": "S", "presets": [
        {"name": "A", "uuid": "u1", "note": null, "channels": [[2, 2]], "values": {"0": 1, "11": 6.0, "25": 1000}},
        {"name": "B", "uuid": "u2", "values": {"3": 12}}]}]}, "6102": {"sections": []}})";
    std::mt19937 random (fuzzSeed() + 2);
    const int count = fuzzCount (40);
    for (int i = 0; i < count; ++i)
    {
        std::string text = good.toStdString();
        for (int m = 0, n = 1 + static_cast<int> (random() % 6); m < n; ++m)
        {
            const auto at = random() % (text.size() + 1);
            switch (random() % 4)
            {
                case 0: text.erase (at, random() % 12); break;
                case 1: text.insert (at, 1, "{}[],:\"0123456789.eE-QNR7"[random() % 25]); break;
                case 2: if (at < text.size()) text[at] = static_cast<char> (random()); break;
                default: text = text.substr (0, at); break;
            }
        }
        if (random() % 3 == 0) // an old file: keyed "6102" only
        {
            const auto key = text.find ("\"QNR7\"");
            if (key != std::string::npos)
                text.replace (key, 6, "\"6102\"");
        }
        const auto target = (i % 2 == 0) ? user : factory;
        const auto other = (i % 2 == 0) ? factory : user;
        target.replaceWithData (text.data(), text.size());
        other.deleteFile();

        auto instance = loadFile (plugin);
        ASSERT_NE (instance, nullptr);
        for (auto* parameter : instance->getParameters())
            ASSERT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << i;
        instance.reset();

        juce::MemoryBlock now;
        target.loadFileAsData (now);
        const bool unchanged = now.getSize() == text.size() && std::memcmp (now.getData(), text.data(), text.size()) == 0;
        const bool migrated = text.find ("\"6102\"") != std::string::npos && now.toString().contains ("\"QNR7\"");
        EXPECT_TRUE (unchanged || migrated) << "file " << i << " was changed:\n" << text;
    }
    prefix.deleteRecursively();
}
