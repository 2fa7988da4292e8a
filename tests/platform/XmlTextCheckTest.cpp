/*
 * Runs checkXmlText over a table of accepted and refused texts and reads an empty error string as
 * acceptance. The limits are set small so that short strings can reach and exceed them. A second
 * test covers cutting text at a zero byte and the upper end of valid UTF-8.
 */
#include "platform/XmlTextCheck.h"

#include <gtest/gtest.h>

using namespace kyr::platform;

namespace
{
// Room for 4096 bytes, 4 nested elements and 8 attributes. The table has cases at and beyond the
// last two: nested (4) passes and nested (5) fails, eight attributes pass and nine fail.
constexpr XmlTextLimits limits { 4096, 4, 8 };

std::string nested (int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<e>";
        close = "</e>" + close;
    }
    return open + close;
}
} // namespace

TEST (XmlTextCheck, PassesWhatJuceWritesAndRefusesWhatItsParserCannotTake)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool passes;
    };
    // Some refusals sit just past an edge. 1114112 is 0x110000, one more than the last code point,
    // and the self-closing e is a fifth level although it has no content. The text with the zero
    // byte needs its explicit length of 8, or the string would end after the opening tag.
    const Case cases[] {
        { "JUCE's header and escapes", R"(<?xml version="1.0" encoding="UTF-8"?> <R a="&amp;&lt;&gt;&quot;&apos;&#10;&#233;&#x1F600;">t&amp;</R>)", true },
        { "comment, CDATA and raw UTF-8", "<R><!-- & <? --><![CDATA[& <!x]]>\xc3\xa9\xf0\x9f\x98\x80</R>", true },
        { "a quoted '>' and '<'", R"(<R a="x>y" b='<'/>)", true },
        { "nesting at the limit", nested (4), true },
        { "attributes at the limit", R"(<R a="1" b="2" c="3" d="4"><C e="5" f="6" g="7" h="8"/></R>)", true },

        { "DOCTYPE with an entity", R"(<!DOCTYPE x [<!ENTITY a "&xa;">]><R _3="&a;"/>)", false },
        { "any other declaration", "<R><!ELEMENT x ANY></R>", false },
        { "an undeclared entity", R"(<R a="&a;"/>)", false },
        { "upper-case predefined entity", "<R>&AMP;</R>", false },
        { "a bare ampersand", "<R>a & b</R>", false },
        { "invalid UTF-8 after an ampersand", "<R _3=\"&\xa3\xbf\"/>", false },
        { "processing instruction in an element", "<R><?x?>t</R>", false },
        { "processing instruction after the root", "<R/><?x?>", false },
        { "declaration not at the start", "<R/><?xml version=\"1.0\"?>", false },
        { "character reference to zero", "<R>&#0;</R>", false },
        { "character reference to a surrogate", "<R>&#xD800;</R>", false },
        { "character reference beyond Unicode", "<R>&#1114112;</R>", false },
        { "reference without digits or semicolon", "<R>&#;&#12</R>", false },
        { "overlong UTF-8", "<R>\xc0\xaf</R>", false },
        { "UTF-8 surrogate", "<R>\xed\xa0\x80</R>", false },
        { "UTF-8 cut short", "<R>\xe2\x82</R>", false },
        { "a zero byte", std::string ("<R>\0</R>", 8), false },
        { "'<' inside a tag", "<R a=\"1\" <x/>", false },
        { "unterminated comment", "<R><!-- </R>", false },
        { "unterminated tag", "<R a=\"1\"", false },
        { "closing tag without opening", "</R>", false },
        { "nesting beyond the limit", nested (5), false },
        { "self-closing child beyond the limit", "<a><b><c><d><e/></d></c></b></a>", false },
        { "attributes beyond the limit", R"(<R a="1" b="2" c="3" d="4" e="5" f="6" g="7" h="8" i="9"/>)", false },
        { "larger than the limit", "<R>" + std::string (4096, 'x') + "</R>", false },
    };
    for (const auto& c : cases)
    {
        const auto error = checkXmlText (c.text, limits);
        EXPECT_EQ (error.empty(), c.passes) << c.what << ": " << error;
    }
}

TEST (XmlTextCheck, TextEndsAtItsFirstZeroByte)
{
    // The length of 10 takes in the zero byte and the five characters after it; without it the
    // view would end at the zero and there would be nothing to cut.
    EXPECT_EQ (textBeforeZero (std::string_view ("<R/>\0<?x?>", 10)), "<R/>");
    EXPECT_EQ (textBeforeZero ("<R/>"), "<R/>");
    // These four bytes encode U+10FFFF, the last code point; the next line's encode U+110000.
    EXPECT_TRUE (isValidUtf8 ("\xf4\x8f\xbf\xbf"));
    EXPECT_FALSE (isValidUtf8 ("\xf4\x90\x80\x80"));
}
