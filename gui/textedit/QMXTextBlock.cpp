/*
 * Builds a paragraph on the component side and gives it up once it is laid out, so later setText
 * calls go to a different paragraph from the one being drawn. The order is setText or setLines
 * first, then setBoundsForWidth. The style is read at each setText, so a style change affects only
 * text added afterwards.
 */
#include "gui/textedit/QMXTextBlock.h"

namespace juce
{
QMXTextStyle QMXTextBlock::defaultStyle() { return QMXTextStyle (1, 14.0f, 0xFFFFFFFFu, 0, 0xff111111u, 0.0f); }

QMXTextBlock::QMXTextBlock() : mPainter (std::make_shared<Painter>()), mStyle (defaultStyle()) { setPainter (mPainter); }

void QMXTextBlock::ensureParagraph()
{
    if (mParagraph == nullptr)
        mParagraph = std::make_shared<QMXParagraph>();
    mParagraph->reset (false);
}

void QMXTextBlock::setText (const std::string& utf8)
{
    // ensureParagraph resets whatever it finds, so it runs only when there is no text to lose.
    if (mParagraph == nullptr || mParagraph->isEmpty())
        ensureParagraph();
    mParagraph->setText (utf8, mStyle);
}

std::string QMXTextBlock::joinLines (const std::vector<std::string>& lines)
{
    std::string joined;
    for (const auto& line : lines)
    {
        joined += line;
        // The lines "a", "b\n" and "c" give "a b\nc ". Testing for empty first keeps back() off an
        // empty string.
        if (line.empty() || line.back() != '\n')
            joined += ' ';
    }
    return joined;
}

void QMXTextBlock::setLines (const std::vector<std::string>& lines) { setText (joinLines (lines)); }

void QMXTextBlock::setBoundsForWidth (int x, int y, int width, int horizontalPadding, int verticalPadding)
{
    if (mParagraph == nullptr || mParagraph->isEmpty())
        return;
    mParagraph->layout (static_cast<float> (width - horizontalPadding));
    setBounds (x, y, width, static_cast<int> (mParagraph->getHeight() + static_cast<float> (verticalPadding)));
    // the painter keeps this paragraph; the next text starts a new one
    mPainter->setParagraph (std::move (mParagraph));
    mParagraph = nullptr;
    markNeedsRepaint();
}

void QMXTextBlock::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // The local reference keeps the paragraph alive for the whole draw, even if another is stored
    // meanwhile.
    const auto paragraph = mParagraph.load();
    if (canvas == nullptr || paragraph == nullptr || paragraph->isEmpty())
        return;
    if (const auto record = paragraph->getRecord())
        record->paint (*canvas, 0.0f, 0.0f);
}
} // namespace juce
