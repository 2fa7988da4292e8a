/*
 * Analyses the text per code point, filling parallel lists of bidi level, script and font, and
 * cuts a run wherever one of them changes. The runs are then put in visual order, shaped one by
 * one with HarfBuzz and written into memory the handler supplies. Every failure returns before
 * beginLine, so a handler never gets half a line. The working lists belong to the thread and are
 * in use throughout, so a handler callback must not call shape again on the same thread.
 */
#include "platform/canvas/QMXShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kyr::canvas
{
namespace
{
// The font points at the caller's font or into Scratch::fallbackFonts, so a run is valid only
// during the call that made it.
struct Run
{
    std::size_t begin, end; // code point indices
    std::uint8_t level;
    hb_script_t script;
    const QMXFont* font;
};

bool isNeutralScript (hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

void fail (const char* word)
{
    std::puts (word);
    std::fflush (stdout);
}

// Scratch buffers reused by every shaping call of a thread.
struct Scratch
{
    std::vector<char32_t> codePoints;
    // Byte offset of each code point, plus one entry for the end of the text, which a run ending
    // at the last character reads.
    std::vector<std::uint32_t> offsets;
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
    std::vector<hb_script_t> scripts;
    std::vector<const QMXFont*> fonts;
    std::vector<Run> runs;
    std::vector<hb_feature_t> features;
    // Runs and the fonts list point into this vector, so it must not reallocate while they are in
    // use.
    std::vector<QMXFont> fallbackFonts;
    hb_buffer_t* buffer = hb_buffer_create();
    ~Scratch() { hb_buffer_destroy (buffer); }
};

thread_local Scratch scratch;
} // namespace

bool QMXShaper::shape (std::string_view utf8, const QMXFont& font, std::span<const QMXShapeFeature> features, float width,
                       QMXShaperRunHandler& handler, QMXFallbackRequest fallback)
{
    (void) width;
    auto& s = scratch;
    QMXDecodeUtf8 (utf8, s.codePoints, s.offsets);
    const auto n = s.codePoints.size();

    // bidi levels, the paragraph direction taken from the text (left to right when it has no strong character)
    s.types.resize (n);
    s.brackets.resize (n);
    s.levels.resize (n);
    // Empty text skips fribidi but still succeeds: the handler gets beginLine and commitLine with
    // no run between.
    if (n > 0)
    {
        static_assert (sizeof (FriBidiChar) == sizeof (char32_t));
        const auto* chars = reinterpret_cast<const FriBidiChar*> (s.codePoints.data());
        fribidi_get_bidi_types (chars, static_cast<FriBidiStrIndex> (n), s.types.data());
        fribidi_get_bracket_types (chars, static_cast<FriBidiStrIndex> (n), s.types.data(), s.brackets.data());
        FriBidiParType direction = FRIBIDI_PAR_ON;
        // The result is the highest level plus one, so plain left-to-right text gives 1 and 0
        // means failure.
        if (fribidi_get_par_embedding_levels_ex (s.types.data(), s.brackets.data(), static_cast<FriBidiStrIndex> (n),
                                                 &direction, s.levels.data())
            == 0)
        {
            fail ("no bidi");
            return false;
        }
    }

    auto* unicode = hb_unicode_funcs_get_default();
    if (unicode == nullptr)
    {
        fail ("no script");
        return false;
    }
    // Without a usable locale language, shaping falls back to English.
    auto language = hb_language_get_default();
    if (language == HB_LANGUAGE_INVALID)
        language = hb_language_from_string ("en", -1);
    if (language == HB_LANGUAGE_INVALID)
    {
        fail ("no lang");
        return false;
    }
    const auto& primary = font.getTypefaceOrDefault();
    if (primary == nullptr)
    {
        fail ("no font");
        return false;
    }

    // scripts: common and inherited characters join the run around them
    s.scripts.resize (n);
    // A neutral character takes the script before it, and leading neutrals wait for the first real
    // script. An opening bracket, a Hebrew letter, a full stop and a Latin letter become Hebrew,
    // Hebrew, Hebrew, Latin.
    hb_script_t current = HB_SCRIPT_COMMON;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto sc = hb_unicode_script (unicode, s.codePoints[i]);
        s.scripts[i] = isNeutralScript (sc) ? current : sc;
        if (! isNeutralScript (sc))
        {
            // Happens at most once, since current is never neutral again after the first real
            // script.
            if (isNeutralScript (current))
                for (std::size_t k = 0; k < i; ++k)
                    s.scripts[k] = sc;
            current = sc;
        }
    }
    // Text such as "123" has no script of its own and is shaped as Latin.
    if (isNeutralScript (current))
        std::fill (s.scripts.begin(), s.scripts.end(), HB_SCRIPT_LATIN);

    // fonts: the given one, else a face that has the character; marks and spaces stay with the run
    s.fallbackFonts.clear();
    // At most one font is added per character, so this room keeps the pointers stored in s.fonts
    // valid.
    s.fallbackFonts.reserve (n);
    s.fonts.resize (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto cp = s.codePoints[i];
        std::uint32_t glyph = 0;
        const bool joins = i > 0 && (cp == U' ' || hb_unicode_general_category (unicode, cp) == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK);
        // The given font wins whenever it has the glyph, and control characters stay with it
        // without a search. Joining the previous fallback font therefore matters only for a space
        // or mark the given font lacks. When no other face is found, the given font is kept.
        if (primary->getGlyph (cp, glyph) || cp < 0x20)
            s.fonts[i] = &font;
        else if (joins && s.fonts[i - 1] != &font)
            s.fonts[i] = s.fonts[i - 1];
        else if (auto other = QMXTypeface::matchCharacter (fallback.family, fallback.weight, cp); other != nullptr && other != primary)
        {
            // Each face gets one QMXFont, because runs are split by comparing font pointers and
            // two copies of a face would break a run.
            auto it = std::find_if (s.fallbackFonts.begin(), s.fallbackFonts.end(),
                                    [&] (const QMXFont& f) { return f.getTypeface() == other; });
            if (it == s.fallbackFonts.end())
            {
                QMXFont f (other, font.getSize());
                f.setScaleX (font.getScaleX());
                s.fallbackFonts.push_back (std::move (f));
                it = s.fallbackFonts.end() - 1;
            }
            s.fonts[i] = &*it;
        }
        else
            s.fonts[i] = &font;
    }

    s.runs.clear();
    for (std::size_t i = 0; i < n; ++i)
    {
        if (s.runs.empty() || s.runs.back().level != s.levels[i] || s.runs.back().script != s.scripts[i]
            || s.runs.back().font != s.fonts[i])
            s.runs.push_back ({ i, i + 1, static_cast<std::uint8_t> (s.levels[i]), s.scripts[i], s.fonts[i] });
        else
            s.runs.back().end = i + 1;
    }
    // visual order: from the highest level down to the lowest odd one, reverse every sequence at or above it
    if (! s.runs.empty())
    {
        // With no odd level, lowestOdd stays 255 and nothing is reversed. For runs A to E at
        // levels 0, 1, 2, 1, 0, level 2 reverses C alone and level 1 reverses B, C, D, giving A D
        // C B E.
        std::uint8_t highest = 0, lowestOdd = 255;
        for (const auto& r : s.runs)
        {
            highest = std::max (highest, r.level);
            if (r.level & 1)
                lowestOdd = std::min (lowestOdd, r.level);
        }
        for (int level = highest; level >= lowestOdd && level > 0; --level)
            for (auto it = s.runs.begin(); it != s.runs.end();)
            {
                if (it->level < level)
                {
                    ++it;
                    continue;
                }
                // Only whole runs move here; the glyph order within a right-to-left run comes from
                // the direction given to HarfBuzz.
                auto end = std::find_if (it, s.runs.end(), [&] (const Run& r) { return r.level < level; });
                std::reverse (it, end);
                it = end;
            }
    }

    s.features.clear();
    // Comes first because HarfBuzz lets a later feature with the same tag override an earlier one,
    // so a caller's kern entry wins over its range.
    s.features.push_back ({ HB_TAG ('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END });
    for (const auto& f : features)
        s.features.push_back ({ f.tag, f.value, static_cast<unsigned> (f.start), static_cast<unsigned> (f.end) });

    handler.beginLine();
    for (const auto& run : s.runs)
    {
        auto* buffer = s.buffer;
        // This also clears direction, script and language, so they are set again for each run.
        hb_buffer_clear_contents (buffer);
        const auto byteBegin = s.offsets[run.begin], byteEnd = s.offsets[run.end];
        // The whole text is passed with the run as a window, so HarfBuzz sees the neighbouring
        // characters, which matters for joining scripts. Clusters are then byte offsets into the
        // whole text, the same units as the feature ranges.
        hb_buffer_add_utf8 (buffer, utf8.data(), static_cast<int> (utf8.size()), byteBegin, static_cast<int> (byteEnd - byteBegin));
        hb_buffer_set_direction (buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script (buffer, run.script);
        hb_buffer_set_language (buffer, language);
        // Keeps a combining mark's cluster apart from its base at the start, instead of merging
        // the two beforehand.
        hb_buffer_set_cluster_level (buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        const auto& runFont = *run.font;
        hb_shape (runFont.getTypefaceOrDefault()->getThreadFont(), buffer, s.features.data(), static_cast<unsigned> (s.features.size()));

        unsigned count = 0;
        const auto* infos = hb_buffer_get_glyph_infos (buffer, &count);
        const auto* positions = hb_buffer_get_glyph_positions (buffer, nullptr);
        const float sx = runFont.unitScaleX(), sy = runFont.unitScaleY();
        float advanceUnits = 0.0f;
        for (unsigned g = 0; g < count; ++g)
            advanceUnits += static_cast<float> (positions[g].x_advance);

        // Each run is completed before the next is announced, so commitRunInfo comes once per run,
        // not once per line.
        const QMXShaperRunHandler::RunInfo info { runFont, run.level, { advanceUnits * sx, 0.0f }, count, byteBegin, byteEnd };
        handler.runInfo (info);
        handler.commitRunInfo();
        // The glyph, position and cluster arrays need room for info.glyphCount entries; only
        // offsets may be null.
        auto out = handler.runBuffer (info);
        float x = 0.0f, y = 0.0f;
        for (unsigned g = 0; g < count; ++g)
        {
            // After shaping, codepoint holds a glyph index, no longer a character.
            out.glyphs[g] = static_cast<std::uint16_t> (infos[g].codepoint);
            // HarfBuzz's y grows upwards and the canvas's downwards, hence the minus here and for
            // the y advance.
            const QMXPoint offset { static_cast<float> (positions[g].x_offset) * sx, -static_cast<float> (positions[g].y_offset) * sy };
            if (out.offsets != nullptr)
            {
                // With the origin at x 10, a pen at 5 and an offset of 1, this stores 15 and the
                // offset apart; without an offsets array the position is 16.
                out.positions[g] = { out.point.x + x, out.point.y + y };
                out.offsets[g] = offset;
            }
            else
                out.positions[g] = { out.point.x + x + offset.x, out.point.y + y + offset.y };
            out.clusters[g] = infos[g].cluster;
            x += static_cast<float> (positions[g].x_advance) * sx;
            y -= static_cast<float> (positions[g].y_advance) * sy;
        }
        handler.commitRunBuffer (info);
    }
    handler.commitLine();
    return true;
}
} // namespace kyr::canvas
