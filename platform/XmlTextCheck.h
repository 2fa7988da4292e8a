#pragma once
// A check of XML text from outside (a host's state chunk, a saved host state) before JUCE's parser sees
// it. JUCE's parser expands entities declared in a DOCTYPE without a depth limit, loops for ever on a
// processing instruction inside an element, and walks past the text on malformed UTF-8; so only the
// plain XML a JUCE writer produces passes: valid UTF-8, an optional XML declaration at the start,
// elements, attributes, text, comments and CDATA, and no entities but the five predefined and numeric
// character references. Bounded in size, element nesting and attribute count, in one pass.

#include <cstddef>
#include <string>
#include <string_view>

namespace kyr::platform
{
struct XmlTextLimits
{
    std::size_t maxBytes = 0;
    int maxNesting = 0;
    std::size_t maxAttributes = 0;
};

// "" when the text may be handed to JUCE's parser, else why not. A zero byte is refused: JUCE would read
// it as the end of the text, so callers cut the text there first (textBeforeZero) and parse what they
// checked.
std::string checkXmlText (std::string_view text, const XmlTextLimits& limits);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8 (std::string_view text) noexcept;

// The text up to its first zero byte.
std::string_view textBeforeZero (std::string_view text) noexcept;
} // namespace kyr::platform
