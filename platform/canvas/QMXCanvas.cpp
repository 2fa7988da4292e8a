/*
 * Draws shapes, images and layers through a Cairo context while keeping its own matrix and save
 * stack beside Cairo's. Shape calls build a path and end in drawPath, which applies the path
 * effect, rejects geometry Cairo cannot hold, records the touched pixels and then picks a route: a
 * blurred mask, a hand-composited gradient stroke or plain Cairo. A save pushes a record and Cairo
 * state together and restore pops both, so the two stacks must stay in step. The matrix may hold
 * values Cairo would refuse; these are kept from it, so code that places geometry tests the matrix
 * first.
 */
#include "platform/canvas/QMXCanvas.h"

#include "platform/canvas/QMXCoverageComposite.h"
#include "platform/canvas/QMXGaussianBlur.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>

namespace kyr::canvas
{
namespace
{
// srcOver leaves the switch and shares the final return, so a value outside the enum also draws as
// source-over.
cairo_operator_t operatorFor (QMXBlendMode mode) noexcept
{
    switch (mode)
    {
        case QMXBlendMode::src: return CAIRO_OPERATOR_SOURCE;
        case QMXBlendMode::clear: return CAIRO_OPERATOR_CLEAR;
        case QMXBlendMode::srcOver: break;
    }
    return CAIRO_OPERATOR_OVER;
}

// The colour is not premultiplied, which is what cairo_set_source_rgba expects. 0x80FF0000 gives
// red 1.0 and alpha 128 / 255, about 0.5.
void setColour (cairo_t* cr, std::uint32_t argb) noexcept
{
    cairo_set_source_rgba (cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                           ((argb >> 24) & 0xFF) / 255.0);
}

// Cairo takes the matrix column by column (xx, yx, xy, yy, then the translation), so skewY comes
// before skewX. Swapping them would turn rotations the other way.
cairo_matrix_t toCairo (const QMXMatrix& m) noexcept
{
    cairo_matrix_t c;
    cairo_matrix_init (&c, m.scaleX, m.skewY, m.skewX, m.scaleY, m.transX, m.transY);
    return c;
}

// Cairo refuses a matrix it cannot invert, and runs out of memory on nearly singular or enormous ones;
// either error stops its drawing for good. Such matrices draw nothing here (cairo's coordinates end near
// 2^23 device pixels anyway).
bool isInvertible (const QMXMatrix& m) noexcept
{
    // Worked out in double, as the product of two floats may overflow or vanish in float. A scale
    // of 0.001 on both axes gives 1e-6 and passes; 0.000001 gives 1e-12 and is refused.
    const double det = static_cast<double> (m.scaleX) * m.scaleY - static_cast<double> (m.skewX) * m.skewY;
    const float largest = std::max ({ std::abs (m.scaleX), std::abs (m.skewX), std::abs (m.skewY), std::abs (m.scaleY) });
    return m.isFinite() && std::abs (det) >= 1e-10 && largest <= 1e6f && std::abs (m.transX) <= 1e8f
           && std::abs (m.transY) <= 1e8f;
}

// Cairo's fixed-point coordinates overflow a little above 2^23; geometry beyond this (in device pixels)
// is not handed to it, as it can crash while stroking such shapes.
constexpr float kCairoRange = 4194304.0f;

// Tests the mapped bounds, not the local ones, since Cairo stores device coordinates. The limit is
// 2^22, which leaves a factor of two below the overflow. One edge outside it is enough to refuse
// the whole rectangle.
bool withinCairoRange (const QMXRect& device) noexcept
{
    return device.isFinite() && device.left >= -kCairoRange && device.top >= -kCairoRange && device.right <= kCairoRange
           && device.bottom <= kCairoRange;
}

// how far a stroke reaches beyond its path, in local units (miters, square caps)
float strokeReach (const QMXPaint& paint) noexcept
{
    if (paint.getStyle() != QMXPaintStyle::stroke)
        return 0.0f;
    // A miter tip reaches half the width times the miter limit, and the corner of a square cap
    // about 1.41 half widths, hence the floor of 1.5. Width 4 with limit 4 gives 8; with limit 1
    // it gives 3. A hairline (width 0) gives 0 and relies on the extra pixels drawPath adds.
    return paint.getStrokeWidth() * 0.5f * std::max (paint.getStrokeMiter(), 1.5f);
}

// Length of a local vector once mapped. Given a unit axis it is the device pixels per local unit
// along that axis, and a rotation leaves it unchanged.
float axisScale (const QMXMatrix& m, float x, float y) noexcept
{
    const auto v = m.mapVector (x, y);
    return std::hypot (v.x, v.y);
}

// device pixels per local unit along the more stretched axis, for flattening curves finely enough
float resolutionScale (const QMXMatrix& m) noexcept
{
    // Above zero for an invertible matrix, which callers make sure of first because they divide a
    // tolerance by it. At scale 2, a tolerance of 0.1 device pixels becomes 0.05 local units.
    return std::max (axisScale (m, 1.0f, 0.0f), axisScale (m, 0.0f, 1.0f));
}

// A rectangle of whole device pixels. The default, with zero width and height, stands for nothing
// to draw.
struct IntRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// integer pixel bounds of r, empty when r is empty or not finite
IntRect roundOut (const QMXRect& r) noexcept
{
    // NaN and infinity have to stop here, because converting them to int below is undefined.
    if (! r.isFinite() || r.isEmpty())
        return {};
    // Clamped before the casts, as a float beyond the range of int has no defined conversion.
    // Edges of 0.2 and 10.1 round out to x = 0 and w = 11.
    const double limit = 1 << 30;
    const double l = std::floor (std::clamp<double> (r.left, -limit, limit));
    const double t = std::floor (std::clamp<double> (r.top, -limit, limit));
    const double rr = std::ceil (std::clamp<double> (r.right, -limit, limit));
    const double b = std::ceil (std::clamp<double> (r.bottom, -limit, limit));
    return { static_cast<int> (l), static_cast<int> (t), static_cast<int> (rr - l), static_cast<int> (b - t) };
}

// Rectangles that do not meet give an inverted result: 0 to 10 with 20 to 30 gives left 20 and
// right 10. Callers that size surfaces from it must therefore test the rounded width and height.
QMXRect intersect (const QMXRect& a, const QMXRect& b) noexcept
{
    return { std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right), std::min (a.bottom, b.bottom) };
}

// the layer's alpha blurred, offset and coloured, with the layer's pixels drawn over it
cairo_surface_t* makeDropShadow (cairo_surface_t* layer, const QMXImageFilter& filter, const QMXMatrix& matrix)
{
    // The layer must be ARGB32, as its pixels are read as 32-bit words. The returned surface has
    // the layer's size and belongs to the caller, so a shadow falling outside that size is cut
    // off; saveLayer widens the layer for this when it has bounds.
    const int w = cairo_image_surface_get_width (layer);
    const int h = cairo_image_surface_get_height (layer);
    const int stride = cairo_image_surface_get_stride (layer);
    const auto* pixels = cairo_image_surface_get_data (layer);

    cairo_surface_t* alpha = cairo_image_surface_create (CAIRO_FORMAT_A8, w, h);
    auto* alphaPixels = cairo_image_surface_get_data (alpha);
    const int alphaStride = cairo_image_surface_get_stride (alpha);
    if (alphaPixels != nullptr && pixels != nullptr)
    {
        for (int y = 0; y < h; ++y)
        {
            // ARGB32 pixels are native-endian words with alpha in the top byte, so the shift below
            // finds it whatever the byte order.
            const auto* in = reinterpret_cast<const std::uint32_t*> (pixels + static_cast<std::ptrdiff_t> (y) * stride);
            auto* out = alphaPixels + static_cast<std::ptrdiff_t> (y) * alphaStride;
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t> (in[x] >> 24);
        }
        // The sigmas are in local units, so each is scaled by how far the matrix stretches its
        // axis. A sigma of 3 at scale 2 blurs by 6 pixels.
        QMXGaussianBlur::blur (alphaPixels, w, h, alphaStride, filter.getSigmaX() * axisScale (matrix, 1.0f, 0.0f),
                               filter.getSigmaY() * axisScale (matrix, 0.0f, 1.0f));
        cairo_surface_mark_dirty (alpha);
    }

    cairo_surface_t* result = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create (result);
    const auto offset = matrix.mapVector (filter.getDx(), filter.getDy());
    setColour (cr, filter.getColour());
    // The blurred alpha acts as a stencil for the shadow colour. The layer is painted afterwards
    // so that it covers its own shadow.
    cairo_mask_surface (cr, alpha, offset.x, offset.y);
    cairo_set_source_surface (cr, layer, 0, 0);
    cairo_paint (cr);
    cairo_destroy (cr);
    cairo_surface_destroy (alpha);
    return result;
}

// an A8 or ARGB32 scratch surface at least w x h, kept in slot
cairo_surface_t* scratchSurface (cairo_surface_t*& slot, cairo_format_t format, int w, int h)
{
    // A surface too small in either direction is replaced by one of exactly the size asked for:
    // 100 x 20 asked for 50 x 30 becomes 50 x 30. The format of a kept surface is not compared, so
    // a slot must be used with one format. Old pixels stay in a reused surface, so the caller has
    // to clear or overwrite what it uses.
    if (slot != nullptr && (cairo_image_surface_get_width (slot) < w || cairo_image_surface_get_height (slot) < h))
    {
        cairo_surface_destroy (slot);
        slot = nullptr;
    }
    if (slot == nullptr)
    {
        slot = cairo_image_surface_create (format, w, h);
        if (cairo_surface_status (slot) != CAIRO_STATUS_SUCCESS)
        {
            // A failed surface is not kept: the caller gets null and the next call tries again.
            cairo_surface_destroy (slot);
            slot = nullptr;
        }
    }
    return slot;
}

// the clip as one rectangle of whole device pixels, or false when it is anything else
bool pixelAlignedClip (cairo_t* cr, IntRect& clip)
{
    // Cairo reports clip rectangles in user space, so the identity matrix makes them device
    // pixels.
    cairo_save (cr);
    cairo_identity_matrix (cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list (cr);
    cairo_restore (cr);
    // The status is an error when the clip cannot be expressed as rectangles, for example after a
    // rounded clip. An empty list is refused as well.
    bool aligned = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
    if (aligned)
    {
        const auto& r = list->rectangles[0];
        aligned = r.x == std::floor (r.x) && r.y == std::floor (r.y) && r.width == std::floor (r.width) && r.height == std::floor (r.height);
        // Written even when the edges are fractional, so clip has a meaning only when the function
        // returns true.
        clip = { static_cast<int> (r.x), static_cast<int> (r.y), static_cast<int> (r.width), static_cast<int> (r.height) };
    }
    cairo_rectangle_list_destroy (list);
    return aligned;
}
} // namespace

// The Cairo context takes its own reference on target and gives it up in the destructor.
QMXCanvas::QMXCanvas (_cairo_surface* target) : mCairo (cairo_create (target))
{
}

QMXCanvas::~QMXCanvas()
{
    // Open layers are composited through mCairo, so this has to come before the context is
    // destroyed.
    restoreToCount (1);
    cairo_destroy (mCairo);
    for (auto* scratch : { mCoverage, mGradientRow })
        if (scratch != nullptr)
            cairo_surface_destroy (scratch);
}

int QMXCanvas::save()
{
    // Taken before the push, so that passing it to restoreToCount undoes this save. On a new
    // canvas save returns 1 and the count becomes 2.
    const int count = getSaveCount();
    cairo_save (mCairo);
    SaveRecord record;
    // Kept apart from Cairo's saved matrix, because Cairo may still hold an older one when mMatrix
    // is not invertible.
    record.matrix = mMatrix;
    mStack.push_back (std::move (record));
    return count;
}

int QMXCanvas::saveLayerAlpha (const QMXRect* bounds, std::uint8_t alpha)
{
    QMXPaint paint;
    paint.setAlpha (alpha);
    // The local paint may go out of scope afterwards, since saveLayer copies the alpha and blend
    // mode into its record and shares the image filter.
    return saveLayer (bounds, &paint);
}

int QMXCanvas::saveLayer (const QMXRect* bounds, const QMXPaint* paint)
{
    const int count = getSaveCount();
    SaveRecord record;
    record.matrix = mMatrix;
    record.layer = true;
    // Without a paint the record keeps its defaults: opaque, source-over, no filter.
    if (paint != nullptr)
    {
        record.alpha = paint->getAlpha();
        record.blendMode = paint->getBlendMode();
        record.imageFilter = paint->getImageFilter();
    }

    // bounds are rounded out to whole device pixels, and widened by what a shadow can reach
    const bool bounded = bounds != nullptr && bounds->isFinite() && isInvertible (mMatrix);
    // The rectangle is added under the identity matrix and clipped after the restore. Cairo's
    // current path survives cairo_restore but a clip does not, so clipping inside the pair would
    // have no effect.
    auto clipDevice = [this] (const QMXRect& local) {
        // Cutting the bounds to the present clip first keeps very large layer bounds from reaching
        // Cairo's fixed-point coordinates.
        const auto r = roundOut (intersect (mMatrix.mapRect (local), getDeviceClipBounds()));
        cairo_save (mCairo);
        cairo_identity_matrix (mCairo);
        cairo_rectangle (mCairo, r.x, r.y, r.w, r.h);
        cairo_restore (mCairo);
        cairo_clip (mCairo);
    };
    // Holds the state from before the layer's clip; the last cairo_restore in compositeLayer
    // matches it.
    cairo_save (mCairo);
    if (bounded)
    {
        auto outer = *bounds;
        // Three sigmas cover nearly all of a Gaussian. With dx 4 and sigma 2 the bounds grow by 4
        // + 6 + 1 = 11 units on both the left and the right.
        if (const auto* f = record.imageFilter.get())
            outer = outer.outset (std::abs (f->getDx()) + 3.0f * f->getSigmaX() + 1.0f,
                                  std::abs (f->getDy()) + 3.0f * f->getSigmaY() + 1.0f);
        clipDevice (outer);
    }
    // Cairo sizes the group by the clip in force, so the widened clip must be set before this
    // call.
    cairo_push_group (mCairo);
    // Inside the widened group, drawing is held to the bounds that were asked for; the margin
    // around them is left for the shadow.
    if (bounded && record.imageFilter != nullptr)
        clipDevice (*bounds);
    mStack.push_back (std::move (record));
    return count;
}

void QMXCanvas::restore()
{
    // A restore without a matching save does nothing, which also keeps Cairo's own stack from
    // being popped too far.
    if (mStack.empty())
        return;
    const SaveRecord record = std::move (mStack.back());
    mStack.pop_back();
    if (record.layer)
        compositeLayer (record);
    else
        cairo_restore (mCairo);
    // Cairo's restore does not know mMatrix, so it is put back from the record and handed to Cairo
    // again.
    mMatrix = record.matrix;
    applyMatrix();
}

void QMXCanvas::restoreToCount (int count)
{
    // Counts below 1 are raised to 1. Otherwise a count of 0 would loop for ever, as restore does
    // nothing on an empty stack and the save count stays at 1. A count above the present one
    // changes nothing.
    while (getSaveCount() > std::max (count, 1))
        restore();
}

void QMXCanvas::compositeLayer (const SaveRecord& record)
{
    // Ends the group and returns its pixels as a pattern already placed where they were drawn. The
    // clip from saveLayer still applies to the painting below.
    cairo_pattern_t* group = cairo_pop_group (mCairo);
    cairo_save (mCairo);
    cairo_set_operator (mCairo, operatorFor (record.blendMode));
    cairo_surface_t* layer = nullptr;
    // The shadow code reads pixels directly, so it needs an ARGB32 image surface. Otherwise the
    // layer is composited without its shadow. The surface obtained here belongs to group, which
    // must therefore live until the shadow is made.
    if (record.imageFilter != nullptr && cairo_pattern_get_surface (group, &layer) == CAIRO_STATUS_SUCCESS
        && cairo_surface_get_type (layer) == CAIRO_SURFACE_TYPE_IMAGE
        && cairo_image_surface_get_format (layer) == CAIRO_FORMAT_ARGB32)
    {
        cairo_surface_flush (layer);
        // the layer's pixel (0, 0) sits at device (-ox, -oy)
        double ox = 0.0, oy = 0.0;
        cairo_surface_get_device_offset (layer, &ox, &oy);
        // Cleared so that the shadow code can address the layer from its own pixel (0, 0). The
        // offset read above then places the result: a layer starting at device x 40 has ox = -40
        // and is drawn at 40.
        cairo_surface_set_device_offset (layer, 0.0, 0.0);
        cairo_surface_t* shadowed = makeDropShadow (layer, *record.imageFilter, record.matrix);
        cairo_identity_matrix (mCairo);
        cairo_set_source_surface (mCairo, shadowed, -ox, -oy);
        // The context's source keeps a reference, so the surface lives on until the paint below is
        // done.
        cairo_surface_destroy (shadowed);
    }
    else
    {
        cairo_set_source (mCairo, group);
    }
    cairo_paint_with_alpha (mCairo, record.alpha / 255.0);
    // Undoes the operator and matrix set here. The next restore brings back the clip from before
    // the layer, and the touched area is measured against that one.
    cairo_restore (mCairo);
    cairo_pattern_destroy (group);
    cairo_restore (mCairo); // the save made before the layer was pushed
    // a shadow reaches beyond what was drawn in the layer
    touch (getDeviceClipBounds());
}

void QMXCanvas::applyMatrix()
{
    // A matrix Cairo cannot take stays in mMatrix alone and Cairo keeps the last good one. Methods
    // that place geometry must therefore test mMatrix themselves, or they would draw with the old
    // matrix.
    if (isInvertible (mMatrix))
    {
        const auto m = toCairo (mMatrix);
        cairo_set_matrix (mCairo, &m);
    }
}

void QMXCanvas::translate (float dx, float dy)
{
    concat (QMXMatrix::makeTranslate (dx, dy));
}

void QMXCanvas::scale (float sx, float sy)
{
    concat (QMXMatrix::makeScale (sx, sy));
}

void QMXCanvas::rotate (float degrees)
{
    concat (QMXMatrix::makeRotate (degrees));
}

void QMXCanvas::rotate (float degrees, float px, float py)
{
    concat (QMXMatrix::makeRotate (degrees, px, py));
}

void QMXCanvas::concat (const QMXMatrix& matrix)
{
    // The product goes through setMatrix, so two finite matrices whose product overflows leave the
    // current matrix as it was.
    setMatrix (mMatrix.concat (matrix));
}

void QMXCanvas::setMatrix (const QMXMatrix& matrix)
{
    // A finite but singular matrix, such as a scale of 0, is accepted: shapes draw nothing until
    // the matrix changes again.
    if (! matrix.isFinite())
        return;
    mMatrix = matrix;
    applyMatrix();
}

void QMXCanvas::resetMatrix()
{
    setMatrix ({});
}

QMXRect QMXCanvas::getDeviceClipBounds() const
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    // The identity matrix makes the extents device pixels, and the save and restore leave the
    // context's matrix as it was.
    cairo_save (mCairo);
    cairo_identity_matrix (mCairo);
    cairo_clip_extents (mCairo, &x0, &y0, &x1, &y1);
    cairo_restore (mCairo);
    return { static_cast<float> (x0), static_cast<float> (y0), static_cast<float> (x1), static_cast<float> (y1) };
}

