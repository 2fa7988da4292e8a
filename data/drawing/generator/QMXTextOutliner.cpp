/*
 * Turns a line of text into glyph outlines and an advance width. The constructor loads four
 * typefaces; each request then picks a font by language code and weight, runs the shaper with a
 * handler that gathers the runs into one text blob, and reads the pen's end position as the
 * advance. Outlining throws when shaping fails or another font steps in, so no path comes back for
 * such a text.
 */
#include "data/drawing/generator/QMXTextOutliner.h"

#include "platform/canvas/QMXShaper.h"
#include "platform/canvas/QMXTextBlob.h"

#include <cstring>
#include <stdexcept>

namespace kyr::drawing
{
using namespace kyr::canvas;

namespace
{
// Collects the shaped runs into a text blob, advancing the pen run by run, and notes a run that the
// shaper had to take from another font than the one asked for.
class BlobRunHandler final : public QMXShaperRunHandler
{
public:
    explicit BlobRunHandler (const QMXFont& font) : mFont (font) {}

    void beginLine() override { mPen = {}; }
    // Typefaces are compared by identity, and the flag stays set once a run differs, so one
    // substituted character marks the whole text.
    void runInfo (const RunInfo& info) override { mFellBack = mFellBack || info.font.getTypeface() != mFont.getTypeface(); }
    void commitRunInfo() override {}
    Buffer runBuffer (const RunInfo& info) override
    {
        const auto text = static_cast<int> (info.utf8End - info.utf8Begin);
        auto run = mBuilder.allocRunTextPos (info.font, static_cast<int> (info.glyphCount), text);
        // The pen still holds the summed advance of the earlier runs here; it moves on only when
        // this run is committed.
        return { run.glyphs, run.positions, nullptr, run.clusters, mPen };
    }
    void commitRunBuffer (const RunInfo& info) override
    {
        mPen.x += info.advance.x;
        mPen.y += info.advance.y;
    }
    void commitLine() override {}

    QMXTextBlobRef make() { return mBuilder.make(); }
    float advance() const noexcept { return mPen.x; }
    bool fellBack() const noexcept { return mFellBack; }

private:
    // Held by reference, so the font must outlive the handler.
    const QMXFont& mFont;
    bool mFellBack = false;
    QMXTextBlobBuilder mBuilder;
    QMXPoint mPen;
};

QMXTypefaceRef load (const std::string& path)
{
    auto typeface = QMXTypeface::makeFromFile (path);
    if (typeface == nullptr)
        throw std::runtime_error ("cannot read the font " + path);
    return typeface;
}

QMXTypefaceRef atWeight (const QMXTypefaceRef& typeface, float weight)
{
    const QMXVariation wght { QMXTypeface::tag ("wght"), weight };
    return QMXTypeface::withVariations (typeface, std::span (&wght, 1));
}
} // namespace

QMXTextOutliner::QMXTextOutliner (const Fonts& fonts)
{
    mLatin = load (fonts.latin);
    mCjk = load (fonts.cjk);
    mArabicHebrew = load (fonts.arabicHebrew);
    mArabicHebrewBold = load (fonts.arabicHebrewBold);
}

const QMXTypefaceRef& QMXTextOutliner::latinAt (float weight) const
{
    // A new weight inserts a null entry, which is the cue to build the instance. Later insertions
    // into a std::map leave the returned reference valid.
    auto& instance = mLatinByWeight[weight];
    if (instance == nullptr)
        instance = atWeight (mLatin, weight);
    return instance;
}

QMXFont QMXTextOutliner::fontFor (const std::string& code, float size, float weight) const
{
    if (code == "ko" || code == "ja" || code == "zh-Hans" || code == "zh-Hant")
        return QMXFont (mCjk, size);
    // Labels at 600 get the regular face, titles at 700 the bold one.
    if (code == "ar" || code == "he")
        return QMXFont (weight >= 650.0f ? mArabicHebrewBold : mArabicHebrew, size);
    return QMXFont (latinAt (weight), size);
}

QMXOutlinedText QMXTextOutliner::outline (std::string_view utf8, const std::string& code, float size, float weight) const
{
    const auto font = fontFor (code, size, weight);
    BlobRunHandler handler (font);
    // The huge width keeps the text on one line; a second beginLine would reset the pen and lose
    // the advance so far.
    if (! QMXShaper::shape (utf8, font, {}, 1.0e6f, handler, { "DejaVu Sans", 400 }))
        throw std::runtime_error ("cannot shape " + std::string (utf8));
    // a character from a fallback font would make the document depend on the machine's fonts
    if (handler.fellBack())
        throw std::runtime_error ("the font for \"" + code + "\" lacks a character of \"" + std::string (utf8) + "\"");
    QMXOutlinedText result;
    result.advance = handler.advance();
    if (const auto blob = handler.make())
        result.path = blob->outline();
    return result;
}

float QMXTextOutliner::measureLatin (std::string_view utf8, float size, float weight) const
{
    const QMXFont font (latinAt (weight), size);
    BlobRunHandler handler (font);
    QMXShaper::shape (utf8, font, {}, 1.0e6f, handler, { "DejaVu Sans", 400 });
    return handler.advance();
}
} // namespace kyr::drawing
