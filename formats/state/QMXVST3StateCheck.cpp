#include "formats/state/QMXVST3StateCheck.h"

#include "formats/state/QMXVst2Bank.h"
#include "platform/XmlTextCheck.h"

#include <cstdint>
#include <cstring>

namespace QMXVST3StateCheck
{
namespace
{
constexpr std::string_view privateDataMagic = "JUCEPrivateData";

std::uint64_t littleEndian (std::string_view bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int k = count - 1; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char> (bytes[at + static_cast<std::size_t> (k)]);
    return value;
}

std::uint32_t bigEndian32 (std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<unsigned char> (bytes[at + k]);
    return value;
}

// Whether JUCE's lenient UTF-8 decoding of bytes (as String (start, end) does it) stays inside them: a
// lead byte near the end makes it look at bytes beyond.
bool juceDecodingStaysInside (std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != 0)
    {
        const auto lead = static_cast<unsigned char> (bytes[i++]);
        int extra = 0;
        for (unsigned bit = 0x40; (lead & 0x80) != 0 && (lead & bit) != 0 && bit > 0x8; bit >>= 1)
            ++extra;
        for (int k = 0; k < extra; ++k)
        {
            if (i >= bytes.size())
                return false;
            if ((static_cast<unsigned char> (bytes[i]) & 0xc0) != 0x80)
                break;
            ++i;
        }
    }
    return true;
}

// A strict reader of JUCE's ValueTree stream form: only what JUCE writes as its private data passes (a
// named tree of at most a few scalar properties and no children). JUCE's own reader recurses per child,
// reserves room for any child count and allocates any blob size it reads.
class PrivateDataReader
{
public:
    explicit PrivateDataReader (std::string_view data) : mData (data) {}

    std::string check()
    {
        if (! readName())
            return "its private data does not start with a name";
        std::int64_t properties = 0;
        if (! readCount (properties) || properties > maxProperties)
            return "its private data has a bad property count";
        for (std::int64_t i = 0; i < properties; ++i)
            if (! readName() || ! readScalar())
                return "its private data has a property that is not a plain value";
        std::int64_t children = 0;
        if (! readCount (children) || children != 0)
            return "its private data has children";
        return {};
    }

private:
    static constexpr std::int64_t maxProperties = 16;
    static constexpr std::size_t maxTextBytes = 1024;

    // A zero-terminated, non-empty UTF-8 name.
    bool readName()
    {
        const auto end = mData.find ('\0', mPos);
        if (end == std::string_view::npos || end == mPos || end - mPos > maxTextBytes)
            return false;
        const auto ok = kyr::platform::isValidUtf8 (mData.substr (mPos, end - mPos));
        mPos = end + 1;
        return ok;
    }

    // JUCE's compressed int: a byte count (high bit: negative) and up to four little-endian bytes.
    bool readCount (std::int64_t& value)
    {
        if (mPos >= mData.size())
            return false;
        const auto sizeByte = static_cast<unsigned char> (mData[mPos++]);
        const int bytes = sizeByte & 0x7f;
        if (bytes > 4 || (sizeByte & 0x80) != 0 || mPos + static_cast<std::size_t> (bytes) > mData.size())
            return false;
        value = static_cast<std::int64_t> (littleEndian (mData, mPos, bytes));
        mPos += static_cast<std::size_t> (bytes);
        return value <= 0x7fffffff;
    }

    // A var of one of the scalar kinds, with a byte count that matches it.
    bool readScalar()
    {
        std::int64_t size = 0;
        if (! readCount (size) || size < 1 || static_cast<std::uint64_t> (size) > mData.size() - mPos)
            return false;
        const auto marker = static_cast<unsigned char> (mData[mPos]);
        const auto body = static_cast<std::size_t> (size - 1);
        bool fits = false;
        switch (marker)
        {
            case 1: fits = body == 4; break;                     // int
            case 2: case 3: case 9: fits = body == 0; break;     // true, false, undefined
            case 4: case 6: fits = body == 8; break;             // double, int64
            case 5:                                              // string
                fits = body <= maxTextBytes && kyr::platform::isValidUtf8 (mData.substr (mPos + 1, body));
                break;
            default: break;                                      // arrays, blobs, anything else
        }
        mPos += 1 + body;
        return fits;
    }

