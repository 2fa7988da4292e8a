#include "platform/canvas/QMXParagraphLayout.h"

#include "platform/canvas/QMXFont.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kyr::canvas
{
namespace
{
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

struct OutlineSink
{
    QMXPath* path;
};

hb_draw_funcs_t* sinkFuncs()
{
    static hb_draw_funcs_t* funcs = []
    {
        auto* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { static_cast<OutlineSink*> (d)->path->moveTo (x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { static_cast<OutlineSink*> (d)->path->lineTo (x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func (
            f,
            [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
            { static_cast<OutlineSink*> (d)->path->quadTo (cx, cy, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func (
            f,
            [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float ax, float ay, float bx, float by, float x, float y, void*)
            { static_cast<OutlineSink*> (d)->path->cubicTo (ax, ay, bx, by, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<OutlineSink*> (d)->path->close(); }, nullptr, nullptr);
        hb_draw_funcs_make_immutable (f);
        return f;
    }();
    return funcs;
}

// Outlines of Pango's fonts on this thread, in the HarfBuzz font's units; each cached font is referenced
// so its address cannot be reused by another font.
struct OutlineCache
{
    struct Key
    {
        hb_font_t* font;
        std::uint32_t glyph;
        bool operator== (const Key&) const = default;
    };
    struct Hash
    {
        std::size_t operator() (const Key& k) const noexcept { return std::hash<const void*>() (k.font) ^ (std::size_t (k.glyph) * 0x9E3779B97F4A7C15ull); }
    };
    std::unordered_map<Key, QMXPath, Hash> outlines;
    std::unordered_map<hb_font_t*, int> fonts;

    const QMXPath& get (hb_font_t* font, std::uint32_t glyph)
    {
        auto [it, inserted] = outlines.try_emplace ({ font, glyph });
        if (inserted)
        {
            if (fonts.emplace (font, 0).second)
                hb_font_reference (font);
            OutlineSink sink { &it->second };
            hb_font_get_glyph_shape (font, glyph, sinkFuncs(), &sink);
        }
        return it->second;
    }
    ~OutlineCache()
    {
        for (auto& [font, unused] : fonts)
            hb_font_destroy (font);
    }
};

thread_local OutlineCache outlineCache;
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
    for (const auto cp : cps)
        appendUtf8 (mText, cp == 0 ? 0xFFFD : cp);
    if (mText.size() > begin)
        mRuns.push_back ({ begin, mText.size(), style });
}

QMXParagraphRecordRef QMXParagraphBuilder::layout (float width, QMXTextAlign align) const
{
    auto record = std::make_shared<QMXParagraphRecord>();
    record->mWidth = width;
    if (mCollection == nullptr || mText.empty())
        return record;

    auto* layout = pango_layout_new (mCollection->getThreadContext());
    pango_layout_set_text (layout, mText.data(), static_cast<int> (mText.size()));
    auto* attrs = pango_attr_list_new();
    for (const auto& run : mRuns)
    {
        auto* desc = pango_font_description_new();
        pango_font_description_set_family (desc, run.style.family.c_str());
        pango_font_description_set_absolute_size (desc, std::max (0.0, double (run.style.size)) * PANGO_SCALE);
        const auto variations = mCollection->variationsFor (run.style.family);
        if (! variations.empty())
            pango_font_description_set_variations (desc, variations.c_str());
        auto place = [&] (PangoAttribute* a)
        {
            a->start_index = static_cast<unsigned> (run.begin);
            a->end_index = static_cast<unsigned> (run.end);
            pango_attr_list_insert (attrs, a);
        };
        place (pango_attr_font_desc_new (desc));
        pango_font_description_free (desc);
        if (! run.style.features.empty())
            place (pango_attr_font_features_new (run.style.features.c_str()));
    }
    pango_layout_set_attributes (layout, attrs);
    pango_attr_list_unref (attrs);
    if (std::isfinite (width) && width > 0.0f)
        pango_layout_set_width (layout, static_cast<int> (std::lround (double (width) * PANGO_SCALE)));
    pango_layout_set_wrap (layout, PANGO_WRAP_WORD_CHAR);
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
        return mRuns.back().style.colour;
    };

    PangoRectangle ink, logical;
    pango_layout_get_extents (layout, &ink, &logical);
    record->mHeight = fromPango (logical.height);
    record->mEllipsized = pango_layout_is_ellipsized (layout);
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

    iter = pango_layout_get_iter (layout);
    do
    {
        auto* run = pango_layout_iter_get_run_readonly (iter);
        if (run == nullptr)
            continue;
        PangoRectangle runLogical;
        pango_layout_iter_get_run_extents (iter, nullptr, &runLogical);
        const float baseline = fromPango (pango_layout_iter_get_baseline (iter));
        auto* font = run->item->analysis.font;
        auto* hbFont = font != nullptr ? pango_font_get_hb_font (font) : nullptr;
        if (hbFont == nullptr)
            continue;
        auto* desc = pango_font_describe_with_absolute_size (font);
        const float sizePx = fromPango (pango_font_description_get_size (desc));
        pango_font_description_free (desc);
        int xs = 0, ys = 0;
        hb_font_get_scale (hbFont, &xs, &ys);
        if (xs == 0 || ys == 0)
            continue;
        const float kx = sizePx / static_cast<float> (xs), ky = sizePx / static_cast<float> (ys);
        const auto colour = runColour (run->item->offset);
        if (record->mRuns.empty() || record->mRuns.back().colour != colour)
            record->mRuns.push_back ({ colour, {} });
        auto& outline = record->mRuns.back().outline;
        float x = fromPango (runLogical.x);
        for (int g = 0; g < run->glyphs->num_glyphs; ++g)
        {
            const auto& info = run->glyphs->glyphs[g];
            const float gx = x + fromPango (info.geometry.x_offset);
            const float gy = baseline + fromPango (info.geometry.y_offset);
            x += fromPango (info.geometry.width);
            if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0)
                continue;
            outline.addPath (outlineCache.get (hbFont, info.glyph), { kx, 0, gx, 0, -ky, gy });
        }
    } while (pango_layout_iter_next_run (iter));
    pango_layout_iter_free (iter);

    iter = pango_layout_get_iter (layout);
    do
    {
        const int index = pango_layout_iter_get_index (iter);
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
    for (int i = 0; i <= count && i < attrCount; ++i)
        record->mBoundary[static_cast<std::size_t> (i)] = (logAttrs[i].is_word_start || logAttrs[i].is_word_end) ? 1 : 0;
    record->mBoundary.front() = record->mBoundary.back() = 1;

    g_object_unref (layout);
    return record;
}

void QMXParagraphRecord::paint (QMXCanvas& canvas, float x, float y) const
{
    canvas.save();
    canvas.translate (x, y);
    for (const auto& run : mRuns)
    {
        QMXPaint paint (run.colour);
        paint.setAntiAlias (true);
        canvas.drawPath (run.outline, paint);
    }
    canvas.restore();
}

int QMXParagraphRecord::getGlyphPositionAtCoordinate (float x, float y) const
{
    if (mLines.empty())
        return 0;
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
