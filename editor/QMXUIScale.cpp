#include "editor/QMXUIScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace QMXUIScale
{
ZoomSteps findZoomSteps (int currentPercent, int minimumWidth, int baseWidth)
{
    int fitting[std::size (zoomSteps)] {};
    int count = 0;
    for (const int step : zoomSteps)
        if (static_cast<float> (step) / 100.0f * static_cast<float> (baseWidth) >= static_cast<float> (minimumWidth))
            fitting[count++] = step;

    ZoomSteps result;
    if (count == 0)
        return result;

    result.canGrow = currentPercent < fitting[count - 1];
    result.canShrink = currentPercent > fitting[0];

    // Strictly smaller distances only, so a tie keeps the smaller step. In 64 bits: the current percent
    // may be any int.
    int closest = 0;
    for (int i = 1; i < count; ++i)
        if (std::llabs (static_cast<long long> (fitting[i]) - currentPercent)
            < std::llabs (static_cast<long long> (fitting[closest]) - currentPercent))
            closest = i;

    result.previous = static_cast<float> (fitting[std::max (closest - 1, 0)]);
    result.next = static_cast<float> (fitting[std::min (closest + 1, count - 1)]);
    return result;
}

int minimumWindowWidth (int wrapperType) { return wrapperType == wrapperTypeAAX ? minimumWidthAAX : minimumWidthOther; }

WindowSize computeWindowSize (float hostScale, float scale, bool advancedPaneOpen, int minimumWidth)
{
    const float base = static_cast<float> (advancedPaneOpen ? baseWidthPaneOpen : baseWidthPaneClosed);
    // A host may hand over any scale: the width is capped before the conversion to int, which would be
    // undefined beyond its range (NaN counts as 0).
    constexpr float widestWindow = 65536.0f;
    const float rawWidth = std::floor (std::max (0.0f, hostScale * scale) * base);
    const int raw = static_cast<int> (std::min (rawWidth, widestWindow));

    WindowSize size;
    size.width = std::max (minimumWidth, raw);
    const float width = static_cast<float> (size.width);
    size.height = static_cast<int> (std::floor (width / base * static_cast<float> (baseHeight)));
    size.uiScale = width / base / hostScale;
    return size;
}
} // namespace QMXUIScale
