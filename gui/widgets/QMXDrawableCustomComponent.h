#pragma once
// juce::QMXDrawableCustomComponent: a menu row that draws a vector drawing beside its item's tick
// column (the choice menus of the indexed controls), with a second drawing while highlighted.

#include "gui/drawing/QMXDrawingItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class QMXDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    QMXDrawableCustomComponent (const PopupMenu::Item& item, const QMXDrawingList& drawing, const QMXDrawingList& highlighted);

    // a copy of the list's items and alpha
    static QMXDrawingList copyDrawing (const QMXDrawingList& drawing);
    // the union of the items' rectangles (their stored bounds when not empty, else their path's);
    // (0, 0, 0, 0) for an empty list
    static kyr::canvas::QMXRect getBounds (const QMXDrawingList& drawing);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (Graphics& g) override;

    // paints the row into a canvas whose origin is the row's top-left
    void paintRow (kyr::canvas::QMXCanvas& canvas, int width, int height);

private:
    PopupMenu::Item mItem;
    QMXDrawingList mDrawing;
    QMXDrawingList mHighlightedDrawing;
};
} // namespace juce
