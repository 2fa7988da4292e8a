/*
 * Text passes from a builder into a laid-out record: reset makes the builder, setText feeds it,
 * layout turns it into a record, and paint and the size queries read that record. The mutex guards
 * only the record pointer; builder, width and alignment are unguarded, so reset, setText and
 * layout must not run at the same time.
 */
#include "gui/text/QMXParagraph.h"

#include "gui/text/QMXFonts.h"

using namespace kyr::canvas;

namespace juce
{
void QMXParagraph::reset (bool ellipsis)
{
    mBuilder.emplace (QMXFonts::getFontCollection(), ellipsis);
    storeRecord (nullptr);
    mLayoutWidth = {};
    mAlignment = 1;
    mEmpty = true;
}

void QMXParagraph::setText (std::string_view utf8, const QMXTextStyle& style)
{
    if (! mBuilder)
        return;
    // Each call appends to the same builder, but the alignment below belongs to the whole
    // paragraph, so the last call decides it.
    mBuilder->addText (utf8, { QMXFonts::familyName (style.fontId), style.size, style.colour, "tnum=1" });
    mAlignment = style.alignment;
    // Forgetting the width makes the next layout run even at an unchanged width.
    mLayoutWidth = {};
    mEmpty = false;
    // painters keep drawing nothing until the new text is laid out
    storeRecord (nullptr);
}

void QMXParagraph::layout (float width)
{
    if (mEmpty || ! mBuilder || (mLayoutWidth.isValid() && mLayoutWidth.get() == width))
        return;
    mLayoutWidth = width;
    const auto align = mAlignment == 1 ? QMXTextAlign::centre : mAlignment == 2 ? QMXTextAlign::right : QMXTextAlign::left;
    storeRecord (mBuilder->layout (width, align));
}

void QMXParagraph::paint (QMXCanvas& canvas, const QMXRect& rect) const
{
    // The local reference keeps this record alive while it is painted, even if a layout replaces
    // it meanwhile.
    const auto record = getRecord();
    if (record == nullptr || record->getCharacterCount() == 0)
        return;
    // With rect.left 10, width 100 and a record 60 wide, x is 10 + 20 = 30. A record wider than
    // the rectangle sticks out equally on both sides.
    const float x = rect.left + (rect.width() - record->getWidth()) * 0.5f + offsetX;
    const float y = rect.top + (rect.height() - record->getHeight()) * 0.5f + offsetY;
    record->paint (canvas, x, y);
}

QMXParagraphRecordRef QMXParagraph::getRecord() const
{
    std::lock_guard lock (mRecordMutex);
    return mRecord;
}

void QMXParagraph::storeRecord (QMXParagraphRecordRef record)
{
    std::lock_guard lock (mRecordMutex);
    mRecord.swap (record);
    // the old record is released here, after the lock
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
