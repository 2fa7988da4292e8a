#include "tools/pluginhost/KyrSavedState.h"

#include "formats/state/QMXVst2Bank.h"
#include "tools/pluginhost/KyrInputFile.h"
#include "platform/XmlTextCheck.h"

#include <cstdint>

namespace kyr::host
{
namespace
{
// A host's XML is a root and one element per part, holding base64 text.
constexpr kyr::platform::XmlTextLimits hostXmlLimits { maxSavedStateBytes, 8, 64 };

juce::String checkHostXml (const std::string& bytes)
{
    if (bytes.size() <= 8 || bytes.compare (0, 4, "VC2!") != 0)
        return "not a VST3 host state (JUCE's binary XML)";
    // JUCE's reader takes the count as signed.
    const auto count = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes.data() + 4));
    if (count <= 0 || static_cast<std::size_t> (count) > bytes.size() - 8)
        return "its byte count " + juce::String (static_cast<std::uint32_t> (count)) + " does not match the data";
    // JUCE's reader ends the text at a zero byte.
    const auto text = kyr::platform::textBeforeZero ({ bytes.data() + 8, static_cast<std::size_t> (count) });
    if (const auto error = kyr::platform::checkXmlText (text, hostXmlLimits); ! error.empty())
        return "its XML is refused: " + juce::String (error);
    return {};
}
} // namespace

bool readSavedState (const juce::File& file, std::string& bytes, juce::String& error)
{
    return readInputFile (file, maxSavedStateBytes, "state file", bytes, error);
}

juce::String checkSavedState (PluginFormat format, const std::string& bytes, int currentProgram)
{
    if (format == PluginFormat::vst3)
        return checkHostXml (bytes);
    if (const auto error = QMXVst2Bank::checkSavedState (bytes, currentProgram); ! error.empty())
        return "not a usable VST2 bank or program: " + juce::String (error);
    return {};
}
} // namespace kyr::host
