/*
 * Loads fonts from files, memory blocks or fontconfig and answers glyph, metric and outline
 * queries through HarfBuzz, with a FreeType-backed face for Cairo. A typeface holds only bytes and
 * settings; the library objects live in a thread-local map under its unique id and are made by
 * getThreadFont, which the queries call first. A clone shares the bytes but has a new id, so its
 * variations get their own fonts and outlines. Each library object keeps a reference to the owner
 * of the bytes it reads. Lookups by file and by character are cached for the whole process behind
 * mutexes.
 */
#include "platform/canvas/QMXTypeface.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include FT_MULTIPLE_MASTERS_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace kyr::canvas
{
// Lets the file-local cloneWith reach the private members; as a nested struct it has access to
// them.
struct QMXTypeface::Private
{
    static void set (QMXTypeface& t, std::vector<QMXVariation> variations, float scaleX)
    {
        t.mVariations = std::move (variations);
        t.mScaleX = scaleX;
    }
    static const std::shared_ptr<const void>& owner (const QMXTypeface& t) { return t.mOwner; }
};

namespace
{
// Ids are handed out once and not reused, unlike addresses, so a thread's leftover entry for a
// dropped typeface can't be mistaken for a newer one. The atomic lets typefaces be constructed on
// several threads at once.
std::atomic<std::uint64_t> nextUniqueId { 1 };

// HarfBuzz blob over the typeface's bytes; the blob holds a reference to the owner of the bytes.
hb_blob_t* makeBlob (const std::shared_ptr<const void>& owner, std::span<const std::uint8_t> bytes)
{
    // HarfBuzz takes only a plain pointer as user data, so a heap copy of the shared_ptr carries
    // the reference; the callback deletes it when the last user of the blob lets go. With a null
    // owner this keeps nothing alive, and the caller's block has to outlast the blob.
    auto* keep = new std::shared_ptr<const void> (owner);
    return hb_blob_create (reinterpret_cast<const char*> (bytes.data()), static_cast<unsigned> (bytes.size()),
                           HB_MEMORY_MODE_READONLY, keep,
                           [] (void* p) { delete static_cast<std::shared_ptr<const void>*> (p); });
}

// Passed to HarfBuzz as the draw data, so the callbacks below need no captures and one table of
// them serves all glyphs and threads.
struct DrawTarget
{
    QMXPath* path;
};

hb_draw_funcs_t* outlineFuncs()
{
    // Built once under the language's guard for local statics, then made immutable so that threads
    // can share it without a lock.
    static hb_draw_funcs_t* funcs = []
    {
        auto* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*)
            { static_cast<DrawTarget*> (d)->path->moveTo (x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*)
            { static_cast<DrawTarget*> (d)->path->lineTo (x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
            { static_cast<DrawTarget*> (d)->path->quadTo (cx, cy, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func (
            f,
            [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x, float y, void*)
            { static_cast<DrawTarget*> (d)->path->cubicTo (c1x, c1y, c2x, c2y, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func (
            f, [] (hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<DrawTarget*> (d)->path->close(); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable (f);
        return f;
    }();
    return funcs;
}

// The objects one thread uses for one typeface. They hold their own reference to the bytes, so a
// typeface dropped elsewhere never leaves them dangling.
struct ThreadFace
{
    hb_font_t* font = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    std::unordered_map<std::uint32_t, QMXPath> outlines;

    // Both destroy calls accept null, which matters for cairoFace: it stays null on threads that
    // only shape or measure. Cairo may still hold its own reference to the face, which then
    // outlives this object.
    ~ThreadFace()
    {
        hb_font_destroy (font);
        cairo_font_face_destroy (cairoFace);
    }
};

// One FreeType library for the process, never destroyed (Cairo may release faces late); creating and
// releasing faces is serialised, as FreeType asks.
std::mutex& freetypeMutex()
{
    static std::mutex m;
    return m;
}

FT_Library freetype()
{
    static FT_Library library = []
    {
        FT_Library l = nullptr;
        FT_Init_FreeType (&l);
        return l;
    }();
    return library;
}

// Attached to the Cairo face so that the FreeType face and the bytes it reads last exactly as long
// as Cairo needs them.
struct FaceKeeper
{
    FT_Face face;
    std::shared_ptr<const void> owner;
};

// Only the address of this key matters; Cairo uses it to identify the attached data.
cairo_user_data_key_t faceKeeperKey;

struct ThreadFaces
{
    // Keyed by QMXTypeface::mUniqueId. Being thread-local, the map needs no lock, and its entries
    // are released when the thread ends.
    std::unordered_map<std::uint64_t, std::unique_ptr<ThreadFace>> faces;
};

thread_local ThreadFaces threadFaces;

hb_face_t* makeFace (const std::shared_ptr<const void>& owner, std::span<const std::uint8_t> bytes, unsigned index)
{
    // The face takes its own reference to the blob, so ours is dropped at once and the blob goes
    // when the face does.
    auto* blob = makeBlob (owner, bytes);
    auto* face = hb_face_create (blob, index);
    hb_blob_destroy (blob);
    return face;
}

std::shared_ptr<const QMXTypeface> cloneWith (const QMXTypeface& source, std::vector<QMXVariation> variations, float scaleX,
                                              const std::shared_ptr<const void>& owner)
{
    // The clone gets a new id and its settings are written before anyone else can see it. Changing
    // them later would have no effect on threads that had already built a font for that id.
    auto clone = std::make_shared<QMXTypeface> (owner, source.getBytes(), source.getFaceIndex());
    auto& writable = const_cast<QMXTypeface&> (*clone);
    QMXTypeface::Private::set (writable, std::move (variations), scaleX);
    return clone;
}
} // namespace

QMXTypeface::QMXTypeface (std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes, unsigned faceIndex)
    : mOwner (std::move (owner)), mBytes (bytes), mFaceIndex (faceIndex), mUniqueId (nextUniqueId.fetch_add (1))
{
    // This face serves only to read the units per em. The lower bound of 1 matters because the
    // value also becomes the scale of the HarfBuzz font.
    auto* face = makeFace (mOwner, mBytes, mFaceIndex);
    mUnitsPerEm = std::max (1u, hb_face_get_upem (face));
    hb_face_destroy (face);
}

std::shared_ptr<const QMXTypeface> QMXTypeface::makeFromFile (const std::string& path, unsigned faceIndex)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return nullptr;
    auto data = std::make_shared<std::vector<std::uint8_t>> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    if (data->empty())
        return nullptr;
    std::span<const std::uint8_t> bytes (data->data(), data->size());
    // HarfBuzz returns an empty face rather than null for data it can't use, so the glyph count is
    // what tells a font from other files. The null owner is enough here because data outlives this
    // trial face.
    auto* face = makeFace (nullptr, bytes, faceIndex);
    const bool valid = hb_face_get_glyph_count (face) > 0;
    hb_face_destroy (face);
    if (! valid)
        return nullptr;
    // Moving the shared_ptr leaves the vector's storage where it is, so the span still points at
    // the right bytes.
    return std::make_shared<QMXTypeface> (std::move (data), bytes, faceIndex);
}

std::shared_ptr<const QMXTypeface> QMXTypeface::makeFromMemory (std::span<const std::uint8_t> bytes, unsigned faceIndex)
{
    if (bytes.empty())
        return nullptr;
    return std::make_shared<QMXTypeface> (nullptr, bytes, faceIndex);
}

namespace
{
// Typefaces of fontconfig's files, shared per file and index.
std::shared_ptr<const QMXTypeface> typefaceForPattern (FcPattern* font)
{
    // The string belongs to the pattern, so the pattern has to stay alive until the typeface has
    // been looked up.
    FcChar8* file = nullptr;
    int index = 0;
    if (font == nullptr || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    FcPatternGetInteger (font, FC_INDEX, 0, &index);
    // Fontconfig puts a named instance of a variable font in the upper 16 bits, so the mask leaves
    // the face index: 0x00020001 gives face 1.
    return QMXTypeface::makeFromFileShared (reinterpret_cast<const char*> (file), static_cast<unsigned> (index & 0xFFFF));
}
} // namespace

std::shared_ptr<const QMXTypeface> QMXTypeface::makeFromFileShared (const std::string& path, unsigned faceIndex)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, unsigned>, std::shared_ptr<const QMXTypeface>> byFile;
    // The lock is held while the file is read, so two threads asking for the same file get one
    // typeface. A failed read stays in the map as null and is not tried again.
    std::lock_guard lock (mutex);
    auto [it, inserted] = byFile.try_emplace ({ path, faceIndex });
    if (inserted)
        it->second = makeFromFile (path, faceIndex);
    return it->second;
}

std::shared_ptr<const QMXTypeface> QMXTypeface::makeDefault()
{
    static const std::shared_ptr<const QMXTypeface> fallback = []
    {
        auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));
        // FcFontMatch expects both substitutions first: the user's configuration rules, then
        // defaults for whatever is still unset.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result;
        auto* font = FcFontMatch (nullptr, pattern, &result);
        // Must come before the pattern is destroyed, since the file name is read from it.
        auto typeface = typefaceForPattern (font);
        if (font != nullptr)
            FcPatternDestroy (font);
        FcPatternDestroy (pattern);
        return typeface;
    }();
    return fallback;
}

std::shared_ptr<const QMXTypeface> QMXTypeface::matchCharacter (const char* family, int weight, char32_t character)
{
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, char32_t>, std::shared_ptr<const QMXTypeface>> byCharacter;
    const std::tuple<std::string, int, char32_t> key { family, weight, character };
    {
        // The lock covers only the lookup, so a slow fontconfig search doesn't hold up threads
        // whose character is already cached.
        std::lock_guard lock (mutex);
        if (auto it = byCharacter.find (key); it != byCharacter.end())
            return it->second;
    }
    auto* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family));
    // Fontconfig has its own weight scale: OpenType 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger (pattern, FC_WEIGHT, FcWeightFromOpenType (weight));
    auto* charset = FcCharSetCreate();
    FcCharSetAddChar (charset, character);
    FcPatternAddCharSet (pattern, FC_CHARSET, charset);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result;
    std::shared_ptr<const QMXTypeface> found;
    if (auto* set = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
    {
        // The set is sorted best match first, so the first font that has the character and can be
        // loaded wins. The charset is checked because sorting also returns fonts without the
        // character.
        for (int i = 0; i < set->nfont && found == nullptr; ++i)
        {
            FcCharSet* fontChars = nullptr;
            if (FcPatternGetCharSet (set->fonts[i], FC_CHARSET, 0, &fontChars) == FcResultMatch
                && FcCharSetHasChar (fontChars, character))
                found = typefaceForPattern (set->fonts[i]);
        }
        FcFontSetDestroy (set);
    }
    FcCharSetDestroy (charset);
    FcPatternDestroy (pattern);
    // Two threads may have searched for the same key; emplace keeps the first entry. A null result
    // is cached too, so a character no font has is searched for once and not on each request.
    std::lock_guard lock (mutex);
    byCharacter.emplace (key, found);
    return found;
}

std::shared_ptr<const QMXTypeface> QMXTypeface::withVariations (const std::shared_ptr<const QMXTypeface>& typeface,
                                                                std::span<const QMXVariation> coordinates)
{
    if (typeface == nullptr || coordinates.empty())
        return typeface;
    // New coordinates are merged over the existing ones: a source at wght 400 and wdth 75 given
    // wght 700 becomes wght 700 and wdth 75. If an axis is listed twice, the later value wins.
    std::vector<QMXVariation> kept = typeface->mVariations;
    for (const auto& c : coordinates)
    {
        if (! typeface->hasAxis (c.axis))
            continue;
        auto it = std::find_if (kept.begin(), kept.end(), [&] (const QMXVariation& v) { return v.axis == c.axis; });
        if (it != kept.end())
            it->value = c.value;
        else
            kept.push_back (c);
    }
    return cloneWith (*typeface, std::move (kept), typeface->mScaleX, Private::owner (*typeface));
}

std::shared_ptr<const QMXTypeface> QMXTypeface::withHorizontalScale (const std::shared_ptr<const QMXTypeface>& typeface,
                                                                     float scaleX)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values. The scale replaces the old one and is not multiplied with it: 0.8 applied to a
    // typeface at 0.5 gives 0.8.
    if (typeface == nullptr || ! (scaleX > 0.0f) || ! std::isfinite (scaleX))
        return typeface;
    return cloneWith (*typeface, typeface->mVariations, scaleX, Private::owner (*typeface));
}

bool QMXTypeface::hasAxis (std::uint32_t axisTag) const
{
    hb_ot_var_axis_info_t info;
    return hb_ot_var_find_axis_info (hb_font_get_face (getThreadFont()), axisTag, &info);
}

std::string QMXTypeface::getFamilyName() const
{
    // size goes in as the buffer's capacity and HarfBuzz terminates what it writes, so a longer
    // name is cut to fit. Without a family name the result is an empty string.
    char name[256] = {};
    unsigned size = sizeof (name);
    hb_ot_name_get_utf8 (hb_font_get_face (getThreadFont()), HB_OT_NAME_ID_FONT_FAMILY, hb_language_from_string ("en", -1),
                         &size, name);
    return name;
}

hb_font_t* QMXTypeface::getThreadFont() const
{
    // operator[] creates an empty slot on this thread's first use of the typeface; everything
    // below runs only then.
    auto& slot = threadFaces.faces[mUniqueId];
    if (slot == nullptr)
    {
        slot = std::make_unique<ThreadFace>();
        auto* face = makeFace (mOwner, mBytes, mFaceIndex);
        slot->font = hb_font_create (face);
        hb_face_destroy (face);
        // With the scale equal to the units per em, HarfBuzz reports positions in font units, so
        // an advance of 512 units comes back as 512.
        hb_font_set_scale (slot->font, static_cast<int> (mUnitsPerEm), static_cast<int> (mUnitsPerEm));
        if (! mVariations.empty())
        {
            std::vector<hb_variation_t> vars;
            for (const auto& v : mVariations)
                vars.push_back ({ v.axis, v.value });
            hb_font_set_variations (slot->font, vars.data(), static_cast<unsigned> (vars.size()));
        }
        // HarfBuzz ignores setters on an immutable font, so scale and variations have to be set
        // before this.
        hb_font_make_immutable (slot->font);
    }
    return slot->font;
}

cairo_font_face_t* QMXTypeface::getThreadCairoFace() const
{
    // Makes sure the slot exists, since the next line dereferences it without a check.
    getThreadFont();
    auto& face = *threadFaces.faces[mUniqueId];
    if (face.cairoFace == nullptr)
    {
        FT_Face ftFace = nullptr;
        {
            std::lock_guard lock (freetypeMutex());
            if (FT_New_Memory_Face (freetype(), mBytes.data(), static_cast<FT_Long> (mBytes.size()), static_cast<FT_Long> (mFaceIndex), &ftFace) != 0)
                ftFace = nullptr;
        }
        // cairoFace is still null here, so the next call on this thread tries again; callers have
        // to handle null.
        if (ftFace == nullptr)
            return nullptr;
        if (! mVariations.empty())
        {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var (ftFace, &mm) == 0)
            {
                std::vector<FT_Fixed> coords (mm->num_axis);
                for (FT_UInt a = 0; a < mm->num_axis; ++a)
                {
                    // FreeType takes a value for every axis in the font's own order, so axes
                    // without a chosen coordinate get their default. Values are 16.16 fixed point:
                    // 1.5 becomes 98304.
                    coords[a] = mm->axis[a].def;
                    for (const auto& v : mVariations)
                        if (v.axis == mm->axis[a].tag)
                            coords[a] = static_cast<FT_Fixed> (std::lround (double (v.value) * 65536.0));
                }
                FT_Set_Var_Design_Coordinates (ftFace, mm->num_axis, coords.data());
                FT_Done_MM_Var (freetype(), mm);
            }
        }
        // Hinting is off, so glyph shapes are not fitted to the pixel grid and stay in line with
        // the unhinted outlines from getGlyphPath.
        face.cairoFace = cairo_ft_font_face_create_for_ft_face (ftFace, FT_LOAD_NO_HINTING);
        auto* keeper = new FaceKeeper { ftFace, mOwner };
        cairo_font_face_set_user_data (face.cairoFace, &faceKeeperKey, keeper,
                                       [] (void* p)
                                       {
                                           // Runs when the last reference to the Cairo face goes.
                                           // The FreeType face has to be closed before the keeper
                                           // is deleted, because deleting it may free the bytes
                                           // the face reads.
                                           auto* k = static_cast<FaceKeeper*> (p);
                                           {
                                               std::lock_guard lock (freetypeMutex());
                                               FT_Done_Face (k->face);
                                           }
                                           delete k;
                                       });
    }
    return face.cairoFace;
}

float QMXTypeface::getCapHeightUnits() const
{
    hb_position_t capHeight = 0;
    if (hb_ot_metrics_get_position (getThreadFont(), HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight) && capHeight > 0)
        return static_cast<float> (capHeight);
    // fonts without an OS/2 cap height: the top of "H"
    std::uint32_t glyph = 0;
    // y is up in font units, so y_bearing is the height of the glyph's top above the baseline.
    hb_glyph_extents_t extents;
    if (getGlyph (U'H', glyph) && hb_font_get_glyph_extents (getThreadFont(), glyph, &extents))
        return static_cast<float> (extents.y_bearing);
    // Last resort for a font with neither a cap height nor a usable "H": 1000 units per em give
    // 700.
    return 0.7f * static_cast<float> (mUnitsPerEm);
}

bool QMXTypeface::getGlyph (char32_t character, std::uint32_t& glyph) const
{
    // The output is overwritten even on failure, when it becomes 0, the missing-glyph index;
    // callers should go by the return value.
    hb_codepoint_t g = 0;
    const bool found = hb_font_get_nominal_glyph (getThreadFont(), character, &g);
    glyph = g;
    return found;
}

float QMXTypeface::getAdvanceUnits (std::uint32_t glyph) const
{
    return static_cast<float> (hb_font_get_glyph_h_advance (getThreadFont(), glyph));
}

const QMXPath& QMXTypeface::getGlyphPath (std::uint32_t glyph) const
{
    getThreadFont();
    auto& face = *threadFaces.faces[mUniqueId];
    // A glyph without ink leaves an empty path, which counts as cached and is not drawn again.
    // References into an unordered_map survive later insertions, so the returned path stays valid
    // on this thread until the thread ends.
    auto [it, inserted] = face.outlines.try_emplace (glyph);
    if (inserted)
    {
        DrawTarget target { &it->second };
        hb_font_get_glyph_shape (face.font, glyph, outlineFuncs(), &target);
    }
    return it->second;
}
} // namespace kyr::canvas
