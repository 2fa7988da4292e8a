#pragma once
// One shaped line of text in a style: shaped once into a blob with its cap-height bounds, then drawn
// (filled, optionally outlined) as often as needed from any thread.

#include "gui/text/QMXTextStyle.h"
#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXTextBlob.h"

#include <string>
#include <string_view>

class QMXTextLine
{
public:
    QMXTextLine();

    // Shapes the text with the style's font at the origin; the bounds run from the origin to the end of
    // the advance, and from the cap height above the baseline down to the baseline.
    void setText (std::string_view utf8, const QMXTextStyle& style, kyr::canvas::QMXPoint origin);

    // the offset that moves the bounds into the rectangle: horizontally by the style's alignment,
    // vertically by verticalAlignment (0 top, 2 bottom, else centred)
    kyr::canvas::QMXPoint alignedOrigin (const kyr::canvas::QMXRect& rect, int verticalAlignment) const;
    // Draws at the point (aligned in the rectangle when it is not empty); returns the drawn bounds.
    kyr::canvas::QMXRect draw (kyr::canvas::QMXCanvas& canvas, kyr::canvas::QMXPoint point, const kyr::canvas::QMXRect& rect) const;
    // the glyph outlines at the origin
    kyr::canvas::QMXPath toPath (kyr::canvas::QMXPoint origin) const;

    // shapes a temporary line and draws it aligned in the rectangle
    static kyr::canvas::QMXRect drawText (kyr::canvas::QMXCanvas& canvas, const kyr::canvas::QMXRect& rect, std::string_view utf8,
                                          const QMXTextStyle& style, int verticalAlignment);

    const std::string& text() const noexcept { return mText; }
    const QMXTextStyle& style() const noexcept { return mStyle; }
    const kyr::canvas::QMXTextBlobRef& blob() const noexcept { return mBlob; }
    const kyr::canvas::QMXRect& bounds() const noexcept { return mBounds; }

private:
    std::string mText;
    kyr::canvas::QMXFont mShapingFont;
    QMXTextStyle mStyle;
    kyr::canvas::QMXTextBlobRef mBlob;
    kyr::canvas::QMXRect mBounds;
};
