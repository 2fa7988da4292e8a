#include "data/drawing/generator/QMXDrawingBuilder.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kyr::drawing
{
using canvas::QMXPath;
using canvas::QMXPathVerb;
using Json = nlohmann::json;

namespace
{
// Colours of the normal and the dark layer.
struct Palette
{
    std::uint32_t base, panel, edge, divider, groove, text;
};
constexpr Palette normalColours { 0xFFE4E0DA, 0xFFF7F7F7, 0xFFB9B3AA, 0xFFCBC5BC, 0xFFD6D1C9, 0xFF2E2B28 };
constexpr Palette darkColours { 0xFF18191C, 0xFF26282C, 0xFF45484E, 0xFF36393E, 0xFF3A3D43, 0xFFE6E2DC };
constexpr std::uint32_t black = 0xFF000000;

constexpr float mainWidth = 826.0f;
constexpr float advancedWidth = 1554.0f;
constexpr float layoutHeight = 428.0f;
constexpr float titleSize = 8.5f;
constexpr float labelSize = 7.5f;

struct Rect
{
    float x, y, w, h;
};

Json boundsOf (const Rect& r)
{
    return Json::array ({ r.x, r.y, r.w, r.h });
}

double rounded (float v)
{
    return std::round (static_cast<double> (v) * 100.0) / 100.0;
}

// "sk_pts" and "sk_verbs" of a path, coordinates to a hundredth
void putPath (Json& object, const QMXPath& path)
{
    Json points = Json::array();
    for (const auto& p : path.points())
        points.push_back (Json::array ({ rounded (p.x), rounded (p.y) }));
    Json verbs = Json::array();
    for (const auto verb : path.verbs())
        verbs.push_back (static_cast<int> (verb));
    object["sk_pts"] = std::move (points);
    object["sk_verbs"] = std::move (verbs);
}

// A rounded rectangle of lines and cubic corners (the document's verbs are 0, 1, 2, 4 and 5).
QMXPath roundRect (const Rect& r, float radius)
{
    const float k = radius * 0.5523f;
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    QMXPath path;
    path.moveTo (x0 + radius, y0).lineTo (x1 - radius, y0);
    path.cubicTo (x1 - radius + k, y0, x1, y0 + radius - k, x1, y0 + radius).lineTo (x1, y1 - radius);
    path.cubicTo (x1, y1 - radius + k, x1 - radius + k, y1, x1 - radius, y1).lineTo (x0 + radius, y1);
    path.cubicTo (x0 + radius - k, y1, x0, y1 - radius + k, x0, y1 - radius).lineTo (x0, y0 + radius);
    path.cubicTo (x0, y0 + radius - k, x0 + radius - k, y0, x0 + radius, y0).close();
    return path;
}

QMXPath plainRect (const Rect& r)
{
    QMXPath path;
    path.moveTo (r.x, r.y).lineTo (r.x + r.w, r.y).lineTo (r.x + r.w, r.y + r.h).lineTo (r.x, r.y + r.h).close();
    return path;
}

Json fillStyle (std::uint32_t fill)
{
    return { { "fill", Json::array ({ "f", fill }) } };
}

Json fillStrokeStyle (std::uint32_t fill, std::uint32_t stroke)
{
    return { { "fill", Json::array ({ "f", fill }) }, { "stroke", Json::array ({ stroke, 1 }) } };
}

Json strokeStyle (std::uint32_t stroke)
{
    return { { "stroke", Json::array ({ stroke, 1 }) } };
}

Json drawingObject (const QMXPath& path, Json normal, Json dark, const Rect& bounds)
{
    Json object { { "default", std::move (normal) }, { "dark", std::move (dark) }, { "tag", "generated" } };
    putPath (object, path);
    object["bounds"] = boundsOf (bounds);
    return object;
}

// A panel's shadow: a blurred copy of its outline (its fill is never drawn), clipped to clip.
Json shadowObject (const QMXPath& path, float radius, const Rect& clip, const Rect& bounds)
{
    auto style = [&] (double opacity)
    {
        return Json { { "fill", Json::array ({ "f", black }) },
                      { "shadow", Json::array ({ radius, opacity, boundsOf (clip), black }) } };
    };
    return drawingObject (path, style (0.3), style (0.5), bounds);
}

Rect boundsOfParameter (int index)
{
    const auto& b = parameterInfos[index].bounds;
    return { b.x, b.y, b.width, b.height };
}

Rect unionOf (std::initializer_list<int> parameters, float margin)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const int index : parameters)
    {
        const auto r = boundsOfParameter (index);
        x0 = std::min (x0, r.x);
        y0 = std::min (y0, r.y);
        x1 = std::max (x1, r.x + r.w);
        y1 = std::max (y1, r.y + r.h);
    }
    return { x0 - margin, y0 - margin, x1 - x0 + 2 * margin, y1 - y0 + 2 * margin };
}

