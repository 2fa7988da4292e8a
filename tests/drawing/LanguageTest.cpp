/*
 * Checks the two directions between a system locale code and a language index: codes must resolve
 * to the expected index, and an index must give its names and a code that resolves back to it.
 * Codes that match no language, including empty and one-letter ones, must come out as 0.
 */
#include "gui/text/QMXLanguage.h"

#include "definition/QMXParameterHelpers.h"

#include <gtest/gtest.h>

TEST (Language, FromSystemCode)
{
    struct Case
    {
        const char* code;
        int language;
    };
    // Script or region decides between the two Chinese entries: TW, HK, MO, Hant and CHT give 9,
    // while bare "zh" gives 8. Encoding and modifier endings such as ".UTF-8@x" must not disturb
    // the match.
    const Case cases[] {
        { "en-GB", 0 },      { "en_US.UTF-8", 0 }, { "ko-KR", 1 },       { "ja_JP.UTF-8", 2 },   { "pt-BR", 3 },
        { "fr-CA", 4 },      { "it-IT", 5 },       { "es-419", 6 },      { "ar-EG", 7 },         { "he-IL", 11 },
        { "zh-CHS", 8 },     { "zh-Hans", 8 },     { "zh-Hans-HK", 8 },  { "zh-CN", 8 },         { "zh_SG", 8 },
        { "zh", 8 },         { "zh-TW", 9 },       { "zh_HK.UTF-8", 9 }, { "zh_MO.UTF-8@x", 9 }, { "zh-Hant-TW", 9 },
        { "zh-Hant", 9 },    { "zh-CHT", 9 },      { "de-DE", 0 },       { "e", 0 },             { "", 0 },
        { "C", 0 },          { "POSIX", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QMXLanguage::languageFromCode (c.code), c.language) << '"' << c.code << '"';
}

TEST (Language, NamesAndCodes)
{
    EXPECT_EQ (QMXLanguage::englishName (8), "ChineseSimplified");
    EXPECT_EQ (QMXLanguage::nativeName (1), "한국어");
    EXPECT_EQ (QMXLanguage::nativeName (9), "繁體中文");
    EXPECT_EQ (QMXLanguage::nativeName (10), "Asemic");
    EXPECT_EQ (QMXLanguage::nativeName (12), "None");
    // Indices just below and above the range 0 to 12 must give empty names.
    for (const int outside : { -1, 13, 1000 })
    {
        EXPECT_EQ (QMXLanguage::englishName (outside), "");
        EXPECT_EQ (QMXLanguage::nativeName (outside), "");
    }
    // every language but "none" maps back to itself from its own code
    for (int language = 0; language <= 11; ++language)
    {
        if (language != QMXLanguage::Asemic)
        {
            EXPECT_EQ (QMXLanguage::languageFromCode (languageCodeForIndex (static_cast<unsigned> (language))), language)
                << language;
        }
    }
}
