/*
 * Paints the label beside a child component and sets up the labelled text editor. paintLabel keeps
 * nothing and shapes its texts anew on each call. The constructor without an editor creates one
 * and passes it to the other, so that the base class and mEditor share the same object.
 */
#include "gui/textedit/QMXComponentWithLabel.h"

namespace juce
{
void QMXLabelPainting::paintLabel (kyr::canvas::QMXCanvas& canvas, const std::string& label, bool optional,
                                   const Rectangle<int>& labelArea)
{
    const auto area = kyr::canvas::QMXRect::makeXYWH (static_cast<float> (labelArea.getX()), static_cast<float> (labelArea.getY()),
                                                      static_cast<float> (labelArea.getWidth()),
                                                      static_cast<float> (labelArea.getHeight()));
    // The mark is right-aligned in the same area where the label is left-aligned, so in a narrow
    // area the two can overlap, with the label on top.
    if (optional)
        QMXTextLine::drawText (canvas, area, "Optional", QMXTextStyle (1, 10.0f, 0x88FFFFFFu, 2, 0xff111111u, 0.0f), 1);
    QMXTextLine::drawText (canvas, area, label, QMXTextStyle (0, 14.0f, 0xFFFFFFFFu, 0, 0xff111111u, 0.0f), 1);
}

QMXTextEditorWithLabel::QMXTextEditorWithLabel (int childWidth, int childHeight, const String& label, int labelWidth,
                                                int gapX, int marginY, bool optional)
    : QMXTextEditorWithLabel (std::make_shared<QMXTextEditor>(), childWidth, childHeight, label, labelWidth, gapX, marginY, optional)
{
}

// The base class is initialised before the members, so it gets its copy of the pointer before the
// move into mEditor empties the parameter.
QMXTextEditorWithLabel::QMXTextEditorWithLabel (std::shared_ptr<QMXTextEditor> editor, int childWidth, int childHeight,
                                                const String& label, int labelWidth, int gapX, int marginY, bool optional)
    : QMXComponentWithLabel<QMXTextEditor> (editor, childWidth, childHeight, label, labelWidth, gapX, marginY, optional),
      mEditor (std::move (editor))
{
    // This has to go through mEditor, as the editor parameter is null after the move.
    mEditor->setTextStyle (QMXTextStyle (0, 18.0f, 0xFFFFFFFFu, 0, 0xff111111u, 0.0f));
}
} // namespace juce