bool isDisplay (int index)
{
    return parameterInfos[index].controlKind == QMXControlKind::sketch;
}

// Whether a parameter's control lies in the layout: the main panel, the side column and settings row,
// and the advanced pages that the layout shows (page 0 only in the narrow one).
bool inLayout (int index, bool advanced)
{
    const auto& info = parameterInfos[index];
    if (info.panelGroup != QMXPanelGroup::advancedPane && info.panelGroup != QMXPanelGroup::pageSelector)
        return true;
    return advanced || info.advancedPage <= 0;
}

Json background (bool advanced)
{
    const float width = advanced ? advancedWidth : mainWidth;
    const Rect whole { 0, 0, width, layoutHeight };
    const int pages = advanced ? 3 : 1;
    Json list = Json::array();
    auto add = [&] (const QMXPath& path, Json normal, Json dark)
    { list.push_back (drawingObject (path, std::move (normal), std::move (dark), whole)); };

    add (plainRect (whole), fillStyle (normalColours.base), fillStyle (darkColours.base));

    const Rect mainPanel { 4, 4, 396, 370 };
    const Rect sidebar { 407, 4, 56, 420 };
    list.push_back (shadowObject (roundRect (mainPanel, 8), 4.0f, whole, whole));
    add (roundRect (mainPanel, 8), fillStrokeStyle (normalColours.panel, normalColours.edge),
         fillStrokeStyle (darkColours.panel, darkColours.edge));
    list.push_back (shadowObject (roundRect (sidebar, 6), 4.0f, whole, whole));
    add (roundRect (sidebar, 6), fillStrokeStyle (normalColours.panel, normalColours.edge),
         fillStrokeStyle (darkColours.panel, darkColours.edge));
    for (int page = 0; page < pages; ++page)
    {
        const Rect panel { 468.0f + 364.0f * static_cast<float> (page), 4, 356, 420 };
        add (roundRect (panel, 6), fillStrokeStyle (normalColours.panel, normalColours.edge),
             fillStrokeStyle (darkColours.panel, darkColours.edge));
    }

    // the divider between the main panel and the side column, with a fine shadow of its own
    const Rect divider { 404, 8, 1, 412 };
    list.push_back (shadowObject (plainRect (divider), 1.5f, { 402, 0, 5, static_cast<int> (layoutHeight) }, whole));
    add (plainRect (divider), fillStyle (normalColours.divider), fillStyle (darkColours.divider));

    // section edges around the groups of controls
    std::vector<Rect> sections { unionOf ({ 3, 4, 5, 57 }, 3), unionOf ({ 8, 9, 10, 45 }, 3), unionOf ({ 12, 13, 14 }, 2),
                                 unionOf ({ 15, 16, 17, 18, 19, 20, 21 }, 2), unionOf ({ 23, 24, 32, 33 }, 2) };
    if (advanced)
    {
        sections.push_back (unionOf ({ 34, 42 }, 2));
        sections.push_back (unionOf ({ 58, 59 }, 2));
        sections.push_back (unionOf ({ 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56 }, 2));
    }
    for (const auto& section : sections)
        add (roundRect (section, 4), strokeStyle (normalColours.edge), strokeStyle (darkColours.edge));

    // an edge round every control that the layout shows (the displays draw their own)
    for (int index = 0; index < kNumParameters; ++index)
    {
        if (isDisplay (index) || ! inLayout (index, advanced))
            continue;
        const auto r = boundsOfParameter (index);
        add (roundRect ({ r.x + 1, r.y + 1, r.w - 2, r.h - 2 }, 3), strokeStyle (normalColours.groove),
             strokeStyle (darkColours.groove));
    }

    if (advanced)
    {
        // covers the stereo phase slot when the channel layout hides that parameter (mono)
        const Rect slot = unionOf ({ 51, 52 }, 0);
        auto cover = drawingObject (roundRect (slot, 3), fillStrokeStyle (normalColours.panel, normalColours.edge),
                                    fillStrokeStyle (darkColours.panel, darkColours.edge), whole);
        cover["hideIfParametersVisible"] = Json::array ({ 51 });
        list.push_back (std::move (cover));
    }
    return list;
}

