/*
 * Turns a JSON set of text outlines into four filled shapes, each following one parameter value.
 * Both constructors run build(), which parses the masters and then calls setValues() once, so the
 * masters have to be loaded before that call. From then on setValues() asks the MasterSet of each
 * group whose value moved for outline text, turns it into a path through juce::Path, refreshes the
 * fill colours and marks layer 0 dirty if something differs. draw() just paints the stored items.
 * The arrays indexed by group share the order of groupKeys.
 */
#include "visuals/product/KYR6102VariableFontSketch.h"

#include "vector/KYRCheckedAccess.h"
#include "visuals/KYRJuceToSkPath.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace
{
// std::stoi with the texts this product reports for a bad master key
int masterKey (const std::string& key)
{
    try
    {
        return std::stoi (key);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument ("invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range ("stoi argument out of range");
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Outline

void KYR6102VariableFontSketch::Outline::parse (const std::string& s)
{
    std::vector<std::string> tokens;
    std::istringstream stream (s);
    // Two blanks in a row give an empty token, which stops the parse below; a single blank at the
    // end gives none.
    for (std::string token; std::getline (stream, token, ' ');)
        tokens.push_back (std::move (token));
    if (tokens.size() < 5)
        throw std::runtime_error ("KYR6102VariableFontSketch wrong token count");

    commands.clear();
    for (const auto& token : tokens)
    {
        if (token.empty())
            return;
        if (std::isalpha (static_cast<unsigned char> (token[0])) != 0)
        {
            // z gets no command of its own, so it does not count in the sequence that
            // interpolate() compares.
            if (token[0] == 'z')
            {
                if (! commands.empty())
                    commands.back().closed = true;
            }
            else
            {
                commands.push_back ({ token[0], {}, false });
            }
            continue;
        }
        float number = 0.0f;
        try
        {
            number = std::stof (token);
        }
        catch (const std::logic_error&)
        {
            return;
        }
        // a number before any verb has no command to belong to
        if (commands.empty())
            return;
        commands.back().numbers.push_back (number);
    }
    toString();
}

// Leaves text untouched, so the caller has to run toString() afterwards. Verbs, closed flags and
// number counts come from a; surplus numbers in b are dropped. A mismatch found midway throws with
// the earlier commands already overwritten.
void KYR6102VariableFontSketch::Outline::interpolate (const Outline& a, const Outline& b, float t)
{
    if (a.commands.size() != b.commands.size())
        throw std::runtime_error ("KYR6102VariableFontSketch size mismatch");
    commands.resize (a.commands.size());
    for (std::size_t i = 0; i < a.commands.size(); ++i)
    {
        const auto& ca = a.commands[i];
        const auto& cb = b.commands[i];
        if (ca.verb != cb.verb)
            throw std::runtime_error ("KYR6102VariableFontSketch mark mismatch");
        auto& out = commands[i];
        out.verb = ca.verb;
        out.closed = ca.closed;
        out.numbers.resize (ca.numbers.size());
        for (std::size_t k = 0; k < ca.numbers.size(); ++k)
        {
            // a master with fewer numbers in one command keeps a's value there
            const float bk = k < cb.numbers.size() ? cb.numbers[k] : ca.numbers[k];
            out.numbers[k] = ca.numbers[k] + (bk - ca.numbers[k]) * t;
        }
    }
}

const std::string& KYR6102VariableFontSketch::Outline::toString()
{
    text.clear();
    // The longest finite float needs 43 characters here (sign, 39 digits, point, two decimals).
    // to_chars gets one byte less than the array, which leaves room for the blank.
    char number[64];
    for (const auto& command : commands)
    {
        text += command.verb;
        text += ' ';
        for (const float v : command.numbers)
        {
            // fixed with two decimals, as printf's "%.2f" writes it, without the format parsing
            const auto written = std::to_chars (number, number + sizeof number - 1, static_cast<double> (v), std::chars_format::fixed, 2);
            if (written.ec != std::errc {})
                continue;
            *written.ptr = ' ';
            text.append (number, static_cast<std::size_t> (written.ptr + 1 - number));
        }
        if (command.closed)
            text += "z ";
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------
// MasterSet

std::string KYR6102VariableFontSketch::MasterSet::outlineForValue (float x)
{
    if (x == currentValue)
        return current.text;
    // below the first master: truncation towards zero would otherwise pick master 0 for -1 < x < 0
    if (! (x >= 0.0f))
        return {};

    // With masters 0, 10 and 20, x = 7.5 gives c = 7, passes key 0 and interpolates from 0 to 10
    // at 0.75; x = 10.4 gives c = 10 and returns master 10 as stored; x = 25 runs off the end.
    const auto c = static_cast<long long> (std::trunc (x));
    long long b = 0;
    for (const auto& [key, outline] : masters)
    {
        if (key == c)
            return outline.text;
        // The map iterates in ascending order, so the first key above c is the upper neighbour and
        // b, the key before it, the lower one.
        if (key > c && b < c)
        {
            current.interpolate (kyr::checkedAt (masters, static_cast<int> (b)), outline,
                                 (x - static_cast<float> (b)) / static_cast<float> (key - b));
            // Set after interpolate(), so that a throw leaves the old value paired with the old
            // text.
            currentValue = x;
            return current.toString();
        }
        b = key;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// KYR6102VariableFontSketch

KYR6102VariableFontSketch::KYR6102VariableFontSketch() : KYRSketch (3, false, false)
{
    build();
}

KYR6102VariableFontSketch::KYR6102VariableFontSketch (const QMXGuiElementInfo& element) : KYRSketch (element, false, false)
{
    build();
}

void KYR6102VariableFontSketch::build()
{
    mZOrder = 10;
    // NaN differs from every number, so the setValues() call below builds all four outlines.
    mShownValues.fill (std::numeric_limits<float>::quiet_NaN());
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });

    mDocument = nlohmann::json::parse (mElement->payload);
    for (std::size_t group = 0; group < groupKeys.size(); ++group)
    {
        const auto it = mDocument.find (groupKeys[group]);
        if (it == mDocument.end())
            continue;
        // Integer keys make the map sort by value, 2 before 10, which the neighbour search relies
        // on. A value that is not a string makes get_ref throw, and the constructor with it.
        for (const auto& [key, value] : it->items())
            mMasterSets[group].masters[masterKey (key)].parse (value.get_ref<const std::string&>());
    }
    mItems.fill (QMXDrawingItem {});
    setValues (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

void KYR6102VariableFontSketch::setValues (float tubeAmount, float tapeAmount, float drive, float tubeOn, float tapeOn,
                                           float wowAmount, float optoAmount, float optoOn, float power)
{
    // A drive of -100 to 100 becomes 0 to 1, and power 0 forces m to 0. The initial drive of 0.5
    // gives 100.5 / 200 = 0.5025.
    const float m = (drive + 100.0f) / 200.0f * power;

    const std::array<float, 4> values { tubeAmount, tapeAmount, wowAmount, optoAmount };
    bool changed = false;
    for (std::size_t group = 0; group < mItems.size(); ++group)
    {
        if (values[group] == mShownValues[group])
            continue;
        const std::string text = mMasterSets[group].outlineForValue (values[group]);
        juce::Path path;
        path.restoreFromString (text);
        mItems[group].mPath = juceToSkPath (path);
        mShownValues[group] = values[group];
        changed = true;
    }

    const auto& c = mDarkMode != 0 ? mElement->secondaryColour : mElement->primaryColour;
    const juce::Colour base = juce::Colour::fromFloatRGBA (c.r, c.g, c.b, 1.0f);
    const juce::Colour grey (0.0f, 0.0f, mDarkMode != 0 ? 0.2f : 0.95f, static_cast<juce::uint8> (255));
    // The blend towards grey falls from 0.9 at m = 0 to none at m = 1, so a tenth of the base
    // colour remains with the power off.
    const juce::Colour colour = base.interpolatedWith (grey, 1.0f - (0.9f * m + 0.1f));

    // At m = 0, k is about 0.59 and a group that is switched on keeps alpha 151; at m = 1 it
    // reaches 255. A switch value of 0 gives alpha 0.
    const float k = std::sqrt (0.65f * m + 0.35f);
    const auto alpha = [k] (float on) {
        return static_cast<juce::uint8> (std::clamp (std::round (k * on * 255.0f), 0.0f, 255.0f));
    };
    // The wow group takes no switch value, hence the constant 1.
    const std::array<juce::uint8, 4> alphas { alpha (tubeOn), alpha (tapeOn), alpha (1.0f), alpha (optoOn) };
    for (std::size_t group = 0; group < mItems.size(); ++group)
    {
        const std::uint32_t argb = colour.withAlpha (alphas[group]).getARGB();
        if (argb != mItems[group].mFillColour)
        {
            mItems[group].mFillColour = argb;
            changed = true;
        }
    }
    if (changed)
        mLayers[0].mDirty = 1;
}

void KYR6102VariableFontSketch::draw (QMXCanvas* canvas)
{
    for (const auto& item : mItems)
        item.draw (*canvas);
}
