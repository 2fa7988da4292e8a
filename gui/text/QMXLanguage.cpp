/*
 * Maps a language index to its native name and a system language code to a language index. Nine
 * languages are recognised by the first two characters of the code alone; a code starting with
 * "zh" goes on to a scan of its later subtags, which chooses between the two Chinese scripts. No
 * state is kept between calls.
 */
#include "gui/text/QMXLanguage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace QMXLanguage
{
std::string nativeName (int language)
{
    // Indexed directly by the Language values, so the order here must follow the enum; a new
    // language needs an entry at its own index.
    static constexpr const char* names[languageCount] {
        "English",  "한국어",   "日本語", "Português", "Français", "Italiano", "Español",
        "العَرَبِيَّة", "简体中文", "繁體中文", "Asemic",    "עִבְרִית",   "None",
    };
    if (language < 0 || language >= languageCount)
        return {};
    return names[language];
}

namespace
{
// The subtags of a code after its language: "zh_HK.UTF-8" and "zh-Hant-TW@x" both read as dash-separated
// subtags, without an encoding or modifier tail (Linux locale names).
std::vector<std::string> subtagsOf (std::string_view code)
{
    // Cutting first keeps the tail out of the last subtag: "zh_HK.UTF-8" becomes "zh_HK" and then
    // "zh", "hk".
    const auto tail = code.find_first_of (".@");
    if (tail != std::string_view::npos)
        code = code.substr (0, tail);
    std::vector<std::string> subtags;
    std::string current;
    for (const char c : code)
    {
        if (c == '-' || c == '_')
        {
            subtags.push_back (current);
            current.clear();
        }
        else
        {
            // std::tolower is undefined for negative values, hence the unsigned char cast. Lower
            // case lets the caller compare "Hant" and "HANT" alike.
            current.push_back (static_cast<char> (std::tolower (static_cast<unsigned char> (c))));
        }
    }
    // The last subtag has no dash after it, so it is stored here. Even an empty code gives one
    // (empty) subtag.
    subtags.push_back (current);
    return subtags;
}

int chineseFromCode (std::string_view code)
{
    const auto subtags = subtagsOf (code);
    // Index 0 is the language itself. The first known subtag wins: "zh-Hans-HK" returns Simplified
    // at "hans" and never reaches "hk".
    for (std::size_t i = 1; i < subtags.size(); ++i)
    {
        const auto& tag = subtags[i];
        // a script subtag comes before a region and decides
        if (tag == "hans" || tag == "chs")
            return ChineseSimplified;
        if (tag == "hant" || tag == "cht")
            return ChineseTraditional;
        if (tag == "tw" || tag == "hk" || tag == "mo")
            return ChineseTraditional;
    }
    return ChineseSimplified;
}
} // namespace

int languageFromCode (std::string_view code)
{
    struct Prefix
    {
        const char* prefix;
        int language;
    };
    static constexpr std::array<Prefix, 9> prefixes { { { "en", English }, { "ko", Korean }, { "ja", Japanese },
                                                        { "pt", Portuguese }, { "fr", French }, { "it", Italian },
                                                        { "es", Spanish }, { "ar", Arabic }, { "he", Hebrew } } };
    if (code.size() >= 2)
        for (const auto& entry : prefixes)
            if (code.substr (0, 2) == entry.prefix)
                return entry.language;
    if (code == "zh-CHS")
        return ChineseSimplified;
    if (code.substr (0, 2) == "zh")
        return chineseFromCode (code);
    return English;
}
} // namespace QMXLanguage
