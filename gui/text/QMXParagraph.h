#pragma once
// A wrapped paragraph of styled text, shared between a component and its painter. It is laid out on the
// thread that calls layout into an immutable record; paint and the queries read that record from any
// thread. Text added after the last layout is not painted until the next layout.

#include "gui/text/QMXTextStyle.h"
#include "platform/canvas/QMXParagraphLayout.h"
#include "vector/KYRChecked.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace juce
{
class QMXParagraph
{
public:
    QMXParagraph() { reset (false); }

    // a new, empty paragraph on the shared font collection; with ellipsis, lines that do not fit end in "…"
    void reset (bool ellipsis);
    // appends plain text (never markup) in the style's family, size and colour, with tabular figures
    void setText (std::string_view utf8, const QMXTextStyle& style);
    // lays out at the width unless it is already laid out at that width
    void layout (float width);
    // paints the laid-out paragraph centred in the rectangle
    void paint (kyr::canvas::QMXCanvas& canvas, const kyr::canvas::QMXRect& rect) const;

    bool isEmpty() const noexcept { return mEmpty; }
    // the record of the last layout, null before the first and after new text
    kyr::canvas::QMXParagraphRecordRef getRecord() const;
    float getHeight() const;
    float getLongestLine() const;

    float offsetX = 0.0f;
    float offsetY = 0.0f;

private:
    std::optional<kyr::canvas::QMXParagraphBuilder> mBuilder;
    KYRChecked<float> mLayoutWidth;
    std::int32_t mAlignment = 1;
    bool mEmpty = true;
    void storeRecord (kyr::canvas::QMXParagraphRecordRef record);

    // held only to copy or swap the pointer: painters never wait on a layout
    mutable std::mutex mRecordMutex;
    kyr::canvas::QMXParagraphRecordRef mRecord;
};
} // namespace juce
