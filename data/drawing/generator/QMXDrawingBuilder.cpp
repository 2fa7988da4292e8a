#include "data/drawing/generator/QMXDrawingBuilder.h"

#include "data/drawing/generator/QMXLayoutDesign.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kyr::drawing
{
using canvas::QMXPath;
using canvas::QMXPathVerb;
using Json = nlohmann::json;
using namespace layout;

namespace
{
constexpr std::uint32_t black = 0xFF000000;
// Inter's cap height as a fraction of the size: Latin lines are centred on their capitals
constexpr float capHeight = 0.7275f;

const Rect mainArea { 0, 0, mainWidth, height };
const Rect advancedArea { 0, 0, advancedWidth, height };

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
    radius = std::min ({ radius, r.w * 0.5f, r.h * 0.5f });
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

// A 1-pixel stroke lies on the half pixel inside the rectangle's edge.
Rect strokeInset (const Rect& r)
{
    return { r.x + 0.5f, r.y + 0.5f, r.w - 1.0f, r.h - 1.0f };
}

Json fillStyle (std::uint32_t fill)
{
    return { { "fill", Json::array ({ "f", fill }) } };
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

// The same path filled (or stroked) with a colour picked from each layer's palette.
template <typename Pick>
Json filled (const QMXPath& path, Pick pick, const Rect& bounds)
{
    return drawingObject (path, fillStyle (pick (normalPalette())), fillStyle (pick (darkPalette())), bounds);
}

template <typename Pick>
Json stroked (const QMXPath& path, Pick pick, const Rect& bounds)
{
    return drawingObject (path, strokeStyle (pick (normalPalette())), strokeStyle (pick (darkPalette())), bounds);
}

// A shadow: a blurred copy of the outline (its fill is never drawn), clipped to clip.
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

Rect valueAreaOf (int index)
{
    const auto& a = parameterInfos[index].activeArea;
    return { a.x, a.y, a.width, a.height };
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

void addTiles (Json& list, const std::vector<Tile>& tiles, float dx, const Rect& whole)
{
    for (const auto& tile : tiles)
    {
        const auto area = tile.area.translated (dx, 0);
        if (tile.backdrop)
            list.push_back (drawingObject (roundRect (area, tileRadius), fillStyle (normalPalette().backdrop),
                                           fillStyle (darkPalette().backdrop), whole));
        else
            list.push_back (filled (roundRect (area, tileRadius), [] (const Palette& p) { return p.tile; }, whole));
        const auto edge = tile.backdrop ? Json (strokeStyle (normalPalette().backdropEdge)) : strokeStyle (normalPalette().edge);
        const auto darkEdge = tile.backdrop ? Json (strokeStyle (darkPalette().backdropEdge)) : strokeStyle (darkPalette().edge);
        list.push_back (drawingObject (roundRect (strokeInset (area), tileRadius - 0.5f), edge, darkEdge, whole));
    }
}

// A frame on a dark backdrop for a control of the side column or the settings row.
Json backdropFrame (int index, float dx, const Rect& whole)
{
    const auto r = boundsOfParameter (index).translated (dx, 0);
    const auto& outline = parameterInfos[index].outline;
    const Rect frame { r.x + outline.x, r.y + outline.y, outline.width, outline.height };
    return drawingObject (roundRect (frame, std::max (parameterInfos[index].cornerRadius, 3.0f)),
                          strokeStyle (normalPalette().backdropFrame), strokeStyle (darkPalette().backdropFrame), whole);
}

// The main view: the tiles left of the advanced pane, which stays transparent so that the sliding
// pages beneath it show.
Json mainBackground()
{
    const Rect whole = mainArea;
    Json list = Json::array();
    list.push_back (filled (plainRect ({ 0, 0, paneX, height }), [] (const Palette& p) { return p.base; }, whole));

    // shadows kept left of the pane: a fine one round the main panel, soft ones under the dark column and banner
    const Rect clip { 0, 0, paneX, height };
    list.push_back (shadowObject (roundRect ({ 1, 1, 402, 374 }, tileRadius), 1.5f, clip, whole));
    list.push_back (shadowObject (roundRect (mainTiles()[8].area, tileRadius), 4.0f, clip, whole));
    list.push_back (shadowObject (roundRect (mainTiles()[9].area, tileRadius), 4.0f, clip, whole));

    addTiles (list, mainTiles(), 0.0f, whole);
    for (const auto& divider : mainDividers())
        list.push_back (filled (plainRect (divider), [] (const Palette& p) { return p.edge; }, whole));
    for (const int index : { 0, 22 })
        list.push_back (backdropFrame (index, 0.0f, whole));
    return list;
}

// The advanced pane's three pages side by side, each with its selector and settings row, which do
// not slide: every page carries their backdrop at its own offset.
Json advancedBackground()
{
    const Rect whole = advancedArea;
    Json list = Json::array();
    list.push_back (filled (plainRect ({ paneX, 0, advancedWidth - paneX, height }), [] (const Palette& p) { return p.base; }, whole));
    for (int page = 0; page < pageCount; ++page)
    {
        const float dx = paneX + pageStep * static_cast<float> (page);
        addTiles (list, pageTiles (page), dx, whole);
        for (const int index : { 44, 60, 61 })
            list.push_back (backdropFrame (index, pageStep * static_cast<float> (page), whole));
    }

    // covers the stereo phase slot when the channel layout hides that parameter (mono)
    const Rect slot = unionOf ({ 51, 52 }, 0);
    auto cover = drawingObject (roundRect (slot, 3), fillStyle (normalPalette().tile), fillStyle (darkPalette().tile), whole);
    cover["hideIfParametersVisible"] = Json::array ({ 51 });
    list.push_back (std::move (cover));
    return list;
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
// controls of the side column and settings row (those get their frames from the background).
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
        const float top = -size * (0.45f + 0.3f * next());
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

std::uint32_t inkColour (Ink ink, const Palette& palette)
{
    switch (ink)
    {
        case Ink::text: return palette.text;
        case Ink::label: return palette.label;
        case Ink::title: return palette.title;
        case Ink::light: return lightInk;
    }
    return palette.text;
}

// Latin scripts share Inter's capitals, so their lines are centred on the cap height; the others on
// their ink.
bool isLatinScript (const std::string& code)
{
    return code == "en" || code == "pt" || code == "fr" || code == "it" || code == "es" || code == "zxx";
}

class TextSetter
{
public:
    TextSetter (const QMXTextOutliner& outliner, const QMXTranslationTable& table) : mOutliner (outliner), mTable (table) {}

    // The text in the language, set into its box: at its design size when it fits, else at the
    // largest size down to the smallest text size that fits, else in the next shorter form the
    // translation table gives. A text that fits in no form is an error of the design.
    Json draw (const PlacedText& text, const std::string& code, const Rect& bounds, std::uint32_t salt) const
    {
        std::vector<std::vector<std::string>> forms;
        std::size_t formCount = 1;
        for (const auto& line : text.lines)
        {
            forms.push_back (mTable.forms (line, code == "zxx" ? "en" : code));
            formCount = std::max (formCount, forms.back().size());
        }
        for (std::size_t form = 0; form < formCount; ++form)
        {
            // a form may break itself into lines ("\\n" in the table)
            std::vector<std::string> lines;
            for (const auto& lineForms : forms)
            {
                const auto& chosen = lineForms[std::min (form, lineForms.size() - 1)];
                for (std::size_t at = 0;;)
                {
                    const auto end = chosen.find ("\\n", at);
                    lines.push_back (chosen.substr (at, end == std::string::npos ? std::string::npos : end - at));
                    if (end == std::string::npos)
                        break;
                    at = end + 2;
                }
            }
            for (float size = text.style.size; size >= smallestTextSize - 0.01f; size -= 0.5f)
                if (auto path = set (lines, code, text, size, salt))
                {
                    const bool asemic = code == "zxx";
                    auto style = [&] (const Palette& p)
                    {
                        const auto colour = inkColour (text.style.ink, p);
                        return asemic ? strokeStyle (colour) : fillStyle (colour);
                    };
                    return drawingObject (*path, style (normalPalette()), style (darkPalette()), bounds);
                }
        }
        std::string all;
        for (const auto& line : text.lines)
            all += (all.empty() ? "" : " / ") + line;
        char box[64];
        std::snprintf (box, sizeof box, "%.1f x %.1f", static_cast<double> (text.box.w), static_cast<double> (text.box.h));
        mMisfits.push_back ("\"" + all + "\" (" + code + ") fits its box of " + box + " px in no form and at no size");
        return drawingObject (QMXPath(), Json::object(), Json::object(), bounds);
    }

    // Every text that fitted nowhere, for the error that ends the build.
    const std::vector<std::string>& misfits() const noexcept { return mMisfits; }

private:
    // The lines at this size placed in the box, or nothing when they do not fit.
    std::optional<QMXPath> set (const std::vector<std::string>& lines, const std::string& code, const PlacedText& text,
                                float size, std::uint32_t salt) const
    {
        const float pitch = size * 1.15f;
        std::vector<QMXPath> paths;
        for (const auto& line : lines)
        {
            if (code == "zxx")
            {
                const float width = mOutliner.measureLatin (line, size, text.style.weight);
                paths.push_back (scribble (width, size, seedOf (line, salt)));
            }
            else
            {
                paths.push_back (mOutliner.outline (line, code, size, text.style.weight).path);
            }
        }
        // each line on its baseline, aligned by its ink
        QMXPath all;
        for (std::size_t i = 0; i < paths.size(); ++i)
        {
            auto& path = paths[i];
            const auto ink = path.getBounds();
            if (ink.width() > text.box.w)
                return std::nullopt;
            float x = text.box.x + (text.box.w - ink.width()) * 0.5f - ink.left;
            if (text.align == Align::left)
                x = text.box.x - ink.left;
            else if (text.align == Align::right)
                x = text.box.right() - ink.right;
            path.transform (canvas::QMXMatrix::makeTranslate (x, pitch * static_cast<float> (i)));
            all.addPath (path);
        }
        const auto ink = all.getBounds();
        if (ink.height() > text.box.h)
            return std::nullopt;
        const float blockCaps = size * capHeight + pitch * static_cast<float> (lines.size() - 1);
        float baseline = isLatinScript (code) ? text.box.y + (text.box.h - blockCaps) * 0.5f + size * capHeight
                                              : text.box.y + (text.box.h - ink.height()) * 0.5f - ink.top;
        // a descender or an accent that would leave the box moves the block inside it
        baseline += std::max (0.0f, text.box.y - (ink.top + baseline));
        baseline -= std::max (0.0f, ink.bottom + baseline - text.box.bottom());
        all.transform (canvas::QMXMatrix::makeTranslate (0.0f, baseline));
        return all;
    }

    const QMXTextOutliner& mOutliner;
    const QMXTranslationTable& mTable;
    mutable std::vector<std::string> mMisfits;
};

std::vector<PlacedText> placedAt (const std::vector<PlacedText>& texts, float dx)
{
    auto moved = texts;
    for (auto& text : moved)
        text.box = text.box.translated (dx, 0);
    return moved;
}

Json titleList (const TextSetter& setter, const std::string& code, bool advanced)
{
    Json list = Json::array();
    std::uint32_t salt = 1;
    if (! advanced)
    {
        for (const auto& title : mainTitles())
            list.push_back (setter.draw (title, code, mainArea, salt++));
        return list;
    }
    for (int page = 0; page < pageCount; ++page)
        for (const auto& title : placedAt (pageTitles (page), paneX + pageStep * static_cast<float> (page)))
            list.push_back (setter.draw (title, code, advancedArea, salt++));
    return list;
}

// The box a choice text must fit in, in the control's coordinates: its value area (for the page
// selector the value's own segment), clear of the arrows that the long lists draw inside it.
Rect choiceBox (int index, int value)
{
    const auto& info = parameterInfos[index];
    Rect area = valueAreaOf (index);
    if (info.controlKind == QMXControlKind::pageSelector || info.controlKind == QMXControlKind::toggle)
    {
        const auto& segment = info.choiceAreas[static_cast<std::size_t> (value)];
        area = { segment.x - info.bounds.x, segment.y - info.bounds.y, segment.width, segment.height };
    }
    return area;
}

Rect choiceFitBox (int index, const Rect& area)
{
    const float side = parameterInfos[index].controlKind == QMXControlKind::longChoiceList ? 10.0f : 1.0f;
    return { area.x + side, area.y, area.w - 2.0f * side, area.h };
}

Json choiceLabel (const TextSetter& setter, int index, int value, const std::string& code)
{
    const auto area = choiceBox (index, value);
    auto text = choiceText (index, value);
    text.box = choiceFitBox (index, area);
    // the controls centre the drawing's bounds on the value area, so the text keeps its place
    return Json::array ({ setter.draw (text, code, area, static_cast<std::uint32_t> (index * 64 + value)) });
}

// Short scale ticks at the slider's marks, along the drag axis from the bounds' origin: across a
// vertical fader at both sides of the thumb's path, under a horizontal one.
void addTicks (Json& list, int index, float from, float to, const Rect& r)
{
    const auto& info = parameterInfos[index];
    for (const auto& mark : info.tickLabels)
    {
        const float at = std::round ((mark.spanStart + mark.spanEnd) * 0.5f) - 0.5f;
        const Rect tick = info.horizontal ? Rect { at, from, 1.0f, to - from } : Rect { from, at, to - from, 1.0f };
        list.push_back (filled (plainRect (tick), [] (const Palette& p) { return p.groove; }, r));
    }
}

Json decoration (int index)
{
    const auto r = boundsOfParameter (index);
    const auto& info = parameterInfos[index];
    const auto area = valueAreaOf (index);
    Json list = Json::array();
    auto groove = [] (const Palette& p) { return p.groove; };
    if (info.controlKind == QMXControlKind::slider && info.controlStyle != QMXControlStyle::amount)
    {
        // a fader: a groove along the thumb's path, ticks beside the thumb (vertical) or under it
        const float thumb = static_cast<float> (info.controlSize);
        if (! info.horizontal)
        {
            list.push_back (filled (roundRect ({ r.w * 0.5f - 2, area.y, 4, area.h }, 2), groove, r));
            const float side = std::floor ((r.w - thumb) * 0.5f);
            addTicks (list, index, 1.0f, side - 1.0f, r);
            addTicks (list, index, r.w - side + 1.0f, r.w - 1.0f, r);
        }
        else
        {
            list.push_back (filled (roundRect ({ area.x, r.h * 0.5f - 2, area.w, 4 }, 2), groove, r));
            addTicks (list, index, r.h - 7.0f, r.h - 3.0f, r);
        }
        return list;
    }
    if (info.controlKind == QMXControlKind::slider)
    {
        const bool small = info.controlSize < 20 && index != 2 && index != 7 && index != 13;
        if (! small)
        {
            // the title's amounts: a frame round the letters
            list.push_back (stroked (roundRect (strokeInset ({ 2, 2, r.w - 4, r.h - 4 }), 4), groove, r));
            return list;
        }
        // a hairline along the track and ticks in the strip below the thumb
        const float half = static_cast<float> (info.controlSize) * 0.5f;
        if (info.horizontal)
        {
            const float y = std::round (r.h * 0.5f) - 0.5f;
            list.push_back (filled (plainRect ({ area.x, y, area.w, 1 }), groove, r));
            addTicks (list, index, y + half + 1.0f, y + half + 4.0f, r);
        }
        else
        {
            const float x = std::round (r.w * 0.5f) - 0.5f;
            list.push_back (filled (plainRect ({ x, area.y, 1, area.h }), groove, r));
            addTicks (list, index, x + half + 1.0f, x + half + 4.0f, r);
        }
        return list;
    }
    // choices and switches: a frame round the value area, below the name label when one heads it
    Rect frame = area;
    if (const auto label = nameLabel (index); label && label->box.bottom() > area.y && label->box.y < area.y + area.h * 0.5f)
    {
        const float centre = area.y + area.h * 0.5f;
        frame.y = label->box.bottom() + 1.0f;
        frame.h = 2.0f * (centre - frame.y);
    }
    list.push_back (stroked (roundRect (strokeInset (frame), std::max (info.cornerRadius, 3.0f)), groove, r));
    return list;
}

// Every language-keyed section for one language.
void addLanguage (Json& root, const TextSetter& setter, const std::string& code)
{
    root["clump-labels"][code] = titleList (setter, code, false);
    root["clump-labels-adv"][code] = titleList (setter, code, true);
    for (int index = 0; index < kNumParameters; ++index)
        if (const auto label = nameLabel (index))
            root["param-labels"][std::to_string (index)][code]
                = Json::array ({ setter.draw (*label, code, boundsOfParameter (index), static_cast<std::uint32_t> (index)) });
    for (const int index : choiceParameters())
    {
        const auto count = static_cast<int> (parameterInfos[index].choiceLabels.size());
        for (int value = 0; value < count; ++value)
            root["param-string-translations"][std::to_string (index)][std::to_string (value)][code]
                = choiceLabel (setter, index, value, code);
    }
}

std::vector<std::string> splitForms (const std::string& cell)
{
    std::vector<std::string> forms;
    std::size_t at = 0;
    while (true)
    {
        const auto bar = cell.find (" | ", at);
        forms.push_back (cell.substr (at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            return forms;
        at = bar + 3;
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
        auto english = splitForms (cells[0]);
        auto& row = table.mRows[english.front()];
        row["en"] = std::move (english);
        for (std::size_t i = 0; i < table.mCodes.size(); ++i)
            row[table.mCodes[i]] = splitForms (cells[i + 1]);
    }
    return table;
}

std::vector<std::string> QMXTranslationTable::forms (const std::string& english, const std::string& code) const
{
    const auto row = mRows.find (english);
    if (row != mRows.end())
        if (const auto text = row->second.find (code); text != row->second.end())
            return text->second;
    if (code != "en")
        if (const auto translated = translateNumber (english, code); translated != english)
            return { translated };
    return { english };
}

std::string QMXTranslationTable::translate (const std::string& english, const std::string& code) const
{
    return forms (english, code).front();
}

std::string QMXTranslationTable::translateNumber (const std::string& text, const std::string& code) const
{
    // "Word 12": the row "Word {n}"
    const auto space = text.find_last_of (' ');
    if (space == std::string::npos || space + 1 >= text.size()
        || ! std::all_of (text.begin() + static_cast<long> (space) + 1, text.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return text;
    const auto row = mRows.find (text.substr (0, space) + " {n}");
    if (row == mRows.end())
        return text;
    const auto cell = row->second.find (code);
    if (cell == row->second.end())
        return text;
    auto translated = cell->second.front();
    const auto at = translated.find ("{n}");
    if (at != std::string::npos)
        translated.replace (at, 3, text.substr (space + 1));
    return translated;
}

QMXDrawings buildDrawings (const QMXTextOutliner& outliner, const QMXTranslationTable& table)
{
    const TextSetter setter (outliner, table);
    QMXDrawings drawings;
    auto& doc = drawings.document;
    doc["bg"] = mainBackground();
    doc["bg-adv"] = advancedBackground();
    for (int index = 0; index < kNumParameters; ++index)
        doc["param-labels"][std::to_string (index)]["en"] = Json::array();
    for (int index = 0; index < kNumParameters; ++index)
        if (hasDecoration (index))
            doc["param-bgs"][std::to_string (index)] = decoration (index);
    addLanguage (doc, setter, "en");
    doc["hud-controls"] = Json::object();
    doc["flags"] = { { "arm", Json::array() } };

    auto& translations = drawings.translations;
    translations = Json::object();
    for (unsigned language = 1; language <= 11; ++language)
        addLanguage (translations, setter, languageCodeForIndex (language));
    if (! setter.misfits().empty())
    {
        std::string message = "texts that do not fit the layout:";
        for (const auto& misfit : setter.misfits())
            message += "\n  " + misfit;
        throw std::runtime_error (message);
    }
    return drawings;
}
} // namespace kyr::drawing
