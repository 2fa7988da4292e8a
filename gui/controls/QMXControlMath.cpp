// GCC 12 reports a false "may be used uninitialized" inside libstdc++'s regex compiler when building
// with the sanitizers; it concerns the library's own moved-from states, not this file.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "gui/controls/QMXControlMath.h"

#include "definition/QMXParameterHelpers.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace QMXControlMath
{
namespace
{
unsigned indexOf (const QMXControlRecord& record) noexcept
{
    return static_cast<unsigned> (record.index);
}

// The patterns test text while it is being typed, so unfinished entries such as "-", "1." or "3/"
// have to match; whether they amount to a value is decided in parseTypedValue. The statics are
// compiled once and outlive every returned pointer. Null means that the mode has no pattern.
const std::regex* patternFor (int entryMode, bool suffixMode)
{
    static const std::regex numberWithSuffixes (R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$)", std::regex::ECMAScript);
    static const std::regex number (R"(^\-?\d*\.?\d*[Kk]?$)", std::regex::ECMAScript);
    static const std::regex numberOrNote (R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)", std::regex::ECMAScript);
    static const std::regex ratio (R"(^\d*\/?\d*$)", std::regex::ECMAScript);

    switch (entryMode)
    {
        case 1: return suffixMode ? &numberWithSuffixes : &number;
        case 3: return &numberOrNote;
        case 4: return &ratio;
        default: return nullptr;
    }
}

bool containsDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

// the granularity-g grid value of x: num x round (den x x / num) / den
double gridValue (const QMXStepRatio& step, double x) noexcept
{
    const double num = step.numerator;
    const double den = step.denominator;
    // With a step of 1/10, x = 0.234 gives round (2.34) / 10 = 0.2. Dividing once by the
    // denominator avoids the error that adding up a rounded 0.1 would collect.
    return num * std::round (den * x / num) / den;
}

double gridAt (const QMXControlRecord& record, double x, int granularity) noexcept
{
    // The step is looked up at x itself, so the grid may be wider in one part of the range than in
    // another.
    return gridValue (parameterStep (indexOf (record), static_cast<float> (x), granularity), x);
}

// one fine step from l, snapped
double fineStepFrom (const QMXControlRecord& record, double l, bool up) noexcept
{
    const auto step = parameterStep (indexOf (record), static_cast<float> (l), 0);
    const double delta = static_cast<double> (step.numerator) / step.denominator;
    return snapParameterValue (indexOf (record), static_cast<float> (up ? l + delta : l - delta));
}

// Finds the next grid value in one direction. If x lies off the grid and its rounded value is
// already ahead, that is the answer: on a grid of 1, 2.6 goes up to 3. Otherwise it walks in fine
// steps until the rounding changes: from 2.4 it starts at 2 and with steps of 0.1 reaches 2.5,
// which rounds to 3. Asking for the grid anew at each point keeps this right where the step size
// changes.
float gridWalk (const QMXControlRecord& record, float x, int granularity, bool up) noexcept
{
    const double grid = gridAt (record, x, granularity);
    if (up ? (x < grid) : (x > grid))
        return static_cast<float> (grid);

    const double end = gridAt (record, up ? record.maximum : record.minimum, granularity);
    double l = grid;
    // bounded by the number of fine steps in the range; a walk that stops moving ends too
    for (int guard = 0; guard < 1'000'000; ++guard)
    {
        const double next = fineStepFrom (record, l, up);
        const double g = gridAt (record, next, granularity);
        if (up ? (g > grid) : (g < grid))
            return static_cast<float> (g);
        // Stops at the grid value of the range end, or when snapping gives back the same value and
        // further rounds would only repeat it.
        if (g == end || next == l)
            return static_cast<float> (g);
        l = next;
    }
    return static_cast<float> (end);
}
} // namespace

int modifierBits (const juce::ModifierKeys& modifiers) noexcept
{
    int bits = 0;
    if (modifiers.isShiftDown())
        bits |= shiftKey;
    // Ctrl and Command share one bit, so the same gesture works on macOS and elsewhere.
    if (modifiers.isCtrlDown() || modifiers.isCommandDown())
        bits |= ctrlKey;
    if (modifiers.isAltDown())
        bits |= altKey;
    return bits;
}

// The modifiers are compared exactly, so Shift+Ctrl or an added Alt counts as no modifier. With
// setting 1 a bare step is 2 and Shift gives 1; with other settings a bare step is 1 and Shift
// gives 2.
int granularityForModifiers (int bits, int coarseSetting) noexcept
{
    const bool coarse = coarseSetting == 1;
    if (bits == shiftKey)
        return coarse ? 1 : 2;
    if (bits == ctrlKey)
        return 0;
    return coarse ? 2 : 1;
}

// Text is refused outright in entry modes that have no pattern.
bool acceptsTypedText (int entryMode, bool suffixMode, const juce::String& candidate)
{
    const std::regex* pattern = patternFor (entryMode, suffixMode);
    return pattern != nullptr && std::regex_match (candidate.toStdString(), *pattern);
}

// Reads a letter, an optional # or b, and an optional octave as a MIDI note number. Without an
// octave the letter stands for octave 4, so both "A" and "A4" give 69.
std::optional<int> noteNumberForText (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    int note = 0;
    switch (juce::CharacterFunctions::toUpperCase (text[0]))
    {
        case 'C': note = 60; break;
        case 'D': note = 62; break;
        case 'E': note = 64; break;
        case 'F': note = 65; break;
        case 'G': note = 67; break;
        case 'A': note = 69; break;
        case 'B': note = 71; break;
        default: return std::nullopt;
    }
    if (text.lastIndexOfChar ('#') == 1)
        note += 1;
    // Only position 1 counts, so the b in "b3" is the note and not a flat, while "Bb3" gives 71 -
    // 1 - 12 = 58.
    if (text.lastIndexOfChar ('b') == 1)
        note -= 1;

    if (containsDigit (text))
    {
        // Cuts off the trailing digits; the minus sign is looked for separately. "C#-1" yields the
        // digits "1", then octave -1, and 61 - 12 - 48 = 1.
        const juce::String digits = text.substring (text.trimCharactersAtEnd ("0123456789").length());
        int octave = digits.getIntValue();
        if (text.contains ("-" + digits))
            octave = -octave;
        if (octave >= -1 && octave <= 10)
            note += 12 * octave - 48;
    }
    // 143 is B in octave 10 (71 + 120 - 48). An accidental can still push a note out at either
    // end, as "Cb-1" does with -1.
    if (note < 0 || note > 143)
        return std::nullopt;
    return note;
}

// Maps a plain value to the index of the nearest choice. choiceValues must be non-empty and
// ascending. With 100, 200 and 400, the value 290 is 90 from 200 and 110 from 400 and gives index
// 1; a tie such as 300 also goes to the lower index.
float choiceIndexForValue (const QMXControlRecord& record, float plain)
{
    const auto& values = record.choiceValues;
    if (plain < values.front())
        return record.minimum;
    if (plain > values.back())
        return record.maximum;
    const auto upper = std::lower_bound (values.begin(), values.end(), plain);
    const auto upperIndex = static_cast<float> (upper - values.begin());
    // Dereferencing upper is valid because values above the last entry have already returned.
    if (*upper == plain || upper == values.begin())
        return upperIndex;
    const float below = plain - *(upper - 1);
    const float above = *upper - plain;
    return above < below ? upperIndex : upperIndex - 1.0f;
}

// Tries the choice patterns first, then a note name, then a number or fraction. The result is a
// plain value, or a choice index if the record lists choices; empty means that the text names no
// value. Plain numbers come back neither clamped nor snapped.
std::optional<float> parseTypedValue (const QMXControlRecord& record, const juce::String& text, bool suffixMode,
                                      const KYRChecked<double>& tempo)
{
    const std::string utf8 = text.toStdString();
    // The first matching pattern wins, and its position is the value.
    for (std::size_t m = 0; m < record.choicePatterns.size(); ++m)
        if (std::regex_match (utf8, record.choicePatterns[m]))
            return static_cast<float> (m);

    double plain = 0.0;
    if (text.isNotEmpty() && juce::String ("ABCDEFGabcdefg").containsChar (text[0]))
    {
        const auto note = noteNumberForText (text);
        if (! note)
            return std::nullopt;
        // The factor is the twelfth root of 2, one semitone, counted from note 69 at 440 Hz: note
        // 60 gives about 261.63.
        plain = 440.0 * std::pow (1.0594630943592953, *note - 69);
    }
    else
    {
        if (! containsDigit (text))
            return std::nullopt;

        if (! text.containsChar ('/'))
        {
            const int k = text.indexOfAnyOf ("kK");
            // "1.5k" is read as 1000 x 1.5 = 1500.
            plain = k < 0 ? text.getDoubleValue() : 1000.0 * text.substring (0, k).getDoubleValue();
        }
        else
        {
            juce::StringArray parts;
            parts.addTokens (text, "/", "\"");
            const bool tempoFraction = suffixMode && tempo.isValid() && tempo.get() != 0.0;
            if (parts.size() != 2)
            {
                plain = text.getDoubleValue();
            }
            else if (tempoFraction)
            {
                double fraction = static_cast<double> (static_cast<float> (parts[0].getDoubleValue()) / static_cast<float> (parts[1].getDoubleValue()));
                // T marks a triplet (two thirds of the length) and D a dotted note (one and a half
                // times). The letter does not disturb the division above, since getDoubleValue
                // stops at it.
                if (parts[1].endsWithIgnoreCase ("T"))
                    fraction *= 0.6666666666666666;
                else if (parts[1].endsWithIgnoreCase ("D"))
                    fraction *= 1.5;
                // 1/0 would otherwise turn into 0 Hz through 1 / inf
                if (! std::isfinite (fraction))
                    return std::nullopt;
                // 240 / tempo is the length of a whole note in seconds. At tempo 120, "1/4" gives
                // 0.25 x 2 = 0.5 s, which becomes 2 for a hertz parameter and 500 for a time
                // parameter.
                const double seconds = fraction * 240.0 / tempo.get();
                if (record.unitKind == QMXUnitKind::hertz)
                {
                    // A length of zero, as from "0/4", has no frequency.
                    if (! (seconds > 0.0))
                        return std::nullopt;
                    plain = 1.0 / seconds;
                }
                else
                {
                    plain = record.unitKind == QMXUnitKind::time ? seconds * 1000.0 : seconds;
                }
            }
            else
            {
                // Without suffix mode or a usable tempo the fraction is an ordinary quotient:
                // "3/4" is 0.75.
                plain = parts[0].getDoubleValue() / parts[1].getDoubleValue();
            }
        }
    }

    // a division by zero ("1/0", "0/0", "1/") asks for no value at all, not for a range end
    if (! std::isfinite (plain) || ! std::isfinite (static_cast<float> (plain)))
        return std::nullopt;
    // The second test above covers numbers that are finite as a double but too large for a float,
    // such as an entry of 40 digits.
    float result = static_cast<float> (plain);
    if (! record.choiceValues.empty())
        result = choiceIndexForValue (record, result);
    return result;
}

// Finds the last choice that is not disabled by stepping back over disabled ones at the end: flags
// 0, 0, 1, 1 give 1. Index 0 is returned even if it is disabled too. Without flags the record's
// maximum is the answer.
int highestChoiceIndex (const QMXControlRecord& record) noexcept
{
    if (record.disabledValues.empty())
        return static_cast<int> (record.maximum);
    int n = static_cast<int> (record.disabledValues.size()) - 1;
    while (n > 0 && record.disabledValues[static_cast<std::size_t> (n)])
        --n;
    return n;
}

// Typed numbers count from 1 and the values from 0; anything below 1 becomes 0. If the wanted
// value is not allowed, the nearest allowed one is taken, and a tie goes up: typing 4 wants 3, and
// with 2 and 4 both allowed the result is 4. Empty means nothing in the range is allowed.
std::optional<float> choiceValueForNumber (const QMXControlRecord& record, double typedNumber,
                                           const std::function<bool (float)>& isAllowed)
{
    const double zeroBased = typedNumber - 1.0 > 0.0 ? typedNumber - 1.0 : 0.0;
    const float wanted = snapParameterValue (indexOf (record), static_cast<float> (zeroBased));
    if (isAllowed (wanted))
        return wanted;

    std::optional<float> lower, upper;
    for (float v = wanted - 1.0f; v >= record.minimum; v -= 1.0f)
        if (isAllowed (v))
        {
            lower = v;
            break;
        }
    for (float v = wanted + 1.0f; v <= record.maximum; v += 1.0f)
        if (isAllowed (v))
        {
            upper = v;
            break;
        }
    if (lower && upper)
        return (wanted - *lower) < (*upper - wanted) ? lower : upper;
    return upper ? upper : lower;
}

// Moving by the full width or height of the value area covers the whole range. Screen y grows
// downwards, so upward movement raises the value: from 0.5, 50 up on a height of 200 gives 0.75.
// An inverted control is mirrored before and after, which turns the same move into 0.25.
float dragTarget (const QMXControlRecord& record, float start, juce::Point<float> delta) noexcept
{
    float x = record.inverted ? 1.0f - start : start;
    if (record.horizontalDrag == 1)
        x += delta.x / record.valueArea.width;
    else
        x -= delta.y / record.valueArea.height;
    x = std::clamp (x, 0.0f, 1.0f);
    return record.inverted ? 1.0f - x : x;
}

// Expects a non-empty, ascending table, which the caller checks for emptiness. Values beyond
// either end take the end entry, and a tie goes to the lower one: in 1, 2, 5 the value 3.5 gives
// 2.
float nearestCoarseValue (const std::vector<float>& coarse, float plain) noexcept
{
    const auto above = std::upper_bound (coarse.begin(), coarse.end(), plain);
    if (above == coarse.end())
        return coarse.back();
    if (above == coarse.begin())
        return coarse.front();
    const float lower = *(above - 1);
    return (*above - plain) < (plain - lower) ? *above : lower;
}

float plainForUIValue (const QMXControlRecord& record, float normalised, int granularity) noexcept
{
    float plain = denormaliseAndSnapParameterValue (indexOf (record), normalised);
    plain = snapParameterValue (indexOf (record), plain, granularity);
    // A coarse table takes precedence over the even grid of granularity 2, as it does in
    // nextValueUp and nextValueDown, so drags and steps land on the same values.
    if (granularity == 2 && ! record.coarseValues.empty())
        plain = nearestCoarseValue (record.coarseValues, plain);
    return plain == 0.0f ? 0.0f : plain; // never a negative zero
}

// Reduces a wheel event to one signed amount, where positive asks for a step up. The two
// inversions cancel each other if both are set. A vertical delta of 1 gives about 4.27, a quarter
// of that at granularity 0, and half if the movement is inertial.
float wheelAmount (const WheelMove& wheel, bool invertWheel, int granularity) noexcept
{
    float dy = wheel.deltaY;
    if (wheel.isReversed)
        dy = -dy;
    if (invertWheel)
        dy = -dy;
    float dx = wheel.deltaX;
    if (wheel.isInertial)
    {
        dx *= 0.5f;
        dy *= 0.5f;
    }
    const float k = granularity == 0 ? 0.25f : 1.0f;
    dy = dy * k * 4.266667f;
    dx = dx * k * 4.266667f;
    // The larger axis wins, with its sign turned for sideways movement; a tie goes to the vertical
    // one.
    return std::fabs (dx) > std::fabs (dy) ? -dx : dy;
}

float nextValueUp (const QMXControlRecord& record, float x, int granularity, bool wrapAround) noexcept
{
    // Wrapping happens only from exactly the maximum, so a step from just below it stops there
    // first.
    if (wrapAround && x == record.maximum)
        return record.minimum;
    const auto& coarse = record.coarseValues;
    if (granularity == 2 && ! coarse.empty())
    {
        const auto it = std::lower_bound (coarse.begin(), coarse.end(), x);
        if (it == coarse.end())
            return coarse.back();
        // For the table 1, 2, 5: from 3 the entry found is 5 and lies ahead, so it is the answer;
        // from 2 the entry found is 2 itself and the one after it is taken. At 5 the value stays.
        if (x < *it)
            return *it;
        return it + 1 != coarse.end() ? *(it + 1) : coarse.back();
    }
    return gridWalk (record, x, granularity, true);
}

float nextValueDown (const QMXControlRecord& record, float x, int granularity, bool wrapAround) noexcept
{
    if (wrapAround && x == record.minimum)
        return record.maximum;
    const auto& coarse = record.coarseValues;
    if (granularity == 2 && ! coarse.empty())
    {
        const auto it = std::lower_bound (coarse.begin(), coarse.end(), x);
        // The entry before the first one not below x is the next lower one, whether x is in the
        // table or between entries: 3 gives 2, and 2 gives 1.
        return it == coarse.begin() ? coarse.front() : *(it - 1);
    }
    return gridWalk (record, x, granularity, false);
}

// Applies the step size found at x to all the steps and neither snaps nor clamps: with a step of
// 1/10, 2.0 and 3 steps give 2.3.
float offsetBySteps (const QMXControlRecord& record, float x, int steps) noexcept
{
    if (steps == 0)
        return x;
    const auto step = parameterStep (indexOf (record), x, 0);
    return x + static_cast<float> (steps) * static_cast<float> (step.numerator) / static_cast<float> (step.denominator);
}

// Moves on from one grid value to the next until accept agrees. Parameters that are not discrete
// take the first candidate without asking. Empty means that no value was accepted before the range
// end or, when wrapping, within one cycle.
std::optional<float> stepSearch (const QMXControlRecord& record, float from, int granularity, bool up, bool wrapAround,
                                 const std::function<bool (float)>& accept)
{
    float d = from;
    bool wrapped = false;
    // a wrapping search over a range that allows nothing must end: one full cycle is enough
    for (int guard = 0; guard < 1'000'000; ++guard)
    {
        const float candidate = up ? nextValueUp (record, d, granularity, wrapAround)
                                   : nextValueDown (record, d, granularity, wrapAround);
        if (record.valueKind != QMXAutomationKind::discrete || accept (candidate))
            return candidate;
        if (! wrapAround)
        {
            if (up ? candidate >= record.maximum : candidate <= record.minimum)
                return std::nullopt;
        }
        else
        {
            const bool wrapsNow = up ? candidate < d : candidate > d;
            if (wrapsNow)
            {
                if (wrapped)
                    return std::nullopt;
                wrapped = true;
            }
            // Ends the cycle at the starting value: in a range of 0 to 3, going up from 2, accept
            // is asked about 3, 0, 1 and finally 2.
            if (wrapped && (up ? candidate >= from : candidate <= from))
                return std::nullopt;
        }
        // A candidate that has not moved would be offered again in every further round.
        if (candidate == d)
            return std::nullopt;
        d = candidate;
    }
    return std::nullopt;
}

// smoothedInterval can keep its old value, because with smoothing at 0 registerTap writes it
// before reading it. maxInterval stays too, as registerTap only reads it.
void TapState::reset() noexcept
{
    active = 0;
    firstTap = 0.0;
    lastTap = 0.0;
    source = 0;
    smoothing = 0;
}

// The longest pause in seconds that still continues a series. It is the interval that would give
// the slowest value in the range, plus 20 percent, and at most 5. With a factor of 60 and a
// minimum of 30 that is 2 x 1.2 = 2.4; a minimum of 0 gives infinity, which the cap brings down to
// 5.
double tapMaxInterval (const QMXControlRecord& record) noexcept
{
    double maxInterval = 5.0;
    if (record.unitKind == 5 || record.unitKind == 6)
        maxInterval = static_cast<double> (record.tapFactor) / record.minimum;
    else if (record.unitKind == QMXUnitKind::time)
        maxInterval = static_cast<double> (record.maximum) / record.tapFactor;
    return std::min (maxInterval * 1.2, 5.0);
}

// Gives a value from the second tap of a series on. A change of source starts over, so click times
// are not measured against those of another source.
std::optional<float> registerTap (TapState& state, const QMXControlRecord& record, int source, double timeMs) noexcept
{
    const double t = timeMs / 1000.0;
    bool restart = ! state.active;
    if (source != state.source)
    {
        state.source = source;
        restart = true;
    }

    if (! restart)
    {
        double interval = t - state.lastTap;
        state.lastTap = t;
        if (interval > 0.0 && interval <= state.maxInterval)
        {
            if (state.smoothing)
            {
                // The weight of the old average grows with the length of the series, up to 4
                // seconds. At a steady 0.5 s the third tap uses 0.3^0.5, about 0.55, and after 4
                // seconds it is 0.3^0.125, about 0.86, so single uneven taps matter less and less.
                const double w = std::pow (0.3, state.smoothedInterval / std::min (t - state.firstTap, 4.0));
                interval = w * state.smoothedInterval + (1.0 - w) * interval;
            }
            state.smoothedInterval = interval;
            state.smoothing = 1;
            if (record.unitKind == 5 || record.unitKind == 6)
                return static_cast<float> (record.tapFactor / interval);
            if (record.unitKind == QMXUnitKind::time)
                return static_cast<float> (interval * record.tapFactor);
            return std::nullopt;
        }
    }

    // A tap that came too late, or with no time passed, is not lost: it becomes the first of a new
    // series.
    state.active = 1;
    state.firstTap = state.lastTap = t;
    state.smoothing = 0;
    return std::nullopt;
}

// Takes the smaller gap beside the value area on each axis, then the larger of the two, and keeps
// it within 3 to 6. Gaps of 4 above and below and 10 at the sides give 10, limited to 6.
float lockFrameMargin (float width, float height, const QMXRect4& v) noexcept
{
    const float m = std::max (std::min (v.y, height - (v.y + v.height)), std::min (v.x, width - (v.x + v.width)));
    return std::clamp (m, 3.0f, 6.0f);
}

std::vector<std::vector<juce::Point<float>>> lockFramePolylines (float W, float H, const QMXRect4& valueArea)
{
    using P = juce::Point<float>;
    std::vector<std::vector<P>> lines;
    const float m = lockFrameMargin (W, H, valueArea);
    // Rounding to a whole number of intervals spreads the ticks evenly between the margins: a
    // height of 40 with margin 6 leaves 28, so 11 intervals of about 2.55. With one interval or
    // fewer the loops below do not run, so there is no division by zero.
    const int rows = static_cast<int> (std::round ((H - 2.0f * m) / 2.5f));
    const int columns = static_cast<int> (std::round ((W - 2.0f * m) / 2.5f));
    for (int i = 1; i < rows; ++i)
    {
        const float y = static_cast<float> (i) * (H - 2.0f * m) / static_cast<float> (rows) + m;
        lines.push_back ({ P (0.0f, y), P (m, y) });
        lines.push_back ({ P (W - m, y), P (W, y) });
    }
    for (int i = 1; i < columns; ++i)
    {
        const float x = static_cast<float> (i) * (W - 2.0f * m) / static_cast<float> (columns) + m;
        lines.push_back ({ P (x, 0.0f), P (x, m) });
        lines.push_back ({ P (x, H - m), P (x, H) });
    }
    // Nested angles fill the four corners, mirrored from one distance c. A margin of 6 gives
    // angles at 5.5 and 3, a margin of 3 a single one at 2.5.
    for (float c = m - 0.5f; c >= 2.0f; c -= 2.5f)
    {
        lines.push_back ({ P (c, 0.0f), P (c, c), P (0.0f, c) });
        lines.push_back ({ P (W - c, 0.0f), P (W - c, c), P (W, c) });
        lines.push_back ({ P (c, H), P (c, H - c), P (0.0f, H - c) });
        lines.push_back ({ P (W - c, H), P (W - c, H - c), P (W, H - c) });
    }
    return lines;
}
} // namespace QMXControlMath
