/*
 * Shapes a line once and keeps the blob and its bounds for later drawing. setText replaces text,
 * style, blob and bounds together, and the other members only read them, so it must not run while
 * another thread draws the line. The bounds include the shaping origin but the blob's glyph
 * positions do not, which is why draw adds the origin back.
 */
#include "gui/text/QMXTextLine.h"

#include "gui/text/QMXSkTextBlobBuilderRunHandler.h"

#include <array>

using namespace kyr::canvas;

QMXTextLine::QMXTextLine() : mStyle (0, 24.0f, 0xff111111u, 1, 0xff111111u, 0.0f)
{
    mShapingFont = mStyle.font;
}

void QMXTextLine::setText (std::string_view utf8, const QMXTextStyle& style, QMXPoint origin)
{
    mText.assign (utf8);
    mStyle = style;
    mShapingFont = style.font;

    std::array<QMXShapeFeature, 2> features;
    std::size_t featureCount = 0;
    // Font id 5 asks for its stylistic set ss10 alone; the other ids get tabular figures and
    // kerning.
    if (style.fontId == 5)
        features[featureCount++] = { QMXTypeface::tag ("ss10"), 1, 0, 100 };
    else
    {
        features[featureCount++] = { QMXTypeface::tag ("tnum"), 1, 0, 100 };
        features[featureCount++] = { QMXTypeface::tag ("kern"), 1, 0, 1000 };
    }
    // The handler keeps this pointer and copies each run's bytes from it, so mText must stay
    // unchanged until shaping ends.
    juce::QMXSkTextBlobBuilderRunHandler handler (mText.c_str());
    if (! QMXShaper::shape (mText, mShapingFont, std::span (features.data(), featureCount), 5000.0f, handler))
    {
        // Dropping the old blob stops the previous text from being drawn, and the bounds shrink to
        // a point so the line takes up no width.
        mBlob = nullptr;
        mBounds = { origin.x, origin.y, origin.x, origin.y };
        return;
    }
    mBlob = handler.makeBlob();
    // Origin (30, 0), cap height 10 and an advance of 12 give (30, -10, 42, 0). Descenders lie
    // below these bounds.
    mBounds = { origin.x, origin.y - handler.capHeight(), origin.x + handler.endPoint().x, origin.y };
}

QMXPoint QMXTextLine::alignedOrigin (const QMXRect& rect, int verticalAlignment) const
{
    // The result is a shift, not a position: bounds from 30 to 70 centred in a rectangle from 100
    // to 200 move by 150 - 50 = 100.
    QMXPoint offset;
    switch (mStyle.alignment)
    {
        case 0: offset.x = rect.left - mBounds.left; break;
        case 2: offset.x = rect.right - mBounds.right; break;
        default: offset.x = (rect.left + rect.right) * 0.5f - (mBounds.left + mBounds.right) * 0.5f; break;
    }
    switch (verticalAlignment)
    {
        case 0: offset.y = rect.top - mBounds.top; break;
        case 2: offset.y = rect.bottom - mBounds.bottom; break;
        default: offset.y = (rect.top + rect.bottom) * 0.5f - (mBounds.top + mBounds.bottom) * 0.5f; break;
    }
    return offset;
}

QMXRect QMXTextLine::draw (QMXCanvas& canvas, QMXPoint point, const QMXRect& rect) const
{
    // With a filled rectangle the point acts as an extra shift on top of the alignment; with an
    // empty one it is the whole shift.
    if (rect.width() > 0.0f && rect.height() > 0.0f)
    {
        const auto offset = alignedOrigin (rect, 1);
        point.x += offset.x;
        point.y += offset.y;
    }
    if (mBlob != nullptr)
    {
        // the blob's glyph positions are relative to the shaping origin (bounds.left, bounds.bottom)
        const float x = point.x + mBounds.left, y = point.y + mBounds.bottom;
        // The stroke straddles the glyph edge and is drawn first, so an opaque fill covers its
        // inner half and about half the outline width stays visible.
        if (mStyle.outlineWidth > 0.0f)
        {
            QMXPaint outline (mStyle.outlineColour);
            outline.setAntiAlias (true);
            outline.setStyle (QMXPaintStyle::stroke);
            outline.setStrokeWidth (mStyle.outlineWidth);
            mBlob->draw (canvas, x, y, outline);
        }
        mBlob->draw (canvas, x, y, mStyle.makePaint());
    }
    return { mBounds.left + point.x, mBounds.top + point.y, mBounds.right + point.x, mBounds.bottom + point.y };
}

QMXPath QMXTextLine::toPath (QMXPoint origin) const
{
    QMXPath path;
    // Only the given origin is applied. For a line shaped away from (0, 0), the caller must add
    // the shaping origin itself.
    if (mBlob != nullptr)
        path.addPath (mBlob->outline(), QMXMatrix::makeTranslate (origin.x, origin.y));
    return path;
}

QMXRect QMXTextLine::drawText (QMXCanvas& canvas, const QMXRect& rect, std::string_view utf8, const QMXTextStyle& style,
                               int verticalAlignment)
{
    QMXTextLine line;
    line.setText (utf8, style, {});
    // The alignment is worked out here because draw itself always centres vertically; the empty
    // rectangle keeps it from aligning a second time.
    return line.draw (canvas, line.alignedOrigin (rect, verticalAlignment), {});
}
