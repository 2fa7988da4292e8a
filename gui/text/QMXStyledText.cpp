/*
 * Places segments end to end in their own coordinates, then fits their union box into a rectangle
 * with a single matrix when drawing. Segments are added without a lock, so they must be complete
 * before setReady (true), whose release store pairs with the acquire load in draw.
 */
#include "gui/text/QMXStyledText.h"

#include <algorithm>
#include <cmath>

using namespace kyr::canvas;

void QMXStyledText::addSegment (std::string_view utf8, const QMXTextStyle& style)
{
    auto& line = mSegments.emplace_back();
    line.setText (utf8, style, { mAdvance, 0.0f });
    // The width is the shaped advance: segments 30 and 12 wide start at 0 and 30, and a third
    // would start at 42.
    mAdvance += line.bounds().width();
}

QMXRect QMXStyledText::unionBox() const
{
    if (mSegments.empty())
        return {};
    // Starting from a real box rather than a zero one keeps the point (0, 0) from being pulled
    // into the union.
    QMXRect u = mSegments.front().bounds();
    for (const auto& s : mSegments)
    {
        const auto& b = s.bounds();
        u = { std::min (u.left, b.left), std::min (u.top, b.top), std::max (u.right, b.right), std::max (u.bottom, b.bottom) };
    }
    return u;
}

QMXRect QMXStyledText::bounds() const
{
    const auto u = unionBox();
    return QMXRect::makeXYWH (u.left, u.top, u.width(), u.height());
}

QMXMatrix QMXStyledText::transformFor (const QMXRect& rect, float scale) const
{
    const auto u = unionBox();
    float tx;
    // The matrix scales before it translates, so the edge is subtracted scaled: rect.left 100,
    // u.left 4 and scale 2 give 92, and 4 * 2 + 92 is 100.
    if (mPlacement == 1)
        tx = rect.left - u.left * scale;
    else if (mPlacement == 2)
        tx = rect.right - u.right * scale;
    else
        tx = (rect.left + rect.right) * 0.5f - (u.left + u.right) * 0.5f * scale;
    const float ty = (rect.top + rect.bottom) * 0.5f - (u.top + u.bottom) * 0.5f * scale;
    return { scale, 0.0f, tx, 0.0f, scale, ty };
}

void QMXStyledText::draw (QMXCanvas& canvas, const QMXRect& rect, float scale) const
{
    if (! isReady())
        return;
    const int count = canvas.save();
    canvas.concat (transformFor (rect, scale));
    // One layer fades the row as a whole, so overlapping glyphs do not show through each other.
    // Alpha 0.5 gives 127.5, rounded to 128.
    if (mAlpha != 1.0f)
        canvas.saveLayerAlpha (nullptr, static_cast<std::uint8_t> (std::lround (std::clamp (mAlpha, 0.0f, 1.0f) * 255.0f)));
    for (const auto& segment : mSegments)
        segment.draw (canvas, {}, {});
    // Going back to the saved count also closes the alpha layer when one was opened.
    canvas.restoreToCount (count);
}