struct Title
{
    const char* text;
    Rect area;
    bool advancedOnly;
};

const std::vector<Title>& titles()
{
    static const std::vector<Title> list {
        { "TUBE", { 75, 145, 113, 12 }, false },          { "TAPE", { 216, 145, 113, 12 }, false },
        { "METER", { 405, 98, 60, 12 }, false },          { "POWER", { 405, 228, 60, 12 }, false },
        { "FILTER", { 470, 8, 290, 20 }, false },         { "EMPHASIS", { 834, 8, 290, 20 }, true },
        { "MAINS RIPPLE", { 1198, 8, 352, 20 }, true },   { "WOW & FLUTTER", { 1198, 104, 172, 24 }, true },
    };
    return list;
}

// Name labels of the controls that show one.
const std::map<int, const char*>& parameterNames()
{
    static const std::map<int, const char*> names {
        { 1, "DRIVE" },      { 4, "BIAS" },           { 5, "NOISE" },         { 9, "BIAS" },        { 10, "NOISE" },
        { 11, "OUTPUT" },    { 15, "MIX" },           { 16, "TUBE" },         { 17, "TAPE" },       { 18, "OPTO" },
        { 19, "FILTER" },    { 20, "EMPHASIS" },      { 21, "WOW / RIPPLE" }, { 24, "TILT" },       { 32, "TRIM" },
        { 33, "CALIBRATION" }, { 34, "TILT" },        { 42, "TRIM" },         { 44, "HQ" },         { 45, "WOW" },
        { 47, "SPEED" },     { 49, "WOW SPEED" },     { 51, "STEREO PHASE" }, { 53, "RANDOM" },     { 55, "WET/DRY" },
        { 57, "RIPPLE" },    { 58, "MAINS" },         { 59, "FILTER" },       { 60, "IN" },         { 61, "OUT" },
    };
    return names;
}

// The discrete parameters whose choices the controls draw as text (the displays' scales are not drawn).
std::vector<int> choiceParameters()
{
    std::vector<int> list;
    for (int index = 0; index < kNumParameters; ++index)
        if (! parameterInfos[index].choiceLabels.empty() && ! isDisplay (index))
            list.push_back (index);
    return list;
}

// Parameters with a decoration behind the control: every control but the displays and the small
// controls of the side column and settings row.
bool hasDecoration (int index)
{
    const auto& info = parameterInfos[index];
    return ! isDisplay (index) && info.panelGroup != QMXPanelGroup::sideColumn
        && info.panelGroup != QMXPanelGroup::settingsRow && info.panelGroup != QMXPanelGroup::pageSelector;
}

