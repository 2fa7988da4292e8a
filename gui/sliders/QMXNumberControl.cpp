/*
 * Turns pointer drags on a number box into parameter changes and paints the result. A press only
 * stores an anchor position; each drag event measures its distance from that anchor and works out
 * the value from the value held there, so a press by itself moves nothing. The drag axis comes
 * from the record and also decides the cursor and the direction of the fill. Painting is done by a
 * separate painter object, which receives its geometry once during construction and then draws one
 * of three looks according to the record's control style.
 */
#include "gui/sliders/QMXNumberControl.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/sliders/QMXSliderSupport.h"

#include <algorithm>
#include <cmath>

namespace juce
{
using kyr::canvas::QMXClipOp;
using kyr::canvas::QMXPaint;
using kyr::sliders::toCanvas;

namespace
{
constexpr int styleNumberOnly = 9;
constexpr int styleLabelBar = 11;
} // namespace

QMXNumberControl::QMXNumberControl (QMXAudioParameter& p, unsigned i)
    : QMXControl (p, i, optionsFor (ControlClass::numberControl, QMXControlRecords::at (i)))
{
    construct();
}

QMXNumberControl::QMXNumberControl (QMXAudioParameter& p, const QMXControlRecord& r, std::span<const QMXControlRecord> allRecords)
    : QMXControl (p, r, optionsFor (ControlClass::numberControl, r), allRecords)
{
    construct();
}

QMXNumberControl::~QMXNumberControl() = default;

void QMXNumberControl::construct()
{
    valueArea = kyr::sliders::toRect (record.valueArea);
    // The floor of 124 pixels keeps small boxes from being too sensitive: a 60 by 20 box still
    // needs 124 pixels for the full range, while a 200 pixel wide one needs 200.
    dragSpan = std::max ({ valueArea.getWidth(), valueArea.getHeight(), 124.0f });

    numberPainter = kyr::sliders::installPainter<ControlPainter> (*this);
    numberPainter->valueArea = valueArea;
    numberPainter->vertical = record.horizontalDrag == 0 ? 1 : 0;
    numberPainter->displayed = value.load();

    // The label bar style gets a ring 2 pixels wider on each side and 2 pixels lower at top and
    // bottom, so a 100 by 30 area gives a 104 by 26 ring.
    const auto ring = record.controlStyle == styleLabelBar
                          ? Rectangle<float> (valueArea.getX() - 2.0f, valueArea.getY() + 2.0f, valueArea.getWidth() + 4.0f,
                                              valueArea.getHeight() - 4.0f)
                          : valueArea;
    setRingShape (ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight(), record.cornerRadius,
                  kyr::sliders::accentArgb (record, numberPainter->dataMover.getStaged().theme));
    if (record.controlStyle == styleNumberOnly)
        ringData->modify ([] (QMXFocusRing::Data& d) { d.strokeWidth = 2.0f; });
    refresh();
}

void QMXNumberControl::mouseDown (const MouseEvent& e)
{
    // A press the base has taken leaves the old anchor untouched.
    if (kyr::sliders::pressTakenByBase (*this, e))
        return;
    // never jumps: every drag is relative to the press
    anchorX = e.x;
    anchorY = e.y;
    anchorValid = 1;
}

void QMXNumberControl::mouseDrag (const MouseEvent& e)
{
    if (updateDragAnchor (e, valueArea.getCentre()))
        return;

    const Point<float> delta (static_cast<float> (e.x - anchorX), static_cast<float> (e.y - anchorY));
    const int bits = QMXControlMath::modifierBits (e.mods);
    const bool vertical = record.horizontalDrag == 0;

    // This is an exact match, so Ctrl together with another modifier falls through to the ordinary
    // drag below.
    if (bits == QMXControlMath::ctrlKey)
    {
        const float along = vertical ? delta.y : delta.x;
        if (std::abs (along) <= 1.0f)
            return;
        const auto fine = kyr::sliders::fineStepAt (index, anchorValue.get(), dragSpan);
        // One step takes three times fine.pixels, and never less than 3 pixels. With fine.pixels
        // at 2, a step is 6 pixels: a drag of 8 rounds to one step, a drag of 9 to two.
        int steps = static_cast<int> (std::round (along / (std::max (fine.pixels, 1.0f) * 3.0f)));
        // Screen y grows downwards, so the sign is flipped to make an upward drag raise the value.
        if (vertical)
            steps = -steps;
        kyr::sliders::applyFineSteps (*this, fine.plain, steps, e);
        return;
    }

    // Shift swaps the two granularities: with the setting at 1 a plain drag passes 2 and Shift
    // passes 1, and with any other setting it is the reverse.
    const bool coarseSetting = granularity == 1;
    if (bits == QMXControlMath::shiftKey)
        valueFromDrag (anchorValue.get(), delta, coarseSetting ? 1 : 2);
    else
        valueFromDrag (anchorValue.get(), delta, coarseSetting ? 2 : 1);
}

float QMXNumberControl::valueFromDrag (float x, Point<float> delta, int g)
{
    // the same span for both axes, whatever the box's size
    const float moved = record.horizontalDrag == 0 ? x - delta.y / dragSpan : x + delta.x / dragSpan;
    return setNormalisedValueFromUI (std::clamp (moved, 0.0f, 1.0f), g);
}

void QMXNumberControl::updateMouseCursor()
{
    if (midiLearnActive != 0)
    {
        if (auto* parent = getParentComponent())
            setMouseCursor (parent->getMouseCursor());
        else
            setMouseCursor (MouseCursor::NormalCursor);
        return;
    }
    setMouseCursor (record.horizontalDrag == 0 ? MouseCursor::UpDownResizeCursor : MouseCursor::LeftRightResizeCursor);
}

void QMXNumberControl::updatePainterData()
{
    numberPainter->animators[Painter::valueGlide].setDurationMs (150.0f);
    // The flag is cleared before the text is rebuilt, so a change flagged during the rebuild stays
    // pending for the next call.
    if (textDirty.exchange (0) != 0)
        updateValueText();
}

QMXNumberControl::ControlPainter::ControlPainter (QMXNumberControl* control, std::shared_ptr<const QMXControlRecord> r, float initialValue)
    : Painter (control, animatorCount, std::move (r), initialValue), displayed (initialValue)
{
}

void QMXNumberControl::ControlPainter::paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    const auto& rec = *record;
    const auto& glide = animators[valueGlide];
    // Eases towards the new value only while the glide runs; otherwise it snaps, so no remainder
    // of the easing is left behind.
    displayed = kyr::sliders::isGliding (glide) ? kyr::sliders::easeTowards (displayed, data.value, glide.decayPerFrame.load())
                                                : data.value;
    displayed = std::clamp (displayed, 0.0f, 1.0f);

