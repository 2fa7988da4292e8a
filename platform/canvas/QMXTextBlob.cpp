/*
 * Builds glyph runs and turns them into one outline or a canvas call. The builder hands out raw
 * buffers for the caller to fill, then moves all runs into a blob, whose runs must no longer
 * change because its outline is computed once and kept.
 */
#include "platform/canvas/QMXTextBlob.h"

namespace kyr::canvas
{
void QMXTextBlob::draw (QMXCanvas& canvas, float x, float y, const QMXPaint& paint) const
{
    canvas.drawTextBlob (*this, x, y, paint);
}

const QMXPath& QMXTextBlob::outline() const
{
    // call_once makes concurrent first callers wait for a single build; later calls just return
    // the stored path.
    std::call_once (mOutlineOnce,
                    [this]
                    {
                        for (const auto& run : mRuns)
                        {
                            const auto& typeface = run.font.getTypefaceOrDefault();
                            if (typeface == nullptr)
                                continue;
                            // Font units have y up and the blob has y down, hence -sy. With sx =
                            // sy = 0.01 and a position of (20, 0), the outline point (500, 700)
                            // lands at (25, -7).
                            const float sx = run.font.unitScaleX(), sy = run.font.unitScaleY();
                            for (std::size_t i = 0; i < run.glyphs.size(); ++i)
                                mOutline.addPath (typeface->getGlyphPath (run.glyphs[i]),
                                                  { sx, 0, run.positions[i].x, 0, -sy, run.positions[i].y });
                        }
                    });
    return mOutline;
}

QMXTextBlobBuilder::RunBuffer QMXTextBlobBuilder::allocRunTextPos (const QMXFont& font, int glyphCount, int textSize)
{
    // Another emplace_back may move the runs, and a short text stored inside its std::string moves
    // with them, so earlier buffer pointers end here. Negative counts give empty buffers.
    auto& run = mRuns.emplace_back();
    run.font = font;
    run.glyphs.resize (static_cast<std::size_t> (std::max (0, glyphCount)));
    run.positions.resize (run.glyphs.size());
    run.clusters.resize (run.glyphs.size());
    run.text.resize (static_cast<std::size_t> (std::max (0, textSize)));
    return { run.glyphs.data(), run.positions.data(), run.text.data(), run.clusters.data() };
}

QMXTextBlobRef QMXTextBlobBuilder::make()
{
    if (mRuns.empty())
        return nullptr;
    auto blob = std::make_shared<QMXTextBlob>();
    blob->mRuns = std::move (mRuns);
    mRuns.clear();
    return blob;
}
} // namespace kyr::canvas
