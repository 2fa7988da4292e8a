#pragma once
// Builds the drawing document (English) and the translation table (languages 1..11) as JSON: background
// panels and edges, section titles, parameter names and decorations, and choice names, the texts as
// glyph outlines from QMXTextOutliner and, for the asemic language, seeded scribbles of the same widths.

#include "data/drawing/generator/QMXTextOutliner.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace kyr::drawing
{
// translations.tsv: one row per English text, one column per language code. A cell may list shorter
// forms after the text, each after " | ", for places where the full text does not fit.
class QMXTranslationTable
{
public:
    static QMXTranslationTable read (const std::string& path);

    const std::vector<std::string>& codes() const noexcept { return mCodes; }
    // The forms of the text in the language, longest first ("en" gives the English forms); a text
    // without a row stays as it is. "Reserved 7" is found through the row "Reserved {n}".
    std::vector<std::string> forms (const std::string& english, const std::string& code) const;
    // The first form.
    std::string translate (const std::string& english, const std::string& code) const;

private:
    std::string translateNumber (const std::string& text, const std::string& code) const;

    std::vector<std::string> mCodes; // the columns after "en"
    std::map<std::string, std::map<std::string, std::vector<std::string>>> mRows;
};

struct QMXDrawings
{
    nlohmann::json document;
    nlohmann::json translations;
};

QMXDrawings buildDrawings (const QMXTextOutliner& outliner, const QMXTranslationTable& table);
} // namespace kyr::drawing