// An asemic scribble as wide as the English text: loops of a seeded height, one per letter's width.
QMXPath scribble (float width, float size, std::uint32_t seed)
{
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 16777216.0f;
    };
    QMXPath path;
    const float step = size * 0.55f;
    const int loops = std::max (1, static_cast<int> (std::lround (width / step)));
    const float pitch = width / static_cast<float> (loops);
    float x = 0.0f;
    path.moveTo (0.0f, -size * 0.2f);
    for (int i = 0; i < loops; ++i)
    {
        const float top = -size * (0.45f + 0.35f * next());
        const float lean = pitch * (0.2f * next() - 0.1f);
        path.cubicTo (x + pitch * 0.2f + lean, top, x + pitch * 0.9f + lean, top, x + pitch, -size * (0.1f + 0.2f * next()));
        x += pitch;
    }
    return path;
}

std::uint32_t seedOf (const std::string& text, std::uint32_t salt)
{
    std::uint32_t h = 2166136261u ^ salt;
    for (const unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

class TextDrawer
{
public:
    TextDrawer (const QMXTextOutliner& outliner, const QMXTranslationTable& table) : mOutliner (outliner), mTable (table) {}

    // The text of the language centred in area (its origin at origin), one drawing object.
    Json draw (const std::string& english, const std::string& code, const Rect& area, const Rect& bounds, float size,
               bool bold, std::uint32_t salt) const
    {
        if (code == "zxx")
        {
            const float width = mOutliner.measureLatin (english, size, bold);
            auto path = scribble (width, size, seedOf (english, salt));
            path.transform (canvas::QMXMatrix::makeTranslate (area.x + (area.w - width) * 0.5f, baseline (area, size)));
            return drawingObject (path, strokeStyle (normalColours.text), strokeStyle (darkColours.text), bounds);
        }
        auto text = mOutliner.outline (mTable.translate (english, code), code, size, bold);
        text.path.transform (canvas::QMXMatrix::makeTranslate (area.x + (area.w - text.advance) * 0.5f, baseline (area, size)));
        return drawingObject (text.path, fillStyle (normalColours.text), fillStyle (darkColours.text), bounds);
    }

private:
    static float baseline (const Rect& area, float size) { return area.y + area.h * 0.5f + size * 0.36f; }

    const QMXTextOutliner& mOutliner;
    const QMXTranslationTable& mTable;
};

Json titleList (const TextDrawer& drawer, const std::string& code, bool advanced)
{
    Json list = Json::array();
    const Rect whole { 0, 0, advanced ? advancedWidth : mainWidth, layoutHeight };
    std::uint32_t salt = 1;
    for (const auto& title : titles())
        if (advanced || ! title.advancedOnly)
            list.push_back (drawer.draw (title.text, code, title.area, whole, titleSize, true, salt++));
    return list;
}

Json nameLabel (const TextDrawer& drawer, int index, const std::string& code)
{
    const auto r = boundsOfParameter (index);
    // a line of text at the top of the control, in the control's own coordinates
    return Json::array ({ drawer.draw (parameterNames().at (index), code, { 0, 0, r.w, 12 }, r, labelSize, false,
                                       static_cast<std::uint32_t> (index)) });
}

Json choiceLabel (const TextDrawer& drawer, int index, int value, const std::string& code)
{
    const auto r = boundsOfParameter (index);
    const Rect area { 0, 0, r.w, r.h };
    return Json::array ({ drawer.draw (parameterInfos[index].choiceLabels[static_cast<std::size_t> (value)], code, area,
                                       area, labelSize, false, static_cast<std::uint32_t> (index * 64 + value)) });
}

Json decoration (int index)
{
    const auto r = boundsOfParameter (index);
    const auto& info = parameterInfos[index];
    Json list = Json::array();
    if (info.controlKind == QMXControlKind::slider && info.controlStyle != QMXControlStyle::amount)
    {
        // the track of a fader
        const Rect track = r.w >= r.h ? Rect { 4, r.h * 0.5f - 2, r.w - 8, 4 } : Rect { r.w * 0.5f - 2, 4, 4, r.h - 8 };
        list.push_back (drawingObject (roundRect (track, 2), fillStyle (normalColours.groove),
                                       fillStyle (darkColours.groove), r));
    }
    else
    {
        list.push_back (drawingObject (roundRect ({ 0.5f, 0.5f, r.w - 1, r.h - 1 }, 3), strokeStyle (normalColours.groove),
                                       strokeStyle (darkColours.groove), r));
    }
    return list;
}

// Every language-keyed section for one language.
void addLanguage (Json& root, const TextDrawer& drawer, const std::string& code)
{
    root["clump-labels"][code] = titleList (drawer, code, false);
    root["clump-labels-adv"][code] = titleList (drawer, code, true);
    for (const auto& [index, name] : parameterNames())
        root["param-labels"][std::to_string (index)][code] = nameLabel (drawer, index, code);
    for (const int index : choiceParameters())
    {
        const auto count = static_cast<int> (parameterInfos[index].choiceLabels.size());
        for (int value = 0; value < count; ++value)
            root["param-string-translations"][std::to_string (index)][std::to_string (value)][code]
                = choiceLabel (drawer, index, value, code);
    }
}
} // namespace

QMXTranslationTable QMXTranslationTable::read (const std::string& path)
{
    std::ifstream in (path);
    if (! in)
        throw std::runtime_error ("cannot read " + path);
    QMXTranslationTable table;
    std::string line;
    bool header = true;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream fields (line);
        for (std::string cell; std::getline (fields, cell, '\t');)
            cells.push_back (cell);
        if (header)
        {
            if (cells.empty() || cells[0] != "en")
                throw std::runtime_error (path + ": the first column must be \"en\"");
            table.mCodes.assign (cells.begin() + 1, cells.end());
            header = false;
            continue;
        }
        if (cells.size() != table.mCodes.size() + 1)
            throw std::runtime_error (path + ": a row of the wrong width: " + line);
        for (std::size_t i = 0; i < table.mCodes.size(); ++i)
            table.mRows[cells[0]][table.mCodes[i]] = cells[i + 1];
    }
    return table;
}

