/*
 * Checks XML text against size, nesting and attribute limits and refuses declarations, processing
 * instructions and entities beyond the predefined and numeric ones. checkXmlText tests size, zero
 * bytes and UTF-8 over the whole text, then hands it to Scanner, which makes one forward pass and
 * builds no tree. The Scanner methods share the position mPos and the error mError; they move mPos
 * past what they accept, and a set error ends the scan. An empty result means the text passed.
 */
#include "platform/XmlTextCheck.h"

#include <cstdint>

namespace kyr::platform
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms, no surrogates, nothing above
// U+10FFFF), or 0.
std::size_t utf8SequenceLength (std::string_view text, std::size_t i) noexcept
{
    const auto byte = [&] (std::size_t k) { return static_cast<unsigned char> (text[k]); };
    const unsigned char b0 = byte (i);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // 0xc0 and 0xc1 are left out since they could only start overlong two-byte forms, and 0xf5
    // upwards since they would exceed U+10FFFF.
    if (b0 >= 0xc2 && b0 <= 0xdf)
        length = 2, lowest = 0x80;
    else if (b0 >= 0xe0 && b0 <= 0xef)
        length = 3, lowest = 0x800;
    else if (b0 >= 0xf0 && b0 <= 0xf4)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    // The shift leaves the payload bits of the lead byte: 0x1f for length 2, 0x0f for 3, 0x07 for
    // 4. For the bytes e2 82 ac, code runs through 0x2, 0x82 and 0x20ac, which is above the lowest
    // value 0x800 and accepted.
    std::uint32_t code = b0 & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k)
    {
        if ((byte (i + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte (i + k) & 0x3fu);
    }
    // Catches what the lead byte alone lets through: e0 80 80 gives 0, ed a0 80 gives 0xd800 and
    // f4 90 80 80 gives 0x110000.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// The offset of the first byte that does not start a well-formed sequence, or the text's size.
std::size_t firstInvalidUtf8 (std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto length = utf8SequenceLength (text, i);
        if (length == 0)
            break;
        i += length;
    }
    return i;
}

bool isCharacterCode (std::uint64_t code) noexcept { return code >= 1 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff); }

// Length of the reference at text[i] ('&' ... ';'), or 0 when it is not one of the five predefined
// entities or a numeric character reference to a character.
std::size_t referenceLength (std::string_view text, std::size_t i) noexcept
{
    for (const std::string_view name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.substr (i, name.size()) == name)
            return name.size();
    if (text.substr (i, 2) != "&#")
        return 0;
    std::size_t k = i + 2;
    const bool hex = k < text.size() && text[k] == 'x';
    k += hex ? 1 : 0;
    const std::size_t firstDigit = k;
    std::uint64_t code = 0;
    // Takes up to 13 digits, one more than the longest accepted number, so that an overlong one
    // shows in the count below. Even 13 hex digits need only 52 bits, so code cannot overflow.
    for (; k < text.size() && k - firstDigit <= 12; ++k)
    {
        const char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        code = code * (hex ? 16u : 10u) + static_cast<std::uint64_t> (digit);
    }
    const std::size_t digits = k - firstDigit;
    if (digits == 0 || digits > (hex ? 8u : 12u) || k >= text.size() || text[k] != ';' || ! isCharacterCode (code))
        return 0;
    return k + 1 - i;
}

class Scanner
{
public:
    Scanner (std::string_view text, const XmlTextLimits& limits) : mText (text), mLimits (limits) {}

    std::string run()
    {
        skipDeclaration();
        while (mError.empty() && mPos < mText.size())
        {
            const char c = mText[mPos];
            if (c == '&')
                reference();
            else if (c == '<')
                markup();
            else
                ++mPos;
        }
        return mError;
    }

private:
    bool startsWith (std::string_view s) const noexcept { return mText.substr (mPos, s.size()) == s; }

    // Keeps the first error and reports mPos as it stands at the call, so a caller that means
    // another place must move mPos first.
    bool fail (std::string reason)
    {
        if (mError.empty())
            mError = std::move (reason) + " at byte " + std::to_string (mPos);
        return false;
    }

    // Moves past the next occurrence of end; false when there is none.
    bool skipPast (std::string_view end, const char* what)
    {
        const auto found = mText.find (end, mPos);
        if (found == std::string_view::npos)
            return fail (std::string ("unterminated ") + what);
        mPos = found + end.size();
        return true;
    }

