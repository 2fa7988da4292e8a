/*
 * Turns styled UTF-8 text into a record that holds what later drawing and queries need. addText
 * re-encodes the bytes and notes which style covers which byte range; layout hands text and
 * attributes to Pango, then walks the result by line, glyph run, character and word attribute.
 * Pango works in byte offsets and 1/1024 pixel units, while the record's lines and boxes use code
 * point indices and floats, so charOfByte and fromPango sit between the two. Afterwards painting
 * and the hit-test, word and range queries read only the record.
 */
#include "platform/canvas/QMXParagraphLayout.h"

#include "platform/canvas/QMXFont.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace kyr::canvas
{
namespace
{
// Encodes by range into one to four bytes: U+20AC takes the third branch and gives E2 82 AC.
// Nothing is checked here, so cp must be at most 0x10FFFF.
void appendUtf8 (std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xC0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xE0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

float fromPango (int units)
{
    return static_cast<float> (units) / static_cast<float> (PANGO_SCALE);
}

QMXRect toRect (const PangoRectangle& r)
{
    return QMXRect::makeXYWH (fromPango (r.x), fromPango (r.y), fromPango (r.width), fromPango (r.height));
}

// The typeface behind one of Pango's fonts: its file at the font's design coordinates. One typeface per
// instance for the process; each thread remembers the answer per HarfBuzz font (kept referenced, so its
// address is never reused by another font).
QMXTypefaceRef typefaceForPangoFont (PangoFont* font, hb_font_t* hbFont)
{
    // Needs no lock, as each thread has its own; at thread exit the destructor gives back the
    // references taken when entries were added.
    struct ThreadMap
    {
        std::unordered_map<hb_font_t*, QMXTypefaceRef> typefaces;
        ~ThreadMap()
        {
            for (auto& [f, t] : typefaces)
                hb_font_destroy (f);
        }
    };
    thread_local ThreadMap threadMap;
    if (auto it = threadMap.typefaces.find (hbFont); it != threadMap.typefaces.end())
        return it->second;

    QMXTypefaceRef typeface;
    FcChar8* file = nullptr;
    int index = 0;
    // Only a fontconfig-backed font can name its file. Without one the typeface stays null, that
    // answer is remembered too, and layout skips the run.
    auto* pattern = PANGO_IS_FC_FONT (font) ? pango_fc_font_get_pattern (PANGO_FC_FONT (font)) : nullptr;
    if (pattern != nullptr && FcPatternGetString (pattern, FC_FILE, 0, &file) == FcResultMatch)
    {
        FcPatternGetInteger (pattern, FC_INDEX, 0, &index);
        // Fontconfig keeps the face number in the low 16 bits of the index and a named instance in
        // the high bits, so 0x20001 opens face 1. The key below keeps the full value.
        auto base = QMXTypeface::makeFromFileShared (reinterpret_cast<const char*> (file), static_cast<unsigned> (index & 0xFFFF));
        unsigned coordCount = 0;
        const float* coords = hb_font_get_var_coords_design (hbFont, &coordCount);
        std::vector<QMXVariation> variations;
        if (coordCount > 0 && base != nullptr)
        {
            auto* face = hb_font_get_face (hbFont);
            std::vector<hb_ot_var_axis_info_t> axes (hb_ot_var_get_axis_count (face));
            unsigned axisCount = static_cast<unsigned> (axes.size());
            hb_ot_var_get_axis_infos (face, 0, &axisCount, axes.data());
            // Coordinates come in axis order. Axes at their default are left out, so a font at
            // default settings has an empty variation list in its key.
            for (unsigned a = 0; a < axisCount && a < coordCount; ++a)
                if (coords[a] != axes[a].default_value)
                    variations.push_back ({ axes[a].tag, coords[a] });
        }
        static std::mutex mutex;
        static std::map<std::tuple<std::string, int, std::vector<std::pair<std::uint32_t, float>>>, QMXTypefaceRef> instances;
        std::vector<std::pair<std::uint32_t, float>> key;
        for (const auto& v : variations)
            key.emplace_back (v.axis, v.value);
        // Held until typeface is copied, so two threads asking for the same instance cannot both
        // build it. The map is shared by the process and its entries are never removed.
        std::lock_guard lock (mutex);
        auto [it, inserted] = instances.try_emplace ({ reinterpret_cast<const char*> (file), index, key });
        if (inserted)
            it->second = QMXTypeface::withVariations (base, variations);
        typeface = it->second;
    }
    hb_font_reference (hbFont);
    threadMap.typefaces.emplace (hbFont, typeface);
    return typeface;
}
} // namespace

QMXParagraphBuilder::QMXParagraphBuilder (std::shared_ptr<const QMXFontCollection> collection, bool ellipsis)
    : mCollection (std::move (collection)), mEllipsis (ellipsis)
{
}

void QMXParagraphBuilder::addText (std::string_view utf8, const QMXParagraphStyle& style)
{
    std::vector<char32_t> cps;
    std::vector<std::uint32_t> offsets;
    QMXDecodeUtf8 (utf8, cps, offsets);
    const auto begin = mText.size();
    // NUL becomes U+FFFD because C string handling would end the text there. Run offsets count
    // bytes of mText, not of the caller's input.
    for (const auto cp : cps)
        appendUtf8 (mText, cp == 0 ? 0xFFFD : cp);
    // Text that decodes to nothing adds no run, so runs are never empty, follow each other without
    // gaps and cover all of mText.
    if (mText.size() > begin)
        mRuns.push_back ({ begin, mText.size(), style });
}

QMXParagraphRecordRef QMXParagraphBuilder::layout (float width, QMXTextAlign align) const
{
    auto record = std::make_shared<QMXParagraphRecord>();
    record->mWidth = width;
    // This record has no lines, boxes or boundaries; the queries then return 0, { 0, 0 } and an
    // empty list.
    if (mCollection == nullptr || mText.empty())
        return record;

    auto* layout = pango_layout_new (mCollection->getThreadContext());
    pango_layout_set_text (layout, mText.data(), static_cast<int> (mText.size()));
    auto* attrs = pango_attr_list_new();
    for (const auto& run : mRuns)
    {
        auto* desc = pango_font_description_new();
        pango_font_description_set_family (desc, run.style.family.c_str());
        // An absolute size is in pixels times PANGO_SCALE, not points. With 0.0 as the first
        // argument, std::max also turns a NaN size into 0.
        pango_font_description_set_absolute_size (desc, std::max (0.0, double (run.style.size)) * PANGO_SCALE);
        const auto variations = mCollection->variationsFor (run.style.family);
        if (! variations.empty())
            pango_font_description_set_variations (desc, variations.c_str());
        // The list takes ownership of the attribute, so it must not be freed here.
        auto place = [&] (PangoAttribute* a)
        {
            a->start_index = static_cast<unsigned> (run.begin);
            a->end_index = static_cast<unsigned> (run.end);
            pango_attr_list_insert (attrs, a);
        };
        place (pango_attr_font_desc_new (desc));
        // The attribute holds its own copy of desc.
        pango_font_description_free (desc);
        if (! run.style.features.empty())
            place (pango_attr_font_features_new (run.style.features.c_str()));
    }
    pango_layout_set_attributes (layout, attrs);
    pango_attr_list_unref (attrs);
    // Pango's width is unset by default, so an infinite, NaN, zero or negative width gives
    // unwrapped, unellipsized lines. A width of 100 is passed as 102400.
    if (std::isfinite (width) && width > 0.0f)
        pango_layout_set_width (layout, static_cast<int> (std::lround (double (width) * PANGO_SCALE)));
    pango_layout_set_wrap (layout, PANGO_WRAP_WORD_CHAR);
    // The height is left at Pango's default of -1, so an ellipsized paragraph is held to one line.
    if (mEllipsis)
        pango_layout_set_ellipsize (layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment (layout, align == QMXTextAlign::centre ? PANGO_ALIGN_CENTER
                                        : align == QMXTextAlign::right ? PANGO_ALIGN_RIGHT
                                                                        : PANGO_ALIGN_LEFT);

    // byte offset -> code point index
    std::vector<int> charOfByte (mText.size() + 1, 0);
    int count = 0;
    for (std::size_t b = 0; b < mText.size(); ++b)
    {
        // Bytes of the form 10xxxxxx continue a code point. For "aé" (61 C3 A9) the table becomes
        // 0, 1, 1 and, for the offset past the end, 2.
        if ((static_cast<unsigned char> (mText[b]) & 0xC0) != 0x80)
            ++count;
        charOfByte[b] = count - 1;
    }
    charOfByte[mText.size()] = count;
    auto runColour = [&] (int byteOffset)
    {
        for (const auto& run : mRuns)
            if (static_cast<std::size_t> (byteOffset) >= run.begin && static_cast<std::size_t> (byteOffset) < run.end)
                return run.style.colour;
        // mRuns is not empty here: layout returned early for empty text, and addText adds a run
        // whenever it appends.
        return mRuns.back().style.colour;
    };

    PangoRectangle ink, logical;
    pango_layout_get_extents (layout, &ink, &logical);
    record->mHeight = fromPango (logical.height);
    record->mEllipsized = pango_layout_is_ellipsized (layout);
    // Filled in advance, so a character the iterator does not visit keeps an empty box.
    record->mCharBoxes.assign (static_cast<std::size_t> (count), QMXRect {});

    auto* iter = pango_layout_get_iter (layout);
    do
    {
        PangoRectangle lineLogical;
        pango_layout_iter_get_line_extents (iter, nullptr, &lineLogical);
        auto* line = pango_layout_iter_get_line_readonly (iter);
        const int first = charOfByte[static_cast<std::size_t> (line->start_index)];
        const int end = charOfByte[static_cast<std::size_t> (std::min<int> (line->start_index + line->length, static_cast<int> (mText.size())))];
        record->mLines.push_back ({ toRect (lineLogical), fromPango (pango_layout_iter_get_baseline (iter)), first, end });
        record->mLongestLine = std::max (record->mLongestLine, fromPango (lineLogical.width));
    } while (pango_layout_iter_next_line (iter));
    pango_layout_iter_free (iter);

    QMXTextBlobBuilder builder;
    std::uint32_t builderColour = 0;
    bool building = false;
    // Must run before builderColour changes, or the finished blob would be filed under the next
    // colour.
    auto flush = [&]
    {
        if (building)
            if (auto blob = builder.make())
                record->mRuns.push_back ({ builderColour, std::move (blob) });
        building = false;
    };
    iter = pango_layout_get_iter (layout);
    do
    {
        auto* run = pango_layout_iter_get_run_readonly (iter);
        // Pango marks the end of a line with a null run; continue jumps to the loop condition, so
        // the iterator still advances.
        if (run == nullptr)
            continue;
        PangoRectangle runLogical;
        pango_layout_iter_get_run_extents (iter, nullptr, &runLogical);
        const float baseline = fromPango (pango_layout_iter_get_baseline (iter));
        auto* font = run->item->analysis.font;
        auto* hbFont = font != nullptr ? pango_font_get_hb_font (font) : nullptr;
        if (hbFont == nullptr)
            continue;
        auto typeface = typefaceForPangoFont (font, hbFont);
        if (typeface == nullptr)
            continue;
        auto* desc = pango_font_describe_with_absolute_size (font);
        const float sizePx = fromPango (pango_font_description_get_size (desc));
        pango_font_description_free (desc);
        const auto colour = runColour (run->item->offset);
        // Neighbouring runs of one colour share a blob even when their fonts differ; a colour
        // change starts a new one, which keeps the drawing order.
        if (! building || colour != builderColour)
        {
            flush();
            builderColour = colour;
            building = true;
        }
        int drawn = 0;
        // The glyph count is needed before the run is allocated, so this test must match the skip
        // in the fill loop below, or k would not end at drawn.
        for (int g = 0; g < run->glyphs->num_glyphs; ++g)
        {
            const auto glyph = run->glyphs->glyphs[g].glyph;
            drawn += (glyph == PANGO_GLYPH_EMPTY || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) ? 0 : 1;
        }
        auto out = builder.allocRunTextPos (QMXFont (typeface, sizePx), drawn, 0);
        float x = fromPango (runLogical.x);
        int k = 0;
        for (int g = 0; g < run->glyphs->num_glyphs; ++g)
        {
            const auto& info = run->glyphs->glyphs[g];
            const float gx = x + fromPango (info.geometry.x_offset);
            const float gy = baseline + fromPango (info.geometry.y_offset);
            // Advances before the skip, so empty and unknown glyphs still take up their width.
            x += fromPango (info.geometry.width);
            if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0)
                continue;
            out.glyphs[k] = static_cast<std::uint16_t> (info.glyph);
            out.positions[k] = { gx, gy };
            // Pango counts clusters from the start of the item; adding its offset gives a byte
            // offset into mText.
            out.clusters[k] = static_cast<std::uint32_t> (run->item->offset + run->glyphs->log_clusters[g]);
            ++k;
        }
    } while (pango_layout_iter_next_run (iter));
    pango_layout_iter_free (iter);
    // The last colour has no change after it to close its blob.
    flush();

    iter = pango_layout_get_iter (layout);
    do
    {
        const int index = pango_layout_iter_get_index (iter);
        // The position after the last character has no box; its index would fall outside
        // mCharBoxes.
        if (index < 0 || static_cast<std::size_t> (index) >= mText.size())
            continue;
        PangoRectangle box;
        pango_layout_iter_get_char_extents (iter, &box);
        record->mCharBoxes[static_cast<std::size_t> (charOfByte[static_cast<std::size_t> (index)])] = toRect (box);
    } while (pango_layout_iter_next_char (iter));
    pango_layout_iter_free (iter);

    int attrCount = 0;
    const auto* logAttrs = pango_layout_get_log_attrs_readonly (layout, &attrCount);
    record->mBoundary.assign (static_cast<std::size_t> (count) + 1, 0);
    // Pango supplies one entry per position between characters, both ends included, hence count +
    // 1.
    for (int i = 0; i <= count && i < attrCount; ++i)
        record->mBoundary[static_cast<std::size_t> (i)] = (logAttrs[i].is_word_start || logAttrs[i].is_word_end) ? 1 : 0;
    // Both ends count as boundaries even where the text starts or ends in spaces.
    record->mBoundary.front() = record->mBoundary.back() = 1;

    // logAttrs points into the layout, so the release comes after the last read.
    g_object_unref (layout);
    return record;
}

void QMXParagraphRecord::paint (QMXCanvas& canvas, float x, float y) const
{
    canvas.save();
    // One translation places all the blobs, and the save and restore around it keep it from the
    // caller.
    canvas.translate (x, y);
    for (const auto& run : mRuns)
    {
        QMXPaint paint (run.colour);
        paint.setAntiAlias (true);
        run.blob->draw (canvas, 0.0f, 0.0f, paint);
    }
    canvas.restore();
}

int QMXParagraphRecord::getGlyphPositionAtCoordinate (float x, float y) const
{
    if (mLines.empty())
        return 0;
    // Starting at the last line catches a y below the text; a y above the text matches the first
    // line.
    const Line* line = &mLines.back();
    for (const auto& l : mLines)
        if (y < l.box.bottom)
        {
            line = &l;
            break;
        }
    int best = line->endChar;
    for (int i = line->firstChar; i < line->endChar && i < getCharacterCount(); ++i)
    {
        const auto& box = mCharBoxes[static_cast<std::size_t> (i)];
        // The middle of the box decides: for one from 10 to 20, x = 14 gives this index and x = 16
        // moves on. Empty boxes are passed over.
        if (box.width() > 0.0f && x < (box.left + box.right) * 0.5f)
        {
            best = i;
            break;
        }
    }
    // a line that ends in a wrapped space or newline: the caret stays before it
    if (best == line->endChar && line != &mLines.back() && best > line->firstChar)
        --best;
    return best;
}

// Widens from one character to the nearest boundaries. In "ab cd" these are 0, 2, 3 and 5, so
// index 3 gives { 3, 5 }, index 2 gives the space as { 2, 3 }, and index 5 gives the empty { 5, 5
// }.
std::pair<int, int> QMXParagraphRecord::getWordBoundary (int index) const
{
    const int count = getCharacterCount();
    index = std::clamp (index, 0, count);
    int start = index, end = index + 1 > count ? count : index + 1;
    while (start > 0 && ! mBoundary[static_cast<std::size_t> (start)])
        --start;
    while (end < count && ! mBoundary[static_cast<std::size_t> (end)])
        ++end;
    return { start, end };
}

std::vector<QMXRect> QMXParagraphRecord::getRectsForRange (int start, int end) const
{
    std::vector<QMXRect> out;
    start = std::max (start, 0);
    end = std::min (end, getCharacterCount());
    for (const auto& line : mLines)
    {
        // Clips the range to this line: [3, 7) over lines [0, 5) and [5, 9) gives [3, 5) and [5,
        // 7). A line left with nothing adds no rect.
        const int a = std::max (start, line.firstChar), b = std::min (end, line.endChar);
        if (a >= b)
            continue;
        QMXRect r { mCharBoxes[static_cast<std::size_t> (a)].left, line.box.top, mCharBoxes[static_cast<std::size_t> (b - 1)].right,
                    line.box.bottom };
        if (r.right < r.left)
            std::swap (r.left, r.right);
        out.push_back (r);
    }
    return out;
}
} // namespace kyr::canvas
