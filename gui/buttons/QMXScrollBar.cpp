/*
 * Keeps a visible range inside total limits, both as doubles, and maps it to a thumb in whole
 * pixels along the bar. Clicks, drags and the wheel all pass through setCurrentRange, which
 * constrains the request, refreshes the thumb and emits moved when something changed. The thumb
 * geometry then goes to the Painter as one locked copy, with the hover state in an atomic beside
 * it, so painting does not read the bar's own fields.
 */
#include "gui/buttons/QMXScrollBar.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace juce
{
namespace
{
// half away from zero
int roundAway (double v) noexcept
{
    return static_cast<int> (std::round (v));
}
} // namespace

QMXScrollBar::QMXScrollBar (bool isVertical)
    : vertical (isVertical ? 1 : 0)
{
    painter = std::make_shared<Painter> (scaffold, isVertical);
    setPainter (painter);
}

QMXScrollBar::~QMXScrollBar() = default;

void QMXScrollBar::setRangeLimits (double start, double end)
{
    end = std::max (end, start);
    if (start == totalStart && end == totalEnd)
        return;
    totalStart = start;
    totalEnd = end;
    setCurrentRange (visibleStart, visibleEnd);
    // Needed even after the call above, which returns early when the visible range stays the same
    // although new limits change the thumb.
    updateThumb();
}

bool QMXScrollBar::setCurrentRange (double start, double end)
{
    const double length = end - start;
    const double total = totalEnd - totalStart;
    double s = totalStart, e = totalEnd;
    // A request as long as the limits or longer becomes the full range.
    if (length < total)
    {
        // The length is kept and the range is shifted inside. With limits 0 to 100, asking for 90
        // to 120 gives 70 to 100, and -10 to 20 gives 0 to 30.
        s = totalStart > start ? totalStart : std::min (totalEnd - length, start);
        e = std::max (s, s + length);
    }
    if (s == visibleStart && e == visibleEnd)
        return false;
    visibleStart = s;
    visibleEnd = e;
    // The thumb is brought up to date before the signal, so listeners find it in step with the
    // range.
    updateThumb();
    moved.emit (this, visibleStart);
    return true;
}

void QMXScrollBar::updateThumb()
{
    const double total = totalEnd - totalStart;
    const double length = visibleEnd - visibleStart;
    const int twoT = 2 * thickness();

    // A 200 pixel bar showing 25 of 100 units gets a thumb of 25 * 200 / 100 = 50 pixels.
    int size = total > 0.0 ? roundAway (length * thumbAreaSize / total) : thumbAreaSize;
    // Twice the thickness is the shortest thumb: on a bar 8 thick, a computed 4 becomes 16.
    if (size < twoT)
        size = std::min (twoT, thumbAreaSize - 1);
    // with no room for a thumb the rule above would give -1
    size = std::clamp (size, 0, std::max (thumbAreaSize, 0));

    int start = thumbAreaStart;
    // Scales the free pixels by the hidden part of the range, so the thumb touches the end exactly
    // when the range does. For the 50 pixel thumb and a visible start of 30, that is 150 * 30 / 75
    // = 60.
    if (total > length)
        start += roundAway ((thumbAreaSize - size) * (visibleStart - totalStart) / (total - length));

    applyVisibility();
    if (start != thumbStart || size != thumbSize)
    {
        thumbStart = start;
        thumbSize = size;
        publishThumb();
        markNeedsRepaint();
    }
}

void QMXScrollBar::applyVisibility()
{
    const double total = totalEnd - totalStart;
    const double length = visibleEnd - visibleStart;
    // The qualified call bypasses the override below, which would overwrite the owner's wish with
    // the computed state.
    Component::setVisible (wantedVisible && total > length && length > 0.0);
}

void QMXScrollBar::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == wantedVisible)
        return;
    wantedVisible = shouldBeVisible;
    applyVisibility();
}

void QMXScrollBar::publishThumb()
{
    painter->setThumbData ({ thumbAreaSize, thumbStart, thumbSize, 2 * thickness() });
}

void QMXScrollBar::resized()
{
    const int length = vertical != 0 ? getHeight() : getWidth();
    // A bar 8 thick needs 48 pixels for a thumb. Below that the area is empty at the middle, so
    // presses before the middle page back and the others page forward.
    if (length < 2 * thickness() + 32)
    {
        thumbAreaStart = length / 2;
        thumbAreaSize = 0;
    }
    else
    {
        thumbAreaStart = 0;
        thumbAreaSize = length;
    }
    // updateThumb publishes just for a changed start or size, so a change of the area size alone
    // has to be sent from here.
    publishThumb();
    updateThumb();
}

int QMXScrollBar::positionAlong (const MouseEvent& event) const noexcept
{
    return vertical != 0 ? event.getPosition().y : event.getPosition().x;
}

