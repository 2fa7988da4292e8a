/*
 * Turns sections of the shared JSON drawing document into lists of paintable items. A section
 * builder first merges translations if it needs a language, then takes a snapshot, follows a path
 * of member names to a value and hands that to parseDrawing, which runs readObject on each entry.
 * The style readers share one convention: false rejects the whole object, while true with nothing
 * set drops just that effect. Apart from the weakly held companion, nothing is kept here between
 * calls.
 */
#include "gui/drawing/QMDrawingData.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/drawing/KYRSharedHolder.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace kyr::canvas;

namespace juce
{
namespace
{
using Json = QMDrawingJSON::Json;

KYRSharedHolder<QMDrawingData> sharedData;

// The largest shadow radius taken; beyond it the blur is only cost.
constexpr double maxShadowRadius = 4096.0;

// The caller must have checked that array really is one, since indexing a scalar by position
// throws. A short array or an entry that is not a number gives nothing.
std::optional<double> numberAt (const Json& array, std::size_t index)
{
    if (index >= array.size() || ! array[index].is_number())
        return std::nullopt;
    return array[index].get<double>();
}

// count is a minimum: longer arrays pass and their extra entries go unchecked. Passing the array's
// own size checks every entry.
bool allNumbers (const Json& array, std::size_t count)
{
    if (! array.is_array() || array.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (! array[i].is_number())
            return false;
    return true;
}

// An ARGB colour from a number; nothing for a value that is not a whole number in 0..2^32-1.
std::optional<std::uint32_t> colourFrom (double value)
{
    // The range is written as a negation so that NaN, which fails both comparisons, is refused
    // too. It must be tested before the cast, because converting an out-of-range double to an
    // integer is undefined. 4278190080 passes and becomes 0xFF000000.
    if (! (value >= 0.0 && value <= 4294967295.0) || std::floor (value) != value)
        return std::nullopt;
    return static_cast<std::uint32_t> (value);
}

// Drops the fraction towards zero, so 7.9 gives 7 and -7.9 gives -7; NaN and values outside int
// give nothing. A caller that needs an exact whole number must compare the result with its input,
// as readObject does.
std::optional<int> wholeIntFrom (double value)
{
    if (! (value >= static_cast<double> (std::numeric_limits<int>::min())
           && value <= static_cast<double> (std::numeric_limits<int>::max())))
        return std::nullopt;
    return static_cast<int> (std::trunc (value));
}

// The pointer refers into object, so it is good only while the document holding that object lives.
const Json* member (const Json& object, const char* name)
{
    const auto it = object.find (name);
    return it == object.end() ? nullptr : &*it;
}

// Each style reader returns false when a member has the wrong kind (the object is then left out).
bool readFill (const Json& fill, QMXDrawingItem& item)
{
    if (! fill.is_array() || fill.empty() || ! fill[0].is_string())
        return false;
    const auto& kind = fill[0].get_ref<const std::string&>();
    if (kind == "f")
    {
        const auto colour = numberAt (fill, 1);
        if (! colour)
            return false;
        // An unusable colour becomes 0, which an item takes as no fill, so the object itself
        // stays.
        item.mFillColour = colourFrom (*colour).value_or (0u);
        return true;
    }
    if (kind == "g")
    {
        // The expected form is ["g", [[colour, [x, y]], [colour, [x, y]]]]; stops after the second
        // are ignored.
        if (fill.size() < 2 || ! fill[1].is_array() || fill[1].size() < 2)
            return false;
        std::uint32_t colours[2] {};
        QMXPoint points[2];
        bool usable = true;
        for (std::size_t i = 0; i < 2; ++i)
        {
            const auto& stop = fill[1][i];
            if (! stop.is_array() || stop.size() < 2 || ! stop[0].is_number() || ! allNumbers (stop[1], 2))
                return false;
            // One bad colour makes the gradient unusable, but the loop goes on so that a wrong
            // kind in the second stop can still reject the object.
            const auto colour = colourFrom (stop[0].get<double>());
            usable = usable && colour.has_value();
            colours[i] = colour.value_or (0u);
            points[i] = { stop[1][0].get<float>(), stop[1][1].get<float>() };
        }
        if (usable)
            item.mShader = QMXShader::makeLinear (points[0], points[1], colours);
        return true;
    }
    return true; // other kinds fill nothing
}

bool readStroke (const Json& stroke, QMXDrawingItem& item)
{
    if (! allNumbers (stroke, 2))
        return false;
    const auto colour = colourFrom (stroke[0].get<double>());
    const auto width = stroke[1].get<double>();
    // The upper limit keeps the narrowing to float defined. A colour or width that fails here
    // leaves mHasStroke false, and the object is drawn without a stroke.
    if (colour && std::isfinite (width) && width >= 0.0 && width <= std::numeric_limits<float>::max())
    {
        item.mStrokeColour = *colour;
        item.mStrokeWidth = static_cast<float> (width);
        item.mHasStroke = true;
    }
    return true;
}

bool readDash (const Json& dash, QMXDrawingItem& item)
{
    if (! dash.is_array() || dash.size() < 2 || ! dash[0].is_array() || ! dash[1].is_number())
        return false;
    const auto& list = dash[0];
    if (! allNumbers (list, list.size()))
        return false;
    // more intervals than a dash takes cannot make one: do not copy them all
    if (list.size() > QMXPathEffect::maxDashIntervals)
        return true;
    std::vector<float> intervals;
    intervals.reserve (list.size());
    for (const auto& interval : list)
        intervals.push_back (interval.get<float>());
    item.mPathEffect = QMXPathEffect::makeDash (intervals, dash[1].get<float>());
    return true;
}

bool readShadow (const Json& shadow, QMXDrawingItem& item)
{
    if (! shadow.is_array() || shadow.size() < 4 || ! shadow[0].is_number() || ! shadow[1].is_number()
        || ! allNumbers (shadow[2], 4) || ! shadow[3].is_number())
        return false;
    // a shadow object is never filled, whether or not its shadow can be drawn
    item.mFillColour = 0;
    const double radius = shadow[0].get<double>();
    const double opacity = shadow[1].get<double>();
    const auto colour = colourFrom (shadow[3].get<double>());
    std::optional<int> clip[4];
    for (std::size_t i = 0; i < 4; ++i)
        clip[i] = wholeIntFrom (shadow[2][i].get<double>());
    // The negated range also catches a NaN radius. Opacity needs its own NaN test, because NaN
    // would slip past both comparisons in the alpha line and reach lround.
    if (! (radius >= 0.0 && radius <= maxShadowRadius) || std::isnan (opacity) || ! colour
        || ! (clip[0] && clip[1] && clip[2] && clip[3]))
        return true;
    // Opacity is limited to 0..1 and rounded to a byte: 0.5 gives 127.5, which rounds to 128. It
    // replaces the alpha of the document's colour, so only the low 24 bits of that number count.
    const int alpha = opacity <= 0.0 ? 0 : opacity >= 1.0 ? 255 : static_cast<int> (std::lround (opacity * 255.0));
    const auto argb = (*colour & 0x00FFFFFFu) | (static_cast<std::uint32_t> (alpha) << 24);
    item.mShadow = DropShadow (Colour (argb), static_cast<int> (radius), {});
    item.mShadowClip = { *clip[0], *clip[1], *clip[2], *clip[3] };
    return true;
}

bool readStyle (const Json& style, QMXDrawingItem& item)
{
    if (! style.is_object())
        return false;
    if (const auto* fill = member (style, "fill"); fill != nullptr && ! readFill (*fill, item))
        return false;
    if (const auto* stroke = member (style, "stroke"); stroke != nullptr && ! readStroke (*stroke, item))
        return false;
    if (const auto* dash = member (style, "dash"); dash != nullptr && ! readDash (*dash, item))
        return false;
    // Shadow has to come after fill: readShadow sets the fill colour back to 0, and a fill read
    // later would bring it back.
    if (const auto* shadow = member (style, "shadow"); shadow != nullptr && ! readShadow (*shadow, item))
        return false;
    return true;
}

bool readPath (const Json& points, const Json* verbs, QMXDrawingItem& item)
{
    if (! points.is_array())
        return false;
    std::vector<QMXPoint> pts;
    pts.reserve (points.size());
    for (const auto& point : points)
    {
        if (! allNumbers (point, 2))
            return false;
        pts.push_back ({ point[0].get<float>(), point[1].get<float>() });
    }
    if (verbs == nullptr)
        return true; // points without verbs: an empty path
    if (! verbs->is_array())
        return false;
    std::vector<std::uint8_t> verbCodes;
    verbCodes.reserve (verbs->size());
    bool usable = true;
    for (const auto& verb : *verbs)
    {
        if (! verb.is_number())
            return false;
        const double code = verb.get<double>();
        usable = usable && code >= 0.0 && code <= 255.0 && std::floor (code) == code;
        // Once one code is unusable the rest are stored as 255, which avoids an undefined cast.
        // That list is never turned into a path, yet the loop runs to the end because a later
        // entry that is not a number must still reject the object.
        verbCodes.push_back (usable ? static_cast<std::uint8_t> (code) : std::uint8_t { 255 });
    }
    if (usable)
        item.mPath = QMXPath::fromVerbs (verbCodes, pts);
    return true;
}

bool readBounds (const Json& bounds, QMXDrawingItem& item)
{
    if (! bounds.is_array() || ! allNumbers (bounds, bounds.size()))
        return false;
    // Fewer than four numbers leave the remaining entries at 0; numbers after the fourth are
    // ignored.
    for (std::size_t i = 0; i < std::min<std::size_t> (4, bounds.size()); ++i)
        item.mBounds[i] = bounds[i].get<float>();
    return true;
}

// false when the object must be left out: a member of the wrong kind, or a listed parameter not in the set
bool readObject (const Json& object, const std::string& layerName, const QMDrawingData::ParameterSet& parameters,
                 QMXDrawingItem& item)
{
    if (! object.is_object())
        return false;

    // Each listed index must be in parameters or the object is dropped: with [3, 7] listed, the
    // set {3, 7, 9} keeps it and {3} drops it. An empty list drops nothing. An entry of 3.5
    // truncates to 3, no longer equals its source and drops the object as well.
    if (const auto* hide = member (object, "hideIfParametersVisible"))
    {
        if (! hide->is_array() || ! allNumbers (*hide, hide->size()))
            return false;
        for (const auto& index : *hide)
        {
            const double value = index.get<double>();
            const auto whole = wholeIntFrom (value);
            if (! whole || static_cast<double> (*whole) != value || parameters.count (*whole) == 0)
                return false;
        }
    }

    // The default style stands in only when the layer's own member is absent. The two are never
    // combined, so a "dark" style must carry everything it needs, and one that is present but not
    // an object, even null, rejects the object.
    const Json* style = member (object, layerName.c_str());
    if (style == nullptr)
        style = member (object, "default");
    if (style != nullptr && ! readStyle (*style, item))
        return false;

    // Read after the style because shake and dash both write mPathEffect: an object with both ends
    // up with the shake.
    if (const auto* shake = member (object, "shake"))
    {
        if (! allNumbers (*shake, 2))
            return false;
        item.mPathEffect = QMXPathEffect::makeDiscrete ((*shake)[0].get<float>(), (*shake)[1].get<float>(), 0);
    }

    // Only the first number is used, divided by 3, so 6 passes 2 to makeBlur. An empty array means
    // no blur.
    if (const auto* blur = member (object, "blur"))
    {
        if (! blur->is_array() || ! allNumbers (*blur, blur->size()))
            return false;
        if (! blur->empty())
            item.mMaskFilter = QMXMaskFilter::makeBlur (QMXBlurStyle::normal,
                                                        static_cast<float> ((*blur)[0].get<double>() / 3.0));
    }

    if (const auto* points = member (object, "sk_pts"); points != nullptr
        && ! readPath (*points, member (object, "sk_verbs"), item))
        return false;

    if (const auto* bounds = member (object, "bounds"); bounds != nullptr && ! readBounds (*bounds, item))
        return false;
    return true;
}

const char* layerKey (int layer)
{
    return layer == 1 ? "dark" : "default";
}

// The value at the end of the path of member names, or null when a step is missing.
const Json* lookup (const Json& root, std::initializer_list<std::string> path)
{
    // Each step needs an object, so a scalar or an array met halfway ends the search with null.
    // The result points into root and must not outlive it.
    const Json* at = &root;
    for (const auto& name : path)
    {
        if (! at->is_object())
            return nullptr;
        const auto it = at->find (name);
        if (it == at->end())
            return nullptr;
        at = &*it;
    }
    return at;
}

QMXDrawingList readSection (const QMDrawingData::DocumentPtr& document, std::initializer_list<std::string> path,
                            const char* layerName, const QMDrawingData::ParameterSet& parameters)
{
    if (document == nullptr)
        return {};
    // value points into this snapshot, so the snapshot must stay alive until parseDrawing returns.
    // A merge that runs meanwhile publishes another document and leaves this one as it is.
    const auto snapshot = document->getDocument();
    const auto* value = lookup (*snapshot, path);
    if (value == nullptr)
        return {};
    return QMDrawingData::parseDrawing (*value, layerName, parameters);
}

std::string codeOf (int language)
{
    // A negative index would wrap to a huge unsigned number, so it is stopped before
    // languageCodeForIndex.
    return language < 0 ? std::string() : languageCodeForIndex (static_cast<unsigned> (language));
}
} // namespace

std::shared_ptr<QMDrawingData> QMDrawingData::SharedHolder::get()
{
    // The document holder's lock is taken while this holder's lock is held. Code that builds the
    // document must therefore not ask for the companion, or it would wait on its own caller.
    return sharedData.get ([] { return std::make_shared<QMDrawingData> (QMDrawingJSON::getShared()); });
}

QMXDrawingList QMDrawingData::parseDrawing (const Json& value, std::string_view layerName,
                                            const ParameterSet& parameters)
{
    QMXDrawingList list;
    if (! value.is_array() && ! value.is_object())
        return list;
    const std::string layer (layerName);
    list.mItems.reserve (value.size());
    for (const auto& object : value)
    {
        // Each entry starts from a fresh item, so whatever a rejected object had already set is
        // thrown away with it. Accepted items keep the order of the entries, which is also the
        // paint order.
        QMXDrawingItem item;
        if (readObject (object, layer, parameters, item))
            list.mItems.push_back (std::move (item));
    }
    return list;
}

QMXDrawingList QMDrawingData::buildBackground (const DocumentPtr& document, int layer, bool advanced,
                                               const ParameterSet& parameters)
{
    return readSection (document, { advanced ? "bg-adv" : "bg" }, layerKey (layer), parameters);
}

QMXDrawingList QMDrawingData::buildClumpLabels (const DocumentPtr& document, int language, int layer, bool advanced,
                                                const ParameterSet& parameters)
{
    // The merge replaces the document, so it must run before readSection takes its snapshot; an
    // earlier snapshot would miss the merged languages.
    if (document != nullptr)
        QMDrawingJSON::loadTranslations (*document, language);
    return readSection (document, { advanced ? "clump-labels-adv" : "clump-labels", codeOf (language) },
                        layerKey (layer), parameters);
}

QMXDrawingList QMDrawingData::buildNamedLayer (const DocumentPtr& document, std::string_view name)
{
    // The parameter set is empty here, so an object that lists even one index under the hide rule
    // is left out.
    return readSection (document, { "flags", std::string (name) }, "default", {});
}

QMXDrawingList QMDrawingData::buildParamLabel (const DocumentPtr& document, int parameter, int language, int layer)
{
    if (document != nullptr)
        QMDrawingJSON::loadTranslations (*document, language);
    return readSection (document, { "param-labels", std::to_string (parameter), codeOf (language) }, layerKey (layer),
                        {});
}

QMXDrawingList QMDrawingData::buildParamBackground (const DocumentPtr& document, int parameter, int layer)
{
    return readSection (document, { "param-bgs", std::to_string (parameter) }, layerKey (layer), {});
}

QMXDrawingList QMDrawingData::buildChoiceLabel (const DocumentPtr& document, int parameter, int value, int language,
                                                int layer)
{
    if (document == nullptr)
        return {};
    QMDrawingJSON::loadTranslations (*document, language);
    const auto snapshot = document->getDocument();
    const auto* choice = lookup (*snapshot, { "param-string-translations", std::to_string (parameter),
                                              std::to_string (value) });
    if (choice == nullptr)
        return {};
    // The fallback looks at the key alone: a drawing that is present for the language but empty is
    // returned as it is.
    const auto* drawing = lookup (*choice, { codeOf (language) });
    if (drawing == nullptr)
        drawing = lookup (*choice, { "en" });
    return drawing == nullptr ? QMXDrawingList() : parseDrawing (*drawing, layerKey (layer), {});
}

QMXDrawingList QMDrawingData::buildHudLabel (const DocumentPtr& document, int group, int item, int language)
{
    if (document != nullptr)
        QMDrawingJSON::loadTranslations (*document, language);
    return readSection (document, { "hud-controls", std::to_string (group), std::to_string (item), codeOf (language) },
                        "default", {});
}
} // namespace juce