std::string QMXTranslationTable::translate (const std::string& english, const std::string& code) const
{
    auto lookup = [&] (const std::string& key) -> const std::string*
    {
        const auto row = mRows.find (key);
        if (row == mRows.end())
            return nullptr;
        const auto text = row->second.find (code);
        return text == row->second.end() ? nullptr : &text->second;
    };
    if (const auto* text = lookup (english))
        return *text;
    // "Word 12": the row "Word {n}"
    const auto space = english.find_last_of (' ');
    if (space != std::string::npos && space + 1 < english.size()
        && std::all_of (english.begin() + static_cast<long> (space) + 1, english.end(), [] (char c) { return c >= '0' && c <= '9'; }))
    {
        if (const auto* pattern = lookup (english.substr (0, space) + " {n}"))
        {
            auto text = *pattern;
            const auto at = text.find ("{n}");
            text.replace (at, 3, english.substr (space + 1));
            return text;
        }
    }
    return english;
}

QMXDrawings buildDrawings (const QMXTextOutliner& outliner, const QMXTranslationTable& table)
{
    const TextDrawer drawer (outliner, table);
    QMXDrawings drawings;
    auto& doc = drawings.document;
    doc["bg"] = background (false);
    doc["bg-adv"] = background (true);
    for (int index = 0; index < kNumParameters; ++index)
        doc["param-labels"][std::to_string (index)]["en"] = Json::array();
    for (int index = 0; index < kNumParameters; ++index)
        if (hasDecoration (index))
            doc["param-bgs"][std::to_string (index)] = decoration (index);
    addLanguage (doc, drawer, "en");
    doc["hud-controls"] = Json::object();
    doc["flags"] = { { "arm", Json::array() } };

    auto& translations = drawings.translations;
    translations = Json::object();
    for (unsigned language = 1; language <= 11; ++language)
        addLanguage (translations, drawer, languageCodeForIndex (language));
    return drawings;
}
} // namespace kyr::drawing
