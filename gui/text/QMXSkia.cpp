/*
 * Both functions build a style, work out a centred position and fill the text as a path. The first
 * measures and converts the characters directly, while the second shapes them through QMXTextLine
 * and so gets its font features.
 */
#include "gui/text/QMXSkia.h"

#include "gui/text/QMXTextLine.h"

using namespace kyr::canvas;

namespace QMXSkia
{
QMXRect drawSimpleText (QMXCanvas& canvas, const QMXRect& rect, std::string_view utf8, float size, std::uint32_t colour)
{
    const QMXTextStyle style (3, size, colour, 1, 0xff111111u, 0.0f);
    const float width = style.measureText (utf8);
    const float capHeight = style.getCapHeight();
    const float x = rect.left + (rect.width() - width) * 0.5f;
    // y grows downwards: in a rectangle from 0 to 40 with cap height 10 the baseline is 25, so
    // capitals span 15 to 25.
    const float y = (rect.top + rect.bottom) * 0.5f + capHeight * 0.5f;
    canvas.drawPath (style.font.textToPath (utf8, x, y), style.makePaint());
    return { 0.0f, -capHeight, width, 0.0f };
}

QMXRect drawScaledText (QMXCanvas& canvas, const QMXRect& rect, std::string_view utf8, float size, std::uint32_t colour, float scale)
{
    const QMXTextStyle style (3, size, colour, 1, 0xff111111u, 0.0f);
    QMXTextLine line;
    line.setText (utf8, style, {});
    const auto offset = line.alignedOrigin (rect, 1);
    auto path = line.toPath (offset);
    const auto& b = line.bounds();
    const QMXRect box { b.left + offset.x, b.top + offset.y, b.right + offset.x, b.bottom + offset.y };
    const float cx = (box.left + box.right) * 0.5f, cy = (box.top + box.bottom) * 0.5f;
    // The translation holds the centre still: with scale 2 and cx 50 it is -50, and 50 * 2 - 50 is
    // 50 again.
    path.transform ({ scale, 0.0f, cx - cx * scale, 0.0f, scale, cy - cy * scale });
    canvas.drawPath (path, style.makePaint());
    return box;
}
} // namespace QMXSkia
