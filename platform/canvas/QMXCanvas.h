#pragma once
// Draws on a surface: a matrix and clip stack, shapes, paths and images, and layers that are
// composited with an alpha (and optionally a drop shadow) when they are restored.

#include "platform/canvas/QMXGeometry.h"
#include "platform/canvas/QMXImage.h"
#include "platform/canvas/QMXPaint.h"
#include "platform/canvas/QMXPath.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace kyr::canvas
{
class QMXTextBlob;

enum class QMXClipOp
{
    intersect,
    difference
};

enum class QMXSampling
{
    nearest,
    linear
};

class QMXCanvas
{
public:
    // draws on an ARGB32 image surface (held, not owned, by the canvas' caller)
    explicit QMXCanvas (_cairo_surface* target);
    // composites any layer still open
    ~QMXCanvas();
    QMXCanvas (const QMXCanvas&) = delete;
    QMXCanvas& operator= (const QMXCanvas&) = delete;

    // Save count starts at 1; save and the layer calls return the count before they push.
    int save();
    // A layer: later drawing goes into it and is composited when it is restored, with the paint's alpha,
    // blend mode and image filter (a drop shadow); bounds (local) limit the layer when given.
    int saveLayer (const QMXRect* bounds, const QMXPaint* paint);
    int saveLayerAlpha (const QMXRect* bounds, std::uint8_t alpha);
    void restore();
    void restoreToCount (int count);
    int getSaveCount() const noexcept { return 1 + static_cast<int> (mStack.size()); }

    // Transforms (a call with a non-finite value, or one that makes the matrix non-finite, is ignored).
    void translate (float dx, float dy);
    void scale (float sx, float sy);
    void rotate (float degrees);
    void rotate (float degrees, float px, float py);
    void concat (const QMXMatrix& matrix);
    void setMatrix (const QMXMatrix& matrix);
    void resetMatrix();
    const QMXMatrix& getTotalMatrix() const noexcept { return mMatrix; }

    // Clips, in local coordinates. A shape with non-finite values is an empty shape.
    void clipRect (const QMXRect& rect, QMXClipOp op = QMXClipOp::intersect, bool antiAlias = false);
    void clipRoundRect (const QMXRect& rect, float radius, QMXClipOp op = QMXClipOp::intersect, bool antiAlias = false);
    void clipPath (const QMXPath& path, QMXClipOp op = QMXClipOp::intersect, bool antiAlias = false);
    // the clip's bounds in device pixels
    QMXRect getDeviceClipBounds() const;

    // Whole device pixels that drawing may have changed since the canvas was made or this was last
    // reset (empty when nothing was drawn): paths by their bounds with the stroke's reach and
    // antialiasing, everything else by the clip. An owner that clears the canvas to transparent and
    // resets this can then composite only these pixels.
    QMXRect getTouchedBounds() const noexcept { return mTouched; }
    void resetTouchedBounds() noexcept { mTouched = {}; }

    // clear = drawColor (argb, src): both fill the whole clip
    void clear (std::uint32_t argb);
    void drawColor (std::uint32_t argb, QMXBlendMode mode = QMXBlendMode::srcOver);

    void drawRect (const QMXRect& rect, const QMXPaint& paint);
    void drawRoundRect (const QMXRect& rect, float radius, const QMXPaint& paint);
    void drawCircle (float cx, float cy, float radius, const QMXPaint& paint);
    void drawOval (const QMXRect& oval, const QMXPaint& paint);
    // degrees, clockwise positive; with useCentre the wedge through the centre
    void drawArc (const QMXRect& oval, float startDegrees, float sweepDegrees, bool useCentre, const QMXPaint& paint);
    void drawLine (float x0, float y0, float x1, float y1, const QMXPaint& paint);
    void drawPolyline (std::span<const QMXPoint> points, const QMXPaint& paint);
    void drawPath (const QMXPath& path, const QMXPaint& paint);
    // drawPath for long traces of short pieces (response curves, scopes): the path is first turned into
    // straight segments within a tenth of a device pixel of it (the tolerance Cairo flattens curves to),
    // with nearly straight runs merged, as a stroke's cost grows with its segment count
    void drawTrace (const QMXPath& path, const QMXPaint& paint);
    // glyph runs with their origin at (x, y) (QMXCanvasText.cpp)
    void drawTextBlob (const QMXTextBlob& blob, float x, float y, const QMXPaint& paint);

    // draws the image with its top-left at (x, y); only the paint's alpha and blend mode are used
    void drawImage (const QMXImage& image, float x, float y, const QMXPaint* paint = nullptr);
    // draws the src part of the image scaled into dst; with padEdges the edge pixels extend outwards, so
    // a stretched image does not fade at its borders
    void drawImageRect (const QMXImage& image, const QMXRect& src, const QMXRect& dst, QMXSampling sampling,
                        const QMXPaint* paint = nullptr, bool padEdges = true);

private:
    struct SaveRecord
    {
        QMXMatrix matrix;
        bool layer = false;
        std::uint8_t alpha = 255;
        QMXBlendMode blendMode = QMXBlendMode::srcOver;
        std::shared_ptr<const QMXImageFilter> imageFilter;
    };

    void applyMatrix();
    // adds device to the touched bounds, within the clip
    void touch (const QMXRect& device);
    void emitPath (_cairo* cr, const QMXPath& path, float tolerance) const;
    void clipShape (const QMXPath& path, QMXClipOp op, bool antiAlias);
    void setSource (const QMXPaint& paint);
    // fills or strokes the path on cr as the paint says, with cr's matrix already the canvas matrix
    void renderCoverage (_cairo* cr, const QMXPath& path, const QMXPaint& paint) const;
    void drawBlurred (const QMXPath& path, const QMXPaint& paint, const QMXRect& deviceBounds, float deviceSigma);
    // A stroke with a gradient that only varies along device x, drawn as Cairo would draw it (but for a
    // colour level here and there where Cairo's stepping along a span rounds differently) without Cairo
    // evaluating the gradient once per covered span: the coverage goes into an
    // A8 scratch surface, one row of the gradient into another, and the two are composited here.
    // Returns false, having drawn nothing, where that does not apply (a layer open, a clip that is not
    // whole pixels, another blend mode).
    bool drawHorizontalGradientStroke (const QMXPath& path, const QMXPaint& paint, const QMXRect& deviceBounds);
    void compositeLayer (const SaveRecord& record);

    _cairo* mCairo;
    QMXMatrix mMatrix;
    std::vector<SaveRecord> mStack;
    QMXRect mTouched {};
    // scratch surfaces of drawHorizontalGradientStroke, kept between draws (null until first needed)
    _cairo_surface* mCoverage = nullptr;
    _cairo_surface* mGradientRow = nullptr;
};
} // namespace kyr::canvas
