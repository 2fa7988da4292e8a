#pragma once
// The interface languages, their English names (the names the language preference stores and shows as
// its labels), their native names (what the language menu shows) and the language of a system code.

#include <string>
#include <string_view>

namespace QMXLanguage
{
// 12 means the user made no explicit choice. It is not called None: X11 defines None as a macro.
enum Language : int
{
    English = 0,
    Korean = 1,
    Japanese = 2,
    Portuguese = 3,
    French = 4,
    Italian = 5,
    Spanish = 6,
    Arabic = 7,
    ChineseSimplified = 8,
    ChineseTraditional = 9,
    Asemic = 10,
    Hebrew = 11,
    NoLanguage = 12
};

inline constexpr int languageCount = 13;

// The English name of a language index; empty outside 0..12.
inline std::string englishName (int language)
{
    static constexpr const char* names[languageCount] {
        "English", "Korean",  "Japanese",          "Portuguese",         "French", "Italian", "Spanish",
        "Arabic",  "ChineseSimplified", "ChineseTraditional", "Asemic", "Hebrew",  "None",
    };
    if (language < 0 || language >= languageCount)
        return {};
    return names[language];
}

// The native name of a language index; empty outside 0..12.
std::string nativeName (int language);

// The language of a system language code such as "en-US", "pt_BR.UTF-8" or "zh-Hant-TW": 0..11, English
// for anything unknown. Chinese codes of Taiwan, Hong Kong and Macau, and Traditional script codes, give
// Traditional Chinese; every other Chinese code Simplified.
int languageFromCode (std::string_view code);
} // namespace QMXLanguage
