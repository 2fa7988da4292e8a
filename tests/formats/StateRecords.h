#pragma once
// Saved-state records built the way JUCE and VST2 hosts write them, for the state-check tests.

#include <cstdint>
#include <string>

namespace staterecords
{
inline std::string bigEndian (std::uint32_t v)
{
    return { static_cast<char> (v >> 24), static_cast<char> (v >> 16), static_cast<char> (v >> 8), static_cast<char> (v) };
}

inline std::string littleEndian (std::uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char> (v >> (8 * i));
    return out;
}

// The plug-in's own chunk: JUCE's binary XML of a small settings element.
inline std::string chunk()
{
    const std::string text = R"(<MYPLUGINSETTINGS _3="0.25"/>)";
    return "VC2!" + littleEndian (text.size(), 4) + text + std::string (1, '\0');
}

// A VST2 opaque-chunk bank ("FBCh"); chunkSize overrides the count.
inline std::string chunkBank (const std::string& payload, std::uint64_t chunkSize = ~0ull)
{
    return "CcnK" + bigEndian (static_cast<std::uint32_t> (152 + payload.size())) + "FBCh" + bigEndian (2) + "QNR7" + bigEndian (0x30e00)
           + bigEndian (1) + std::string (128, '\0') + bigEndian (static_cast<std::uint32_t> (chunkSize == ~0ull ? payload.size() : chunkSize))
           + payload;
}

// A VST2 opaque-chunk program ("FPCh").
inline std::string chunkProgram (const std::string& payload, std::uint32_t chunkSize)
{
    return "CcnK" + bigEndian (static_cast<std::uint32_t> (52 + payload.size())) + "FPCh" + bigEndian (1) + "QNR7" + bigEndian (0x30e00)
           + bigEndian (1) + std::string (28, '\0') + bigEndian (chunkSize) + payload;
}

// A VST2 parameter program ("FxCk") counting count parameters and holding values of them.
inline std::string program (std::uint32_t count, std::uint32_t values)
{
    const std::string body = "FxCk" + bigEndian (1) + "QNR7" + bigEndian (0x30e00) + bigEndian (count) + std::string (28, '\0')
                             + std::string (4 * values, '\0');
    return "CcnK" + bigEndian (static_cast<std::uint32_t> (body.size())) + body;
}

// A VST2 bank of programs ("FxBk").
inline std::string programBank (std::uint32_t programs, const std::string& contents)
{
    const std::string body = "FxBk" + bigEndian (1) + "QNR7" + bigEndian (0x30e00) + bigEndian (programs) + std::string (128, '\0') + contents;
    return "CcnK" + bigEndian (static_cast<std::uint32_t> (body.size())) + body;
}

// The ValueTree JUCE appends as its private data: "JUCEPrivateData" with Bypass = false.
inline std::string juceTree()
{
    static constexpr char tree[] = "JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\x00";
    return std::string (tree, sizeof (tree) - 1);
}

// The plug-in chunk followed by JUCE's private data (eight zero bytes, the tree, its size, the magic).
inline std::string withPrivateData (const std::string& payload, const std::string& tree, std::uint64_t size)
{
    return payload + std::string (8, '\0') + tree + littleEndian (size, 8) + "JUCEPrivateData";
}

inline std::string withPrivateData (const std::string& payload, const std::string& tree = juceTree())
{
    return withPrivateData (payload, tree, tree.size());
}

// JUCE's VST3 component state: "VstW", header size 8, version 1, bypass 0, then the bank.
inline std::string vstw (const std::string& bank, std::uint32_t headerSize = 8)
{
    return "VstW" + bigEndian (headerSize) + bigEndian (1) + bigEndian (0) + bank;
}

// A .vstpreset file with one "Comp" entry holding component, its offset and size overridable.
inline std::string vstpreset (const std::string& component, std::uint64_t offset = ~0ull, std::uint64_t size = ~0ull)
{
    const std::string header = "VST3" + littleEndian (1, 4) + std::string (32, 'A');
    const std::uint64_t componentAt = 48;
    const std::uint64_t listAt = componentAt + component.size();
    return header + littleEndian (listAt, 4) + littleEndian (0, 4) + component + "List" + littleEndian (1, 4) + "Comp"
           + littleEndian (offset == ~0ull ? componentAt : offset, 8) + littleEndian (size == ~0ull ? component.size() : size, 8);
}
} // namespace staterecords
