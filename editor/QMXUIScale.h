#pragma once
// Window-size rules of the editor: the zoom steps the toolbars and the Window Size menu offer, and the
// window size that follows from the host's scale, the chosen percent and the advanced pane.

namespace QMXUIScale
{
// Design widths with the advanced pane open and closed, and the design height.
inline constexpr int baseWidthPaneOpen = 826;
inline constexpr int baseWidthPaneClosed = 466;
inline constexpr int baseHeight = 428;

// The AAX wrapper's window may not be narrower than this; other formats allow 100 pixels.
inline constexpr int minimumWidthAAX = 453;
inline constexpr int minimumWidthOther = 100;
// juce::AudioProcessor::wrapperType_AAX, kept as a number so this header needs no JUCE.
inline constexpr int wrapperTypeAAX = 5;

// The offered sizes in percent, ascending.
inline constexpr int zoomSteps[] { 80, 100, 120, 140, 200 };

struct ZoomSteps
{
    bool canGrow = false;
    bool canShrink = false;
    float previous = 100.0f;
    float next = 100.0f;
};

// The steps around currentPercent among those whose width (step / 100 x baseWidth) is at least
// minimumWidth: previous and next are the neighbours of the closest step (the smaller on a tie).
ZoomSteps findZoomSteps (int currentPercent, int minimumWidth, int baseWidth);

struct WindowSize
{
    int width = 0;
    int height = 0;
    // Window width / base width / host scale.
    float uiScale = 0.0f;
};

int minimumWindowWidth (int wrapperType);

// The window for a host scale, a UI scale (percent x 0.01) and the pane state, in single precision.
WindowSize computeWindowSize (float hostScale, float scale, bool advancedPaneOpen, int minimumWidth);
} // namespace QMXUIScale
