#pragma once
// Text as outlines for the drawing generator: shapes a line with HarfBuzz (bidi, Arabic joining) in
// the font that covers its script and returns the glyph outlines, y down, from the baseline origin.

#include "platform/canvas/QMXFont.h"
#include "platform/canvas/QMXPath.h"

#include <string>
#include <string_view>

namespace kyr::drawing
{
struct QMXOutlinedText
{
    canvas::QMXPath path;
    float advance = 0.0f;
};

class QMXTextOutliner
{
public:
    struct Fonts
    {
        std::string latin;           // the variable text font (wght axis)
        std::string cjk;             // Chinese, Japanese and Korean
        std::string arabicHebrew;
        std::string arabicHebrewBold;
    };

    explicit QMXTextOutliner (const Fonts& fonts);

    // The text at size px in the font of the language's script; bold for section titles.
    QMXOutlinedText outline (std::string_view utf8, const std::string& languageCode, float size, bool bold) const;
    // The advance of the text in the Latin font, without outlines.
    float measureLatin (std::string_view utf8, float size, bool bold) const;

private:
    canvas::QMXFont fontFor (const std::string& languageCode, float size, bool bold) const;

    canvas::QMXTypefaceRef mLatinRegular, mLatinBold, mCjk, mArabicHebrew, mArabicHebrewBold;
};
} // namespace kyr::drawing