void QMXScrollBar::mouseDown (const MouseEvent& event)
{
    draggingThumb = false;
    const int p = positionAlong (event);
    dragStartValue = visibleStart;
    dragStartPosition = lastPosition = p;
    const double length = visibleEnd - visibleStart;
    // A press beside the thumb pages by one visible length: 40 to 60 becomes 20 to 40, or 60 to 80
    // on the other side.
    if (p < thumbStart)
        setCurrentRange (visibleStart - length, visibleStart);
    else if (p >= thumbStart + thumbSize)
        setCurrentRange (visibleEnd, visibleEnd + length);
    else
        draggingThumb = 2 * thickness() < thumbAreaSize && thumbSize < thumbAreaSize;
}

void QMXScrollBar::mouseDrag (const MouseEvent& event)
{
    const int p = positionAlong (event);
    if (draggingThumb && p != lastPosition && thumbSize < thumbAreaSize)
    {
        const double length = visibleEnd - visibleStart;
        const double total = totalEnd - totalStart;
        // Measured from the press and not from the last event, so rounding does not build up. With
        // 75 hidden units and 150 free pixels, a 10 pixel drag moves the range by 5. The size test
        // above keeps the divisor from being zero.
        const double start = dragStartValue + (total - length) * (p - dragStartPosition) / (thumbAreaSize - thumbSize);
        setCurrentRange (start, start + length);
    }
    lastPosition = p;
}

void QMXScrollBar::mouseUp (const MouseEvent&)
{
    draggingThumb = false;
    markNeedsRepaint();
}

void QMXScrollBar::setHoveredFrom (const MouseEvent& event)
{
    painter->hovered.store (event.eventComponent == this && isMouseOver (false));
}

void QMXScrollBar::mouseMove (const MouseEvent& event)
{
    setHoveredFrom (event);
}

void QMXScrollBar::mouseEnter (const MouseEvent& event)
{
    setHoveredFrom (event);
    markNeedsRepaint();
}

void QMXScrollBar::mouseExit (const MouseEvent&)
{
    painter->hovered.store (false);
    markNeedsRepaint();
}

void QMXScrollBar::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    double d = 10.0 * (vertical != 0 ? wheel.deltaY : wheel.deltaX);
    // A small wheel movement still counts as one whole step: a delta of 0.03 gives 0.3, which is
    // raised to 1.
    if (d != 0.0 && std::abs (d) < 1.0)
        d = d < 0.0 ? -1.0 : 1.0;
    const double c = d * singleStep;
    // A positive delta moves the range towards its start.
    setCurrentRange (visibleStart - c, std::max (visibleEnd - c, visibleStart - c));
}

// --- painter ----------------------------------------------------------------------------------------

QMXScrollBar::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, bool isVertical)
    : mScaffold (scaffold),
      mVertical (isVertical)
{
}

void QMXScrollBar::Painter::setThumbData (const ThumbData& data)
{
    // The lock covers the whole copy, so a paint cannot mix old and new numbers.
    const std::lock_guard<KYRSpinLock> guard (mLock);
    mThumb = data;
}

QMXScrollBar::Painter::ThumbData QMXScrollBar::Painter::getThumbData() const
{
    const std::lock_guard<KYRSpinLock> guard (mLock);
    return mThumb;
}

std::uint32_t QMXScrollBar::Painter::hoverColour (std::uint32_t argb) noexcept
{
    // A channel of 64 becomes 255 - 191 * 0.8 = 102.2, cut to 102, while 255 stays 255.
    const auto lighten = [] (std::uint32_t c) { return static_cast<std::uint32_t> (255.0 - (255.0 - c) * 0.8); };
    return (argb & 0xff000000u) | (lighten ((argb >> 16) & 0xffu) << 16) | (lighten ((argb >> 8) & 0xffu) << 8)
           | lighten (argb & 0xffu);
}

void QMXScrollBar::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    const auto [areaSize, start, size, twoT] = getThumbData();
    // An empty area skips the edge line as well as the thumb.
    if (areaSize <= 0)
        return;
    using kyr::canvas::QMXRect;
    const float w = static_cast<float> (scaffold->mBounds[2]);
    const float h = static_cast<float> (scaffold->mBounds[3]);

    canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, 1.0f, h), kyr::canvas::QMXPaint (scaffold->getColour (0x1000401)));

    const float t = twoT < areaSize ? static_cast<float> (size) : 0.0f;
    // A vertical thumb starts one pixel in, leaving the edge line uncovered.
    const QMXRect thumb = mVertical ? QMXRect::makeXYWH (1.0f, static_cast<float> (start), w - 1.0f, t)
                                    : QMXRect::makeXYWH (static_cast<float> (start), 0.0f, t, h);
    // Insets the thumb by a pixel on each side; the maxima stop a tiny thumb from turning inside
    // out.
    const QMXRect inner { thumb.left + 1.0f, thumb.top + 1.0f, std::max (thumb.right - 1.0f, thumb.left + 1.0f),
                          std::max (thumb.bottom - 1.0f, thumb.top + 1.0f) };
    const std::uint32_t base = scaffold->getColour (0x1000400);
    kyr::canvas::QMXPaint fill (hovered.load() ? hoverColour (base) : base);
    fill.setAntiAlias (true);
    canvas->drawRoundRect (inner, 4.0f, fill);
}
} // namespace juce
