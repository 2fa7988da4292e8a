// Typed value entry and the value text of the parameter controls.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlColours.h"
#include "gui/controls/QMXControlPainter.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterText.h"
#include "gui/text/QMXStyledText.h"
#include "gui/text/QMXUnitGlyphs.h"
#include "platform/canvas/QMXTypeface.h"

#include <cmath>
#include <vector>

namespace juce
{
namespace
{
constexpr juce_wchar backquote = 0x60;

// Scales the alpha already present and leaves the colour bits alone: 0xFF at 0.5 gives 127.5,
// rounded to 0x80. The factor must stay within 0..1, as a larger result would lose its high bits
// in the shift.
std::uint32_t withAlpha (std::uint32_t argb, float factor) noexcept
{
    const auto a = static_cast<float> (argb >> 24) * factor;
    return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t> (std::lround (a)) << 24);
}

// Packs the name with its first character in the top byte, the numeric form of a font axis tag:
// "wght" gives 0x77676874.
std::uint32_t axisTag (const std::string& name) noexcept
{
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4; ++i)
        tag = (tag << 8) | (i < name.size() ? static_cast<std::uint8_t> (name[i]) : 0u);
    return tag;
}

// "#" and "b" as the second character become the sharp and flat marks of the symbols font
String withNoteSigns (const String& typed)
{
    // Only the second character is examined, so a leading "b" stays the note B and "bb" becomes B
    // flat.
    if (typed.length() < 2)
        return typed;
    const auto second = typed[1];
    if (second != '#' && second != 'b')
        return typed;
    const auto sign = QMXUnitGlyphs::forUnit (second == '#' ? "♯" : "♭", 0);
    return typed.substring (0, 1) + String::fromUTF8 (sign.c_str()) + typed.substring (2);
}
} // namespace

void QMXControl::appendTypedText (const String& s)
{
    // At most one character is taken from the argument. Setting the caret phase to 0 below
    // restarts the blink in its visible half, so the caret shows right after a keystroke.
    typedText.setText (typedText.text + s.substring (0, 1));
    painter->needsRepaint.store (1);
    textDirty.store (1);
    caretPhase.store (0.0f);
}

void QMXControl::cancelTypedEntry()
{
    switch (options.entryMode)
    {
        case 2:
            typedText.setText ({});
            break;
        case 1:
        case 3:
        case 4:
            typedText.setText ({});
            painter->needsRepaint.store (1);
            textDirty.store (1);
            needsRepaint.store (1);
            break;
        default:
            break;
    }
}

bool QMXControl::handleTypedCharacter (juce_wchar c)
{
    // These keys act as commands only before anything is typed; once an entry has begun they go
    // through the same checks as other characters.
    if (typedText.text.isEmpty())
    {
        if (c == backquote)
        {
            commitTypedValue();
            moveFocusToSibling (false);
            return true;
        }
        if (CharacterFunctions::toUpperCase (c) == 'T' && options.tapEnabled != 0)
        {
            tap (1, nowMs());
            return true;
        }
    }

    const String character = String::charToString (c);
    if (options.entryMode == 2 && CharacterFunctions::isDigit (c))
    {
        // n is a zero-based index, so there are n + 1 choices. Up to nine, one digit is
        // unambiguous and is committed at once. With twelve, a "1" may be the start of "12", so it
        // is kept as pending together with its time.
        const int n = QMXControlMath::highestChoiceIndex (record);
        if (n + 1 > 9)
        {
            digitTime = nowMs();
            digitPending = 1;
            appendTypedText (character);
        }
        else
        {
            appendTypedText (character);
            commitTypedValue();
        }
        return true;
    }

    if (typedText.text.isEmpty() && CharacterFunctions::isWhitespace (c))
        return false;

    // The pattern is tested against the text as it would read with the new character, before
    // anything is appended, so the entry never holds a text that its pattern refuses.
    if (c != 0 && QMXControlMath::acceptsTypedText (options.entryMode, suffixMode, typedText.text + character))
    {
        appendTypedText (character);
        return true;
    }
    // A refused character still counts as handled while an entry is open; with no entry it is left
    // to the caller.
    return typedText.text.isNotEmpty();
}

bool QMXControl::commitTypedValue()
{
    const String text = typedText.text;
    if (text.isEmpty())
        return false;

    switch (options.entryMode)
    {
        case 1:
        case 3:
        case 4:
        {
            const auto plain = QMXControlMath::parseTypedValue (record, text, suffixMode, tempo);
            // The entry ends whether or not the text could be parsed: a rejected text leaves the
            // value unchanged, yet the commit reports true. The local copy of the text is needed
            // because this call clears the original.
            cancelTypedEntry();
            if (plain)
                setValueInGesture (*plain, QMXAudioParameter::keyboardGesture, record.momentary != 1);
            return true;
        }
        case 2:
        {
            const auto chosen = QMXControlMath::choiceValueForNumber (record, text.getDoubleValue(),
                                                                      [this] (float v) { return parameter->isValueAvailable (v); });
            typedText.setText ({});
            // The flash confirms a value that was really set; when no choice is allowed, the typed
            // digits just disappear.
            if (chosen)
            {
                setValueInGesture (*chosen, QMXAudioParameter::keyboardGesture, record.momentary != 1);
                painter->animators.start (Painter::commitFlash);
            }
            return true;
        }
        default:
            return false;
    }
}

