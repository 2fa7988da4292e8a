// Text drawing of QMXCanvas: solid fills go through Cairo's glyph cache; strokes, shaders and effects
// draw the glyph outlines as a path.
#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXTextBlob.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace kyr::canvas
{
void QMXCanvas::drawTextBlob (const QMXTextBlob& blob, float x, float y, const QMXPaint& paint)
{
    const bool plainFill = paint.getStyle() == QMXPaintStyle::fill && paint.getShader() == nullptr && paint.getPathEffect() == nullptr
                        && paint.getMaskFilter() == nullptr && paint.getBlendMode() == QMXBlendMode::srcOver;
    // Area scale of the matrix: scales 2 and 3 without skew give 6, and 0 means glyphs collapse
    // onto a line or point.
    const float determinant = mMatrix.scaleX * mMatrix.scaleY - mMatrix.skewX * mMatrix.skewY;
    // A non-finite x or y also takes the path route, so no such coordinate reaches
    // cairo_show_glyphs.
    if (! plainFill || ! (std::isfinite (x) && std::isfinite (y)))
    {
        QMXPath outline;
        outline.addPath (blob.outline(), QMXMatrix::makeTranslate (x, y));
        drawPath (outline, paint);
        return;
    }
    // A matrix that cannot be inverted puts the Cairo context into an error state that
    // cairo_restore does not clear, so later drawing on mCairo would fail too.
    if (! mMatrix.isFinite() || determinant == 0.0f || ! std::isfinite (determinant))
        return;

    // glyphs reach beyond their advances (accents, italics): the whole clip counts as touched
    touch (getDeviceClipBounds());
    // Kept per thread so that its capacity is reused across runs and calls.
    thread_local std::vector<cairo_glyph_t> glyphs;
    cairo_save (mCairo);
    setSource (paint);
    auto* options = cairo_font_options_create();
    cairo_font_options_set_antialias (options, paint.isAntiAlias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options (mCairo, options);
    cairo_font_options_destroy (options);
    for (const auto& run : blob.runs())
    {
        const auto& typeface = run.font.getTypefaceOrDefault();
        auto* face = typeface != nullptr ? typeface->getThreadCairoFace() : nullptr;
        if (face == nullptr || run.glyphs.empty())
            continue;
        cairo_set_font_face (mCairo, face);
        const double size = run.font.getSize();
        cairo_matrix_t fontMatrix;
        // The two horizontal factors widen or narrow x alone: size 20, font scale 0.5 and typeface
        // scale 1 give a 10 by 20 em.
        cairo_matrix_init_scale (&fontMatrix, size * run.font.getScaleX() * typeface->getHorizontalScale(), size);
        cairo_set_font_matrix (mCairo, &fontMatrix);
        glyphs.resize (run.glyphs.size());
        for (std::size_t i = 0; i < run.glyphs.size(); ++i)
            glyphs[i] = { run.glyphs[i], double (x) + run.positions[i].x, double (y) + run.positions[i].y };
        cairo_show_glyphs (mCairo, glyphs.data(), static_cast<int> (glyphs.size()));
    }
    // Drops source, font options, face and font matrix together, so the next drawing call does not
    // inherit the last run's font.
    cairo_restore (mCairo);
}
} // namespace kyr::canvas
