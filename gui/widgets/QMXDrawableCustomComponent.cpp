/*
 * Draws a menu row in two layers: the look and feel's ordinary item first, then a vector drawing
 * shifted 16 to the right. The row works on its own copies of the item and both drawings. Its
 * ideal size comes from the normal drawing's extent, and the highlight state picks the drawing at
 * each paint.
 */
#include "gui/widgets/QMXDrawableCustomComponent.h"

#include "gui/core/QMXDrawWithSkia.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/widgets/QMXPopupMenu.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace juce
{
QMXDrawableCustomComponent::QMXDrawableCustomComponent (const PopupMenu::Item& item, const QMXDrawingList& drawing,
                                                        const QMXDrawingList& highlighted)
    : PopupMenu::CustomComponent (true), mItem (item), mDrawing (copyDrawing (drawing)), mHighlightedDrawing (copyDrawing (highlighted))
{
    // the stored item is only drawn: a copy that owned this row would keep it alive
    mItem.customComponent = nullptr;
}

QMXDrawingList QMXDrawableCustomComponent::copyDrawing (const QMXDrawingList& drawing)
{
    QMXDrawingList copy;
    copy.mItems = drawing.mItems;
    copy.mAlpha = drawing.mAlpha;
    return copy;
}

kyr::canvas::QMXRect QMXDrawableCustomComponent::getBounds (const QMXDrawingList& drawing)
{
    // Stays unset until the first rectangle that is not empty, so the origin is not drawn into the
    // union: a single item at (10, 5) sized 20 by 10 gives the edges 10, 5, 30, 15.
    std::optional<kyr::canvas::QMXRect> all;
    for (const auto& item : drawing.mItems)
    {
        const auto& b = item.mBounds;
        const auto r = (b[2] > 0.0f && b[3] > 0.0f) ? kyr::canvas::QMXRect::makeXYWH (b[0], b[1], b[2], b[3])
                                                    : item.mPath.getBounds();
        if (r.isEmpty())
            continue;
        all = all ? kyr::canvas::QMXRect { std::min (all->left, r.left), std::min (all->top, r.top),
                                           std::max (all->right, r.right), std::max (all->bottom, r.bottom) }
                  : r;
    }
    return all.value_or (kyr::canvas::QMXRect {});
}

void QMXDrawableCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Uses the right and bottom edges, not the width and height, because painting keeps the
    // drawing's own offset. A right edge of 40.2 gives 41 + 16 = 57. The highlighted drawing is
    // not measured, so a larger one does not widen the row.
    const auto b = getBounds (mDrawing);
    idealWidth = static_cast<int> (std::ceil (b.right)) + 16;
    idealHeight = static_cast<int> (std::ceil (b.bottom));
}

void QMXDrawableCustomComponent::paintRow (kyr::canvas::QMXCanvas& canvas, int width, int height)
{
    // Under any other kind of look and feel the row stays blank, drawing included.
    auto* lookAndFeel = QMXPopupMenu::findLookAndFeel (*this);
    if (lookAndFeel == nullptr)
        return;
    const bool highlighted = isItemHighlighted();
    lookAndFeel->drawMenuItem (canvas, { 0, 0, width, height }, highlighted, mItem, PopupMenu::Options(), false);
    // The save and restore pair keeps the shift from leaking into whatever is drawn on this canvas
    // next.
    canvas.save();
    canvas.translate (16.0f, 0.0f);
    (highlighted ? mHighlightedDrawing : mDrawing).draw (canvas);
    canvas.restore();
}

void QMXDrawableCustomComponent::paint (Graphics& g)
{
    drawWithSkia (g, { 0.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight()) },
                  [&] (kyr::canvas::QMXCanvas* canvas) { paintRow (*canvas, getWidth(), getHeight()); });
}
} // namespace juce