void QMXCanvas::touch (const QMXRect& device)
{
    const auto r = roundOut (intersect (device, getDeviceClipBounds()));
    if (r.w <= 0 || r.h <= 0)
        return;
    const QMXRect pixels { static_cast<float> (r.x), static_cast<float> (r.y), static_cast<float> (r.x + r.w), static_cast<float> (r.y + r.h) };
    // An empty rectangle is replaced, not joined. Joining pixels 50 to 60 with the default zeros
    // would give 0 to 60 and mark pixels nothing drew on.
    mTouched = mTouched.isEmpty() ? pixels
                                  : QMXRect { std::min (mTouched.left, pixels.left), std::min (mTouched.top, pixels.top),
                                              std::max (mTouched.right, pixels.right), std::max (mTouched.bottom, pixels.bottom) };
}

void QMXCanvas::emitPath (cairo_t* cr, const QMXPath& path, float tolerance) const
{
    // Drops what is left of an earlier path, which would otherwise become part of this shape.
    cairo_new_path (cr);
    path.forEachSegment ([cr, tolerance] (QMXPathVerb verb, const QMXPoint* p, float weight) {
        // A quadratic is exactly a cubic whose control points lie two thirds of the way from each
        // end to the quadratic's own. With x values 0, 3 and 6 the cubic's controls are at 2 and
        // 4.
        auto quadAsCubic = [cr] (const QMXPoint* q) {
            cairo_curve_to (cr, q[0].x + 2.0 / 3.0 * (q[1].x - q[0].x), q[0].y + 2.0 / 3.0 * (q[1].y - q[0].y),
                            q[2].x + 2.0 / 3.0 * (q[1].x - q[2].x), q[2].y + 2.0 / 3.0 * (q[1].y - q[2].y), q[2].x, q[2].y);
        };
        switch (verb)
        {
            case QMXPathVerb::move: cairo_move_to (cr, p[0].x, p[0].y); break;
            // For drawn segments p[0] is the point Cairo is already at, so the new points start at
            // p[1].
            case QMXPathVerb::line: cairo_line_to (cr, p[1].x, p[1].y); break;
            case QMXPathVerb::quad: quadAsCubic (p); break;
            case QMXPathVerb::conic:
            {
                // Room for 32 quadratics: neighbours share an end point, so quadratic i uses
                // points 2i to 2i + 2 and the last one ends at index 64.
                QMXPoint quads[65];
                const int count = QMXPath::conicToQuads (p[0], p[1], p[2], weight, tolerance, quads);
                for (int i = 0; i < count; ++i)
                    quadAsCubic (quads + 2 * i);
                break;
            }
            case QMXPathVerb::cubic: cairo_curve_to (cr, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y); break;
            case QMXPathVerb::close: cairo_close_path (cr); break;
        }
    });
    // Set here for fills and clips alike, as cairo_clip follows the fill rule too.
    cairo_set_fill_rule (cr, path.getFillType() == QMXFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void QMXCanvas::clipShape (const QMXPath& path, QMXClipOp op, bool antiAlias)
{
    if (! isInvertible (mMatrix))
        return;
    // Cutting out nothing leaves the clip as it is. An empty path with intersect goes on instead,
    // and clips everything away.
    if (op == QMXClipOp::difference && path.isEmpty())
        return;
    // a shape beyond cairo's range is left out (it would not fit in the fixed-point coordinates)
    if (! path.isEmpty() && ! withinCairoRange (mMatrix.mapRect (path.getBounds())))
        return;
    // Read before the clip changes, and one pixel wider on each side so that the rectangle's own
    // edge does not soften the old clip's border.
    const auto outer = getDeviceClipBounds().outset (1.0f, 1.0f);
    cairo_set_antialias (mCairo, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    emitPath (mCairo, path, 0.1f / resolutionScale (mMatrix));
    if (op == QMXClipOp::difference)
    {
        // what is left of the clip: its bounds with the shape cut out
        cairo_identity_matrix (mCairo);
        // Cairo transforms points as they are added, so this device rectangle can join a shape
        // that was added under the canvas matrix.
        cairo_rectangle (mCairo, outer.left, outer.top, outer.width(), outer.height());
        cairo_set_fill_rule (mCairo, CAIRO_FILL_RULE_EVEN_ODD);
        // Put back by hand, since a cairo_save and cairo_restore around this would also undo the
        // clip.
        applyMatrix();
    }
    cairo_clip (mCairo);
    cairo_set_antialias (mCairo, CAIRO_ANTIALIAS_DEFAULT);
}

void QMXCanvas::clipRect (const QMXRect& rect, QMXClipOp op, bool antiAlias)
{
    QMXPath path;
    clipShape (path.addRect (rect), op, antiAlias);
}

void QMXCanvas::clipRoundRect (const QMXRect& rect, float radius, QMXClipOp op, bool antiAlias)
{
    QMXPath path;
    clipShape (path.addRoundRect (rect, radius, radius), op, antiAlias);
}

void QMXCanvas::clipPath (const QMXPath& path, QMXClipOp op, bool antiAlias)
{
    clipShape (path, op, antiAlias);
}

void QMXCanvas::clear (std::uint32_t argb)
{
    drawColor (argb, QMXBlendMode::src);
}

void QMXCanvas::drawColor (std::uint32_t argb, QMXBlendMode mode)
{
    touch (getDeviceClipBounds());
    cairo_save (mCairo);
    cairo_set_operator (mCairo, operatorFor (mode));
    setColour (mCairo, argb);
    // Needs no matrix test: a solid colour fills the clip whatever the matrix is.
    cairo_paint (mCairo);
    cairo_restore (mCairo);
}

void QMXCanvas::setSource (const QMXPaint& paint)
{
    if (const auto* shader = paint.getShader())
    {
        // A shader brings its own colours, so the paint adds just its alpha here.
        cairo_pattern_t* pattern = shader->createPattern (paint.getAlpha() / 255.0f);
        // Cairo ties the pattern to the matrix in force at this moment, and drawBlurred depends on
        // that when it changes the matrix afterwards. The context keeps its own reference, so the
        // pattern can be released at once.
        cairo_set_source (mCairo, pattern);
        cairo_pattern_destroy (pattern);
    }
    else
    {
        setColour (mCairo, paint.getColour());
    }
    // Source and operator stay set after the draw, so a drawing method must set its own before
    // painting.
    cairo_set_operator (mCairo, operatorFor (paint.getBlendMode()));
}

void QMXCanvas::renderCoverage (cairo_t* cr, const QMXPath& path, const QMXPaint& paint) const
{
    cairo_set_antialias (cr, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    emitPath (cr, path, 0.1f / resolutionScale (mMatrix));
    if (paint.getStyle() == QMXPaintStyle::fill)
    {
        cairo_fill (cr);
        return;
    }
    // Both tables are indexed by the paint's enum values, so their order must follow those enums.
    static constexpr cairo_line_cap_t caps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    static constexpr cairo_line_join_t joins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
    cairo_set_line_cap (cr, caps[static_cast<int> (paint.getStrokeCap())]);
    cairo_set_line_join (cr, joins[static_cast<int> (paint.getStrokeJoin())]);
    cairo_set_miter_limit (cr, paint.getStrokeMiter());
    if (paint.getStrokeWidth() > 0.0f)
    {
        cairo_set_line_width (cr, paint.getStrokeWidth());
        cairo_stroke (cr);
        return;
    }
    // hairline: a pen of one device pixel, whatever the matrix (the path is already in device space)
    cairo_save (cr);
    cairo_matrix_t device;
    // On the canvas's own context this is the canvas matrix; on a coverage surface it also holds
    // the shift to that surface's origin.
    cairo_get_matrix (cr, &device);
    const auto local = toCairo (mMatrix);
    cairo_matrix_t inverse = local;
    cairo_matrix_invert (&inverse);
    // The inverse is applied first and cancels the canvas matrix. On a coverage surface starting
    // at device x 30, a shift by -30 is what remains, so the pen is one pixel wide and round under
    // any scale.
    cairo_matrix_multiply (&device, &inverse, &device); // what cr adds below the canvas matrix
    cairo_set_matrix (cr, &device);
    cairo_set_line_width (cr, 1.0);
    cairo_stroke (cr);
    cairo_restore (cr);
}

void QMXCanvas::drawPath (const QMXPath& path, const QMXPaint& paint)
{
    if (path.isEmpty() || ! isInvertible (mMatrix))
        return;
    const QMXPath* shape = &path;
    QMXPath effected;
    // When the effect returns false the original path is drawn. The effected path is declared
    // outside this test because shape may point to it until the end.
    if (const auto* effect = paint.getPathEffect())
        if (effect->filterPath (effected, path, resolutionScale (mMatrix)))
            shape = &effected;
    if (shape->isEmpty())
        return;
    const float reach = strokeReach (paint);
    // one more pixel for antialiasing and hairlines
    const auto deviceBounds = mMatrix.mapRect (shape->getBounds().outset (reach, reach)).outset (2.0f, 2.0f);
    // One edge out of range drops the whole shape; it is not cut down to fit.
    if (! withinCairoRange (deviceBounds))
        return;
    touch (deviceBounds);

    if (const auto* mask = paint.getMaskFilter())
    {
        // a finite sigma under a finite matrix can still overflow: that is simply the largest blur
        const float sigma = mask->getSigma() * (mask->respectsMatrix() ? mMatrix.mapRadius (1.0f) : 1.0f);
        // A sigma of zero falls through and the shape is drawn sharp.
        if (sigma > 0.0f)
        {
            drawBlurred (*shape, paint, deviceBounds, std::min (sigma, QMXGaussianBlur::maxSigma));
            return;
        }
    }
    // Comes after the blur test because this route does not look at the mask filter. A false
    // return means it drew nothing, so plain Cairo takes over.
    if (drawHorizontalGradientStroke (*shape, paint, deviceBounds))
        return;
    setSource (paint);
    renderCoverage (mCairo, *shape, paint);
}

void QMXCanvas::drawTrace (const QMXPath& path, const QMXPaint& paint)
{
    if (path.isEmpty() || ! isInvertible (mMatrix))
        return;
    constexpr float deviceTolerance = 0.1f;
    // The path is flattened in local units, so the device tolerance is divided by the scale: at
    // scale 4 it is 0.025.
    const auto polyline = path.toPolyline (deviceTolerance / resolutionScale (mMatrix));
    // The paint is used as it is when there was no curve to flatten, when it fills, or when its
    // joins are round already.
    if (! path.hasCurves() || paint.getStyle() != QMXPaintStyle::stroke || paint.getStrokeJoin() == QMXStrokeJoin::round)
    {
        drawPath (polyline, paint);
        return;
    }
    // Cairo strokes the inside of a curve with round joins between its pieces, whatever the paint's
    // join; the flattened pieces keep that, so a curve that turns sharply keeps its rounded tip
    QMXPaint rounded = paint;
    rounded.setStrokeJoin (QMXStrokeJoin::round);
    drawPath (polyline, rounded);
}

bool QMXCanvas::drawHorizontalGradientStroke (const QMXPath& path, const QMXPaint& paint, const QMXRect& deviceBounds)
{
    const auto* shader = paint.getShader();
    // An open layer rules this out because cairo_get_target returns the original surface even
    // while a group is open, so the pixels would land beneath the layer.
    if (paint.getStyle() != QMXPaintStyle::stroke || shader == nullptr || ! shader->isHorizontalUnder (mMatrix)
        || paint.getBlendMode() != QMXBlendMode::srcOver
        || std::any_of (mStack.begin(), mStack.end(), [] (const SaveRecord& r) { return r.layer; }))
        return false;
    cairo_surface_t* target = cairo_get_target (mCairo);
    if (cairo_surface_get_type (target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format (target) != CAIRO_FORMAT_ARGB32)
        return false;
    IntRect clip;
    if (! pixelAlignedClip (mCairo, clip))
        return false;

    const auto bounds = roundOut (deviceBounds);
    const int left = std::max (bounds.x, clip.x), top = std::max (bounds.y, clip.y);
    const int w = std::min (bounds.x + bounds.w, clip.x + clip.w) - left;
    const int h = std::min (bounds.y + bounds.h, clip.y + clip.h) - top;
    // True, as nothing of the stroke is visible and the caller need not draw it again.
    if (w <= 0 || h <= 0)
        return true;
    cairo_surface_t* coverage = scratchSurface (mCoverage, CAIRO_FORMAT_A8, w, h);
    // Column x of the row is device x, so it has to reach the right edge: left 100 and w 50 need
    // 150 pixels.
    cairo_surface_t* row = scratchSurface (mGradientRow, CAIRO_FORMAT_ARGB32, left + w, 1);
    if (coverage == nullptr || row == nullptr)
        return false;

    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards.
    // Coverage left by an earlier stroke has to be cleared, but just the w x h part used now.
    cairo_surface_flush (coverage);
    auto* coverageData = cairo_image_surface_get_data (coverage);
    const int coverageStride = cairo_image_surface_get_stride (coverage);
    for (int y = 0; y < h; ++y)
        std::fill_n (coverageData + static_cast<std::ptrdiff_t> (y) * coverageStride, w, std::uint8_t { 0 });
    cairo_surface_mark_dirty (coverage);
    cairo_t* cr = cairo_create (coverage);
    cairo_rectangle (cr, 0, 0, w, h);
    cairo_clip (cr);
    // Cairo applies the call made last first: points go through the canvas matrix and are then
    // shifted so that device (left, top) becomes pixel (0, 0).
    cairo_translate (cr, -left, -top);
    const auto m = toCairo (mMatrix);
    cairo_transform (cr, &m);
    cairo_set_source_rgba (cr, 0.0, 0.0, 0.0, 1.0);
    renderCoverage (cr, path, paint);
    cairo_destroy (cr);
    cairo_surface_flush (coverage);

    // the gradient's colours along device x, from x = 0 so they are evaluated exactly as on the target
    cr = cairo_create (row);
    cairo_translate (cr, 0.0, -top);
    cairo_transform (cr, &m);
    cairo_pattern_t* pattern = paint.getShader()->createPattern (paint.getAlpha() / 255.0f);
    cairo_set_source (cr, pattern);
    cairo_pattern_destroy (pattern);
    // Replaces the colours an earlier draw left in the row; blending would mix them into a
    // translucent gradient.
    cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
    // The gradient was fixed under the canvas matrix when it became the source, so the rectangle
    // can now be given in pixels without moving it.
    cairo_identity_matrix (cr);
    cairo_rectangle (cr, left, 0, w, 1);
    cairo_fill (cr);
    cairo_destroy (cr);
    cairo_surface_flush (row);

    // Finishes Cairo's pending drawing before the target's pixels are read and written directly.
    cairo_surface_flush (target);
    const auto* colours = reinterpret_cast<const std::uint32_t*> (cairo_image_surface_get_data (row)) + left;
    auto* targetData = cairo_image_surface_get_data (target);
    const int targetStride = cairo_image_surface_get_stride (target);
    for (int y = 0; y < h; ++y)
    {
        const auto* cover = coverageData + static_cast<std::ptrdiff_t> (y) * coverageStride;
        auto* out = reinterpret_cast<std::uint32_t*> (targetData + static_cast<std::ptrdiff_t> (top + y) * targetStride) + left;
        QMXCoverageComposite::row (cover, colours, out, w);
    }
    // Tells Cairo which pixels changed behind its back, so that it does not go on using older
    // cached contents.
    cairo_surface_mark_dirty_rectangle (target, left, top, w, h);
    return true;
}

void QMXCanvas::drawBlurred (const QMXPath& path, const QMXPaint& paint, const QMXRect& shapeBounds, float sigma)
{
    // coverage is needed within the blur's reach of the clip; the result only inside the clip
    const auto reach = static_cast<float> (QMXGaussianBlur::extentFor (sigma));
    const auto clip = getDeviceClipBounds();
    // With a shape from 0 to 100, a reach of 10 and a clip from 50 to 60, coverage is drawn for 40
    // to 70 and the result kept for 50 to 60. The cost follows the clip, not the size of the
    // shape.
    const auto area = roundOut (intersect (shapeBounds, clip.outset (reach, reach)));
    const auto visible = roundOut (intersect (shapeBounds.outset (reach, reach), clip));
    if (area.w <= 0 || area.h <= 0 || visible.w <= 0 || visible.h <= 0)
        return;
    // the blur spreads the shape beyond its own bounds
    touch ({ static_cast<float> (visible.x), static_cast<float> (visible.y), static_cast<float> (visible.x + visible.w),
             static_cast<float> (visible.y + visible.h) });

    cairo_surface_t* coverage = cairo_image_surface_create (CAIRO_FORMAT_A8, area.w, area.h);
    cairo_surface_t* mask = cairo_image_surface_create (CAIRO_FORMAT_A8, visible.w, visible.h);
    if (cairo_surface_status (coverage) == CAIRO_STATUS_SUCCESS && cairo_surface_status (mask) == CAIRO_STATUS_SUCCESS)
    {
        // A new context has opaque black as its source, so the A8 surface receives plain coverage;
        // the paint's colour comes in later through the mask.
        cairo_t* cr = cairo_create (coverage);
        cairo_translate (cr, -area.x, -area.y);
        const auto m = toCairo (mMatrix);
        cairo_transform (cr, &m);
        renderCoverage (cr, path, paint);
        cairo_destroy (cr);
        cairo_surface_flush (coverage);
        cairo_surface_flush (mask);
        // The offsets place the result within the coverage and may be negative: a shape from 50 to
        // 100 with a reach of 10 in a wide clip has its coverage start at 50 and its result at 40,
        // which gives -10.
        QMXGaussianBlur::blur (cairo_image_surface_get_data (coverage), area.w, area.h,
                               cairo_image_surface_get_stride (coverage), cairo_image_surface_get_data (mask),
                               visible.x - area.x, visible.y - area.y, visible.w, visible.h,
                               cairo_image_surface_get_stride (mask), sigma, sigma);
        cairo_surface_mark_dirty (mask);

        // the source is fixed in local space first, then the mask is laid in device space
        setSource (paint);
        cairo_save (mCairo);
        cairo_identity_matrix (mCairo);
        cairo_mask_surface (mCairo, mask, visible.x, visible.y);
        cairo_restore (mCairo);
    }
    // Reached on failure as well; Cairo returns a surface object even when creation fails, and it
    // can be destroyed like any other.
    cairo_surface_destroy (mask);
    cairo_surface_destroy (coverage);
}

void QMXCanvas::drawRect (const QMXRect& rect, const QMXPaint& paint)
{
    QMXPath path;
    drawPath (path.addRect (rect), paint);
}

void QMXCanvas::drawRoundRect (const QMXRect& rect, float radius, const QMXPaint& paint)
{
    QMXPath path;
    drawPath (path.addRoundRect (rect, radius, radius), paint);
}

void QMXCanvas::drawCircle (float cx, float cy, float radius, const QMXPaint& paint)
{
    QMXPath path;
    drawPath (path.addCircle (cx, cy, radius), paint);
}

void QMXCanvas::drawOval (const QMXRect& oval, const QMXPaint& paint)
{
    QMXPath path;
    drawPath (path.addOval (oval), paint);
}

void QMXCanvas::drawArc (const QMXRect& oval, float startDegrees, float sweepDegrees, bool useCentre,
                         const QMXPaint& paint)
{
    QMXPath arc;
    arc.addArc (oval, startDegrees, sweepDegrees);
    // The arc stays open here. A stroke follows just the curve, while a fill covers the part cut
    // off by the chord, as Cairo closes open shapes when filling.
    if (! useCentre)
    {
        drawPath (arc, paint);
        return;
    }
    // the wedge: centre, then the arc joined to it by a line
    QMXPath wedge;
    wedge.moveTo ((oval.left + oval.right) * 0.5f, (oval.top + oval.bottom) * 0.5f);
    // The arc's starting move becomes the line from the centre. Just moves and cubics are carried
    // over, so this relies on addArc building its curve from cubics.
    arc.forEachSegment ([&wedge] (QMXPathVerb verb, const QMXPoint* p, float) {
        if (verb == QMXPathVerb::move)
            wedge.lineTo (p[0].x, p[0].y);
        else if (verb == QMXPathVerb::cubic)
            wedge.cubicTo (p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
    });
    drawPath (wedge.close(), paint);
}

void QMXCanvas::drawLine (float x0, float y0, float x1, float y1, const QMXPaint& paint)
{
    const QMXPoint points[] = { { x0, y0 }, { x1, y1 } };
    drawPolyline (points, paint);
}

void QMXCanvas::drawPolyline (std::span<const QMXPoint> points, const QMXPaint& paint)
{
    // A single point has no segment, so it draws nothing, not even a dot.
    if (points.size() < 2)
        return;
    QMXPath path;
    path.moveTo (points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i].x, points[i].y);
    // lines are always stroked
    QMXPaint stroke = paint;
    stroke.setStyle (QMXPaintStyle::stroke);
    drawPath (path, stroke);
}

void QMXCanvas::drawImage (const QMXImage& image, float x, float y, const QMXPaint* paint)
{
    const auto w = static_cast<float> (image.width()), h = static_cast<float> (image.height());
    // Source and destination have the same size, so the image is not scaled beyond what the canvas
    // matrix does.
    drawImageRect (image, { 0.0f, 0.0f, w, h }, { x, y, x + w, y + h }, QMXSampling::nearest, paint, false);
}

void QMXCanvas::drawImageRect (const QMXImage& image, const QMXRect& src, const QMXRect& dst, QMXSampling sampling,
                               const QMXPaint* paint, bool padEdges)
{
    // Refusing an empty dst also protects the divisions by its width and height below.
    if (! isInvertible (mMatrix) || ! src.isFinite() || ! dst.isFinite() || src.isEmpty() || dst.isEmpty()
        || ! withinCairoRange (mMatrix.mapRect (dst)))
        return;
    touch (mMatrix.mapRect (dst));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface (image.cairoSurface());
    const double sx = static_cast<double> (src.width()) / dst.width();
    const double sy = static_cast<double> (src.height()) / dst.height();
    cairo_matrix_t toImage;
    // A pattern matrix runs from user space to the image, the reverse of the drawing direction.
    // With src 0 to 10 and dst 20 to 40, sx is 0.5 and the shift is -10, so x = 20 reads image
    // column 0 and x = 40 reads column 10.
    cairo_matrix_init (&toImage, sx, 0.0, 0.0, sy, src.left - dst.left * sx, src.top - dst.top * sy);
    cairo_pattern_set_matrix (pattern, &toImage);
    cairo_pattern_set_filter (pattern, sampling == QMXSampling::nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend (pattern, padEdges ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);

    cairo_save (mCairo);
    cairo_set_source (mCairo, pattern);
    cairo_set_operator (mCairo, operatorFor (paint != nullptr ? paint->getBlendMode() : QMXBlendMode::srcOver));
    cairo_rectangle (mCairo, dst.left, dst.top, dst.width(), dst.height());
    // The paint below fills the whole clip, and padded edges go on without end, so the clip to dst
    // is what gives the image its outline.
    cairo_clip (mCairo);
    cairo_paint_with_alpha (mCairo, paint != nullptr ? paint->getAlpha() / 255.0 : 1.0);
    cairo_restore (mCairo);
    cairo_pattern_destroy (pattern);
}
} // namespace kyr::canvas
