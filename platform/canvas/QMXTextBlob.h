#pragma once
// An immutable set of positioned glyph runs with their UTF-8 text and clusters. Solid fills draw through
// Cairo's glyph cache; the outline of all glyphs is built once, when first asked for.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXFont.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kyr::canvas
{
struct QMXGlyphRun
{
    QMXFont font;
    std::vector<std::uint16_t> glyphs;
    std::vector<QMXPoint> positions; // baseline origin of each glyph, relative to the blob's origin
    std::vector<std::uint32_t> clusters; // byte offsets into text
    std::string text;
};

class QMXTextBlob
{
public:
    const std::vector<QMXGlyphRun>& runs() const noexcept { return mRuns; }
    // all glyph outlines, y down, relative to the blob's origin (built on first use, on any thread)
    const QMXPath& outline() const;
    // bounds of the outlines (empty for a blob without ink)
    QMXRect getBounds() const { return outline().getBounds(); }

    // Draws the glyphs at (x, y), filled or stroked as the paint says.
    void draw (QMXCanvas& canvas, float x, float y, const QMXPaint& paint) const;

private:
    friend class QMXTextBlobBuilder;
    std::vector<QMXGlyphRun> mRuns;
    mutable std::once_flag mOutlineOnce;
    mutable QMXPath mOutline;
};

using QMXTextBlobRef = std::shared_ptr<const QMXTextBlob>;

class QMXTextBlobBuilder
{
public:
    struct RunBuffer
    {
        std::uint16_t* glyphs;
        QMXPoint* positions;
        char* utf8text;
        std::uint32_t* clusters;
    };

    // a run of glyphCount glyphs with their positions and textSize bytes of text; the pointers stay valid
    // until the next allocation or make()
    RunBuffer allocRunTextPos (const QMXFont& font, int glyphCount, int textSize);
    // the blob of the runs so far (null when there are none); the builder starts afresh
    QMXTextBlobRef make();

private:
    std::vector<QMXGlyphRun> mRuns;
};
} // namespace kyr::canvas