Rectangle<float> QMXControl::updateValueText()
{
    auto data = std::make_unique<Painter::TextData>();
    if (typedText.text.isNotEmpty())
    {
        buildValueText (data->a, { 0, 1, typedText.text, {} });
    }
    else
    {
        const float plain = currentPlainValue();
        // A sketch control puts the value on line a and the unit on line b (parts 1 and 2); other
        // controls put both on line a (part 0). Typed text replaces the value on line a and leaves
        // b empty.
        if (isSketch)
        {
            buildValueText (data->a, { 1, 0, {}, plain });
            buildValueText (data->b, { 2, 0, {}, plain });
        }
        else
        {
            buildValueText (data->a, { 0, 0, {}, plain });
        }
    }

    const auto a = data->a.bounds();
    const auto b = data->b.bounds();
    auto bounds = Rectangle<float> (a.left, a.top, a.width(), a.height());
    // Line b joins the union only when it has segments, so the placeless rectangle of an unused
    // line cannot stretch the bounds.
    if (! data->b.segments().empty())
        bounds = bounds.getUnion ({ b.left, b.top, b.width(), b.height() });
    data->bounds = bounds;
    painter->setTextData (std::move (data));
    return bounds;
}

void QMXControl::buildValueText (QMXStyledText& line, const ValueTextRequest& request)
{
    const auto* style = record.textStyles.empty() ? nullptr : &record.textStyles[0];
    const std::int32_t fontId0 = style != nullptr ? style->fontId : QMXTextRegular;
    // The glyph set follows the first style's font and stays that way even if a named value
    // switches to the second style further down.
    const int unitSet = fontId0 == QMXTextVariable ? (record.controlKind == QMXControlKind::slider ? 2 : 1) : 0;

    String text;
    std::string unit;
    bool isAvailable = true;
    if (request.isTyped != 0)
    {
        // The note signs must be replaced before the upper-casing, which would turn a flat's "b"
        // into "B" and hide it from the check. "f#3" is shown as F♯3.
        text = withNoteSigns (request.typed).toUpperCase();
    }
    else
    {
        const float plain = request.value.valueOr (currentPlainValue());
        isAvailable = parameter->isValueAvailable (plain);
        const int language = painter->dataMover.getStaged().language;
        if (request.part != 2)
        {
            const auto t = parameterValueToText (index, plain, true, language, false);
            text = t.text;
            if (t.isNamedValue && record.textStyles.size() > 1)
                style = &record.textStyles[1];
        }
        if (request.part != 1)
            unit = QMXUnitGlyphs::forUnit (parameterUnitLabel (index, plain, false).toStdString(), unitSet);
    }

    // Theme and dimming are read from the staged data, the control's side of the mover, so the
    // text matches what is about to be handed over and not the last painted frame.
    const auto& staged = painter->dataMover.getStaged();
    std::uint32_t colour = QMXControlColours::accentTextColourForParameter (record, staged.theme, staged.dimmed != 0);
    // The unit dims further from this colour: an opaque text colour drops to alpha 128 for an
    // unavailable value, and its unit to 77.
    if (! isAvailable)
        colour = withAlpha (colour, 0.5f);

    const std::int32_t fontId = style != nullptr ? style->fontId : QMXTextRegular;
    const float size = style != nullptr ? style->size : 14.0f;
    std::vector<kyr::canvas::QMXVariation> coordinates;
    if (style != nullptr)
        for (const auto& [name, v] : style->variations)
            if (! name.empty())
                coordinates.push_back ({ axisTag (name), static_cast<float> (v) });

    line.setPlacement (record.textAlignment);
    const QMXTextStyle textStyle (fontId, size, colour, 1, 0xff111111u, 0.0f, coordinates);
    line.addSegment (text.toStdString(), textStyle);

    if (! unit.empty())
    {
        float unitSize = size;
        // The variable font gets a unit one point smaller and no gap. Other fonts keep the size
        // and get a space at a quarter of it, so size 16 has a gap set at size 4.
        if (fontId == QMXTextVariable)
            unitSize = size - 1.0f;
        else
            line.addSegment (" ", QMXTextStyle (fontId, size * 0.25f, colour, 1, 0xff111111u, 0.0f, coordinates));
        line.addSegment (unit, QMXTextStyle (QMXNumbers, unitSize, withAlpha (colour, 0.6f), 1, 0xff111111u, 0.0f));
    }

    if (request.isTyped != 0)
    {
        // The blink advances per build of the text and not by time: the step is about 1/66, so the
        // caret is visible for some 33 builds and hidden for the next 33. The hidden caret is
        // still added, only with alpha 0, so the line keeps its width and does not jump.
        const float phase = std::fmod (caretPhase.load() + 0.015151517f, 1.0f);
        caretPhase.store (phase);
        const std::uint32_t caretColour = phase >= 0.5f ? (colour & 0x00FFFFFFu) : colour;
        line.addSegment ("|", QMXTextStyle (fontId, size, caretColour, 1, 0xff111111u, 0.0f, coordinates));
    }
    line.setReady (true);
}
} // namespace juce