    std::string_view mData;
    std::size_t mPos = 0;
};

// What JUCE's wrapper hands its setStateInformation: the plug-in's chunk, possibly followed by eight
// zero bytes, the private data, its 64-bit size and the magic.
std::string checkPluginData (std::string_view data)
{
    const auto tail = privateDataMagic.size() + 8;
    if (data.size() < tail)
        return {};
    const auto magic = data.substr (data.size() - privateDataMagic.size());
    if (! juceDecodingStaysInside (magic))
        return "it ends in a broken character that JUCE would read past";
    if (magic != privateDataMagic)
        return {};
    // Eight bytes JUCE skips in front of the private data, the data, its size and the magic.
    if (data.size() < tail + 8)
        return "too short for the private data it announces";
    const auto size = littleEndian (data, data.size() - tail, 8);
    if (size > data.size() - tail - 8)
        return "its private data size " + std::to_string (size) + " is not within the data";
    if (size == 0)
        return {};
    return PrivateDataReader (data.substr (data.size() - tail - size, static_cast<std::size_t> (size))).check();
}

std::string checkBank (std::string_view bank)
{
    std::string_view chunk;
    if (auto error = QMXVst2Bank::chunkOfBank (bank, chunk); ! error.empty())
        return error;
    return checkPluginData (chunk);
}

// "VstW", the header's size after these eight bytes (the version and bypass flag are inside it), then
// the bank.
std::string checkVstW (std::string_view state)
{
    if (state.size() < 12)
        return "a VstW header shorter than 12 bytes";
    const auto headerSize = bigEndian32 (state, 4);
    if (headerSize > state.size() - 8)
        return "its VstW header size " + std::to_string (headerSize) + " is not within the data";
    return checkBank (state.substr (8 + headerSize));
}

// A whole .vstpreset file: "VST3", a version, the class id, and at 40 the offset of the chunk list
// ("List", an entry count, entries of an id and a 64-bit offset and size). JUCE loads every "Comp"
// entry as a VstW block.
std::string checkPresetFile (std::string_view file)
{
    constexpr std::size_t headerBytes = 48, entryBytes = 20;
    if (file.size() < headerBytes)
        return "a .vstpreset shorter than its header";
    const auto listOffset = littleEndian (file, 40, 4);
    if (listOffset > 0x7fffffff || listOffset + 8 > file.size() || file.substr (listOffset, 4) != "List")
        return "its .vstpreset chunk list offset " + std::to_string (listOffset) + " does not point at a list";
    const auto entries = static_cast<std::int32_t> (littleEndian (file, listOffset + 4, 4));
    if (entries < 0 || listOffset + 8 + static_cast<std::uint64_t> (entries) * entryBytes > file.size())
        return "its .vstpreset chunk list does not fit in the file";
    for (std::int32_t i = 0; i < entries; ++i)
    {
        const auto entry = listOffset + 8 + static_cast<std::uint64_t> (i) * entryBytes;
        if (file.substr (entry, 4) != "Comp")
            continue;
        const auto offset = littleEndian (file, entry + 4, 8);
        const auto size = littleEndian (file, entry + 12, 8);
        if (offset > file.size() || size > file.size() - offset)
            return "its .vstpreset component chunk is not within the file";
        const auto component = file.substr (offset, size);
        if (component.substr (0, 4) != "VstW")
            return "its .vstpreset component chunk is not a VstW block";
        if (auto error = checkVstW (component); ! error.empty())
            return error;
    }
    return {};
}
} // namespace

std::string check (std::string_view state)
{
    if (state.size() > maxStateBytes)
        return "larger than " + std::to_string (maxStateBytes) + " bytes";
    if (state.substr (0, 4) == "VstW")
        return checkVstW (state);
    if (state.substr (0, 4) == "CcnK")
        return checkBank (state);
    if (state.substr (0, 4) == "VST3")
        return checkPresetFile (state);
    return checkPluginData (state);
}
} // namespace QMXVST3StateCheck
