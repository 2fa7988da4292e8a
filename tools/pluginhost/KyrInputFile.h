#pragma once
// Files a user names on a hosting tool's command line (states, preset files): read only when they are
// regular files of bounded size, so that a FIFO or a device such as /dev/zero can never hold the tool up.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace kyr::host
{
// The file's bytes; false with the reason in error (what names the kind of file in the message).
bool readInputFile (const juce::File& file, std::size_t maxBytes, const juce::String& what, std::string& bytes, juce::String& error);
} // namespace kyr::host
