#pragma once
// Text as outlines for the drawing generator: shapes a line with HarfBuzz (bidi, Arabic joining) in
// the font that covers its script and returns the glyph outlines, y down, from the baseline origin.

#include "platform/canvas/QMXFont.h"
#include "platform/canvas/QMXPath.h"

#include <map>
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

    // The text at size px in the font of the language's script; weight is the variable font's wght
    // (the fonts of other scripts have a regular and, from 650 on, a bold face or none).
    QMXOutlinedText outline (std::string_view utf8, const std::string& languageCode, float size, float weight) const;
    // The advance of the text in the Latin font, without outlines.
    float measureLatin (std::string_view utf8, float size, float weight) const;

private:
    canvas::QMXFont fontFor (const std::string& languageCode, float size, float weight) const;
    const canvas::QMXTypefaceRef& latinAt (float weight) const;

    canvas::QMXTypefaceRef mLatin, mCjk, mArabicHebrew, mArabicHebrewBold;
    // instances of the Latin font by weight, made when first asked for
    mutable std::map<float, canvas::QMXTypefaceRef> mLatinByWeight;
};
} // namespace kyr::drawing
