#pragma once
// Reading pictures of the editor: where the placement tables put each display, control and button in
// a picture of a given size and pane state, and the pixel measures the picture tests assert on.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hosteditor::pictures
{
// The editor's placement (written by kyr-editor-geometry), in unscaled editor coordinates.
struct Geometry
{
    struct Item
    {
        juce::Rectangle<float> bounds;
        int page = -1; // advanced page, -1 outside the pane
        juce::Colour primary;
        juce::Colour secondary;
        int row = 0; // buttons: 0 task column, 1 main toolbar, 2 banner
    };
    struct Preference
    {
        std::string file;
        std::string name;
    };

    static Geometry load (const std::string& path);

    const Item& element (int id) const { return elements.at (id); }
    const Item& parameter (int index) const { return parameters.at (index); }
    const Item& button (int id) const { return buttons.at (id); }
    // window size at a scale (host scale times UI scale), as the editor computes it
    juce::Point<int> windowSize (bool paneOpen, float scale) const;

    int closedWidth = 0;
    int openWidth = 0;
    int height = 0;
    int pageStep = 0;
    int pageParameter = 0;
    std::map<int, Item> elements;
    std::map<int, Item> parameters;
    std::map<int, Item> buttons;
    Preference darkMode;
    Preference uiScale;

    // the buttons the tests press
    static constexpr int advancedButton = 0;
    static constexpr int zoomInButton = 17;
};

// One picture's frame of reference: editor coordinates to the picture's pixels.
struct View
{
    const Geometry& geometry;
    bool paneOpen;
    int page;
    int width;
    int height;

    float scale() const { return static_cast<float> (width) / static_cast<float> (paneOpen ? geometry.openWidth : geometry.closedWidth); }
    // an item of the main layout, or of the advanced page shown (its page slid into the window)
    juce::Rectangle<int> toWindow (juce::Rectangle<float> bounds, int itemPage = -1) const;
    juce::Rectangle<int> toWindow (const Geometry::Item& item) const { return toWindow (item.bounds, item.page); }
};

// Share of grid points (every third pixel) whose colour differs by more than a small step, leaving out
// the areas given; 1 when the sizes differ.
double changedShare (const juce::Image& a, const juce::Image& b, const std::vector<juce::Rectangle<int>>& leftOut = {});

// Share of grid points that are black: nothing has drawn there (the editor clears to a grey).
double undrawnShare (const juce::Image& image);

// The areas of a view where displays move by themselves (meters, scopes, spectrum): every display
// element in sight but the title, which changes only with the parameters.
std::vector<juce::Rectangle<int>> liveAreas (const View& view);
// --- measures --------------------------------------------------------------------------------------

using PixelTest = std::function<bool (juce::Colour)>;

// A colour of the hue family of the reference: coloured (its largest channel at least minChroma
// above its smallest) with a hue within tolerance degrees. Blending with a grey backdrop (anti-aliasing,
// transparency) keeps the hue, so a display's strokes keep passing over either theme's panels.
PixelTest ofHue (juce::Colour reference, int minChroma = 10, float tolerance = 25.0f);

// The smallest rectangle holding every pixel of the area that passes; empty when none does.
juce::Rectangle<int> extentOf (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test);

// The share of the area's columns that hold at least one passing pixel.
double columnShare (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test);

// Vertical lines across at least half of the area's height: runs of columns whose pixels, in at least
// half of the rows, are all lighter or all darker by 4 levels or more than the pixels three columns to
// either side. Returns the number of such lines.
int verticalLines (const juce::Image& image, juce::Rectangle<int> area);

// The smallest rectangle holding every pixel of the area that differs between the two pictures.
juce::Rectangle<int> changedExtent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio (juce::Colour a, juce::Colour b);

// An icon in a button's area: the backdrop is the area's commonest colour, the icon's pixels those
// that differ clearly from it, and the icon's contrast the one that minPixels of them reach (its
// strokes' core: anti-aliasing leaves a thin stroke few pixels of its full colour, and a stray pixel
// does not decide). icon is the colour of the pixel that sets the contrast.
struct IconContrast
{
    juce::Colour backdrop;
    juce::Colour icon;
    int pixels = 0;
    double contrast = 1.0;
};
IconContrast iconContrast (const juce::Image& image, juce::Rectangle<int> button, int minPixels);

// The round handles of the colour in the area, about diameter across (each disc's centre and radius
// are measured), and the text painted on each: textPixels inside the disc that differ clearly from the
// handle's colour, of which rimPixels lie against the rim (within 1.5 pixels at the 36-pixel size,
// inside the rim's anti-aliasing).
struct Handle
{
    juce::Rectangle<int> disc;
    int textPixels = 0;
    int rimPixels = 0;
};
std::vector<Handle> findHandles (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int diameter);
} // namespace hosteditor::pictures
