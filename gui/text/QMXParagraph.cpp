#include "gui/text/QMXParagraph.h"

#include "gui/text/QMXFonts.h"

using namespace kyr::canvas;

namespace juce
{
void QMXParagraph::reset (bool ellipsis)
{
    mBuilder.emplace (QMXFonts::getFontCollection(), ellipsis);
    mRecord.store (nullptr, std::memory_order_release);
    mLayoutWidth = {};
    mAlignment = 1;
    mEmpty = true;
}

void QMXParagraph::setText (std::string_view utf8, const QMXTextStyle& style)
{
    if (! mBuilder)
        return;
    mBuilder->addText (utf8, { QMXFonts::familyName (style.fontId), style.size, style.colour, "tnum=1" });
    mAlignment = style.alignment;
    mLayoutWidth = {};
    mEmpty = false;
    // painters keep drawing nothing until the new text is laid out
    mRecord.store (nullptr, std::memory_order_release);
}

void QMXParagraph::layout (float width)
{
    if (mEmpty || ! mBuilder || (mLayoutWidth.isValid() && mLayoutWidth.get() == width))
        return;
    mLayoutWidth = width;
    const auto align = mAlignment == 1 ? QMXTextAlign::centre : mAlignment == 2 ? QMXTextAlign::right : QMXTextAlign::left;
    mRecord.store (mBuilder->layout (width, align), std::memory_order_release);
}

void QMXParagraph::paint (QMXCanvas& canvas, const QMXRect& rect) const
{
    const auto record = getRecord();
    if (record == nullptr || record->getCharacterCount() == 0)
        return;
    const float x = rect.left + (rect.width() - record->getWidth()) * 0.5f + offsetX;
    const float y = rect.top + (rect.height() - record->getHeight()) * 0.5f + offsetY;
    record->paint (canvas, x, y);
}

float QMXParagraph::getHeight() const
{
    const auto record = getRecord();
    return record != nullptr ? record->getHeight() : 0.0f;
}

float QMXParagraph::getLongestLine() const
{
    const auto record = getRecord();
    return record != nullptr ? record->getLongestLine() : 0.0f;
}
} // namespace juce