    const std::uint32_t accent = kyr::sliders::accentArgb (rec, data.theme);
    const std::uint32_t fillColour = kyr::sliders::withAlphaByte (accent, 38);
    const auto area = toCanvas (valueArea);
    const QMXStyledText* text = (data.text != nullptr && data.text->a.isReady()) ? &data.text->a : nullptr;

    canvas->save();
    // The label bar is left unclipped because its text starts 16 pixels above the middle and would
    // lose its top in a box less than 32 pixels high.
    if (rec.controlStyle != styleLabelBar)
        canvas->clipRoundRect (area, rec.cornerRadius, QMXClipOp::intersect, true);

    const float x = valueArea.getX(), y = valueArea.getY(), w = valueArea.getWidth(), h = valueArea.getHeight();
    if (rec.controlStyle == styleLabelBar)
    {
        const auto bar = kyr::canvas::QMXRect::makeXYWH (x, y + h / 2.0f + 4.0f, w * displayed, 6.0f);
        canvas->drawRect (bar, QMXPaint (kyr::sliders::withAlphaByte (accent, 217)));
        if (text != nullptr)
            text->draw (*canvas, kyr::canvas::QMXRect::makeXYWH (x, y + h / 2.0f - 16.0f, w, 12.0f), 1.0f);
    }
    else if (rec.controlStyle == styleNumberOnly)
    {
        if (text != nullptr)
            text->draw (*canvas, kyr::canvas::QMXRect::makeXYWH (x + 2.0f, y, w - 4.0f, h), 1.0f);
    }
    else
    {
        // a level fill with a marker; the text is cut out of the fill so it stays readable
        const float r = 2.0f * std::sqrt (std::abs (1.0f - 2.0f * displayed)) + 2.0f;
        // This inner save confines the cut-out to the fill and marker. It must be restored before
        // the text is drawn, or the text would be clipped away by its own hole.
        canvas->save();
        if (text != nullptr)
        {
            const auto placed = text->transformFor (area, 1.0f).mapRect (text->bounds());
            const auto cut = vertical != 0 ? placed.outset (4.0f, 3.0f) : placed.outset (4.0f, 2.0f);
            canvas->clipRoundRect (cut, 2.0f, QMXClipOp::difference, true);
        }
        QMXPaint marker (kyr::sliders::withAlphaByte (accent, vertical != 0 ? 178 : 204));
        marker.setAntiAlias (true);
        if (vertical != 0)
        {
            // The level is measured from the top, hence the inversion: with y 10, h 40 and
            // displayed 0.25 it lies at 40, and the fill covers 40 to 50.
            const float level = (1.0f - displayed) * h + y;
            canvas->drawRect (kyr::canvas::QMXRect { x, level, x + w, y + h }, QMXPaint (fillColour));
            canvas->drawRect (kyr::canvas::QMXRect::makeXYWH (x, level - 0.5f, w, 1.0f), marker);
            canvas->drawCircle (valueArea.getCentreX(), level, r, marker);
        }
        else
        {
            const float level = displayed * w + x;
            canvas->drawRect (kyr::canvas::QMXRect { x, y, level, y + h }, QMXPaint (fillColour));
            canvas->drawRect (kyr::canvas::QMXRect::makeXYWH (level - 0.5f, y, 1.0f, h), marker);
            canvas->drawCircle (level, valueArea.getCentreY(), r, marker);
        }
        canvas->restore();
        if (text != nullptr)
            text->draw (*canvas, area, 1.0f);
    }
    canvas->restore();
}
} // namespace juce