    // "<?xml ...?>" is the only processing instruction, and only before everything else.
    void skipDeclaration()
    {
        while (mPos < mText.size() && isSpace (mText[mPos]))
            ++mPos;
        // The byte after "<?xml" must end the name, so "<?xml-stylesheet" is not taken for the
        // declaration and is left for markup to refuse.
        if (startsWith ("<?xml") && mPos + 5 < mText.size() && (isSpace (mText[mPos + 5]) || mText[mPos + 5] == '?'))
            skipPast ("?>", "XML declaration");
    }

    void reference()
    {
        const auto length = referenceLength (mText, mPos);
        if (length == 0)
            fail ("an entity other than the predefined and numeric ones");
        mPos += length;
    }

    void markup()
    {
        // Comments and CDATA sections must be tested before "<!", which would otherwise refuse
        // both as declarations.
        if (startsWith ("<!--"))
            skipPast ("-->", "comment");
        else if (startsWith ("<![CDATA["))
            skipPast ("]]>", "CDATA section");
        else if (startsWith ("<?"))
            fail ("a processing instruction");
        else if (startsWith ("<!"))
            fail ("a declaration");
        else if (startsWith ("</"))
        {
            if (--mDepth < 0)
                fail ("a closing tag without an opening one");
            else
                skipPast (">", "closing tag");
        }
        else
            openingTag();
    }

    // Walks an opening tag to its '>', over quoted attribute values.
    void openingTag()
    {
        const std::size_t start = mPos++;
        while (mError.empty())
        {
            if (mPos >= mText.size())
            {
                mPos = start;
                fail ("unterminated tag");
                return;
            }
            const char c = mText[mPos];
            if (c == '"' || c == '\'')
                quotedValue (c);
            else if (c == '<')
                fail ("'<' inside a tag");
            else if (c == '>')
            {
                // The byte before '>' exists, at worst the '<' itself. A self-closing element is
                // tested as one level deeper but leaves mDepth alone: with maxNesting 2,
                // "<a><b><c/>" is refused.
                const bool selfClosing = mText[mPos - 1] == '/';
                ++mPos;
                if (mDepth + 1 > mLimits.maxNesting)
                    fail ("elements nested deeper than " + std::to_string (mLimits.maxNesting));
                else if (! selfClosing)
                    ++mDepth;
                return;
            }
            else
                ++mPos;
        }
    }

    // Runs from the opening quote past the matching one, so a '>' or the other kind of quote
    // inside the value ends neither tag nor value. mAttributes is never reset, so its limit covers
    // the whole text rather than one tag.
    void quotedValue (char quote)
    {
        if (++mAttributes > mLimits.maxAttributes)
        {
            fail ("more than " + std::to_string (mLimits.maxAttributes) + " attributes");
            return;
        }
        ++mPos;
        while (mError.empty())
        {
            if (mPos >= mText.size())
            {
                fail ("unterminated attribute value");
                return;
            }
            const char c = mText[mPos];
            if (c == quote)
            {
                ++mPos;
                return;
            }
            if (c == '&')
                reference();
            else
                ++mPos;
        }
    }

    std::string_view mText;
    const XmlTextLimits& mLimits;
    std::size_t mPos = 0;
    int mDepth = 0;
    std::size_t mAttributes = 0;
    std::string mError;
};
} // namespace

bool isValidUtf8 (std::string_view text) noexcept { return firstInvalidUtf8 (text) == text.size(); }

// Without a zero byte, find gives npos and the whole text comes back. The view still points into
// the caller's memory.
std::string_view textBeforeZero (std::string_view text) noexcept { return text.substr (0, text.find ('\0')); }

std::string checkXmlText (std::string_view text, const XmlTextLimits& limits)
{
    if (text.size() > limits.maxBytes)
        return "larger than " + std::to_string (limits.maxBytes) + " bytes";
    // A zero byte is well-formed UTF-8, so the check after this one would let it through.
    if (text.find ('\0') != std::string_view::npos)
        return "a zero byte at byte " + std::to_string (text.find ('\0'));
    if (const auto invalid = firstInvalidUtf8 (text); invalid < text.size())
        return "invalid UTF-8 at byte " + std::to_string (invalid);
    return Scanner (text, limits).run();
}
} // namespace kyr::platform
