#pragma once
// The editor's designed layout, as data for the drawing generator: the colours of both layers, the
// tiles (section panels) of the main view and of every advanced page, the section titles, the name
// label of each control that shows one, and the drawn form of every choice text.
//
// The grid: the controls' rectangles come from the parameter table and are packed edge to edge, so
// the tiles follow them with a 2-pixel gutter (tile edges 1 pixel inside the outermost controls of a
// section) and a 5-pixel corner. Every title starts 6 pixels inside its tile, in the strip above the
// controls it heads; every name label sits in its control's free strip (below a fader, left of a
// horizontal amount, above a slider's thumb), centred on the control's track or left on the tile's
// title line. Texts come in four styles: page titles (11 px bold), section titles (10 px bold), labels
// (9 px semibold, the smallest text size the editor uses anywhere) and choice texts (10 px medium).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyr::drawing
{
struct Rect
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

    float right() const noexcept { return x + w; }
    float bottom() const noexcept { return y + h; }
    Rect translated (float dx, float dy) const noexcept { return { x + dx, y + dy, w, h }; }
};

// Colours of one layer.
struct Palette
{
    std::uint32_t base;     // the window behind the tiles
    std::uint32_t tile;     // section panels
    std::uint32_t edge;     // tile outlines and dividers
    std::uint32_t groove;   // control frames, tracks and scale ticks
    std::uint32_t text;     // choice texts
    std::uint32_t label;    // name labels
    std::uint32_t title;    // section and page titles
    std::uint32_t backdrop; // the side column, banner and settings row: dark in both layers
    std::uint32_t backdropEdge;
    std::uint32_t backdropFrame; // frames of the controls on the backdrop
};

// White: texts and frames on the dark backdrops and on lit buttons, in both layers.
inline constexpr std::uint32_t lightInk = 0xFFFFFFFF;

enum class Ink
{
    text,
    label,
    title,
    light
};

struct TextStyle
{
    float size;      // the design size in pixels; a text that does not fit its box is set smaller
    float weight;    // of the variable text font
    Ink ink;
};

inline constexpr float smallestTextSize = 9.0f;
inline constexpr TextStyle pageTitleStyle { 11.0f, 700.0f, Ink::title };
inline constexpr TextStyle titleStyle { 10.0f, 700.0f, Ink::title };
inline constexpr TextStyle labelStyle { 9.0f, 600.0f, Ink::label };
inline constexpr TextStyle choiceStyle { 10.0f, 500.0f, Ink::text };

enum class Align
{
    left,
    centre,
    right
};

// Text in a box: each line is an English text that the translation table translates on its own.
struct PlacedText
{
    std::vector<std::string> lines;
    Rect box;
    Align align = Align::centre;
    TextStyle style = labelStyle;
};

struct Tile
{
    Rect area;
    bool backdrop = false; // the dark backdrop instead of the theme's tile colour
};

namespace layout
{
const Palette& normalPalette();
const Palette& darkPalette();

constexpr float mainWidth = 826.0f;
constexpr float advancedWidth = 1554.0f;
constexpr float height = 428.0f;
// the main background ends where the advanced pane begins; the pane's pages start here, one step apart
constexpr float paneX = 466.0f;
constexpr float pageStep = 364.0f;
constexpr float pageWidth = 360.0f;
constexpr int pageCount = 3;
constexpr float tileRadius = 5.0f;

// The main view's tiles (left of paneX) and its divider lines.
const std::vector<Tile>& mainTiles();
const std::vector<Rect>& mainDividers();
// The tiles of one advanced page, in page coordinates (x from 0 at the page's left edge).
const std::vector<Tile>& pageTiles (int page);

// Section titles and labels of the layout itself, in editor coordinates: the main view's (which also
// name the settings row's controls, fixed over the sliding pages) and one page's, in page coordinates.
const std::vector<PlacedText>& mainTitles();
const std::vector<PlacedText>& pageTitles (int page);

// The name label of a parameter's control, in the control's coordinates; none for most controls.
std::optional<PlacedText> nameLabel (int parameter);
// The drawn form of a choice: its lines and style (the box is the control's value area).
PlacedText choiceText (int parameter, int value);
} // namespace layout
} // namespace kyr::drawing
