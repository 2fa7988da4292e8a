/*
 * Reads a whole file through the platform's bounded reader and turns its status into a yes or no
 * with a message for the user.
 */
#include "tools/pluginhost/KyrInputFile.h"

#include "platform/RegularFileReader.h"

namespace kyr::host
{
bool readInputFile (const juce::File& file, std::size_t maxBytes, const juce::String& what, std::string& bytes, juce::String& error)
{
    auto read = kyr::platform::readRegularFile (file.getFullPathName().toStdString(), maxBytes);
    if (read.status == kyr::platform::FileReadStatus::missing)
    {
        error = "no such " + what + ": " + file.getFullPathName();
        return false;
    }
    if (! read)
    {
        error = "cannot read the " + what + " " + juce::String (read.error);
        return false;
    }
    // Assigned only on success, so a failed read leaves the caller's bytes as they were.
    bytes = std::move (read.bytes);
    return true;
}
} // namespace kyr::host
