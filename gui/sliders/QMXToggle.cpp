/*
 * Turns clicks, drags and keys into plain values of a stepped parameter and shows the selection as
 * a highlight over the segment whose position equals that value. The input handlers write the
 * parameter through advance, setIndex or the base class's steps, while updatePainterData derives
 * the highlight from the current value, eases it and publishes a copy for the painter.
 * paintControl reads that copy on the render thread, together with the segment list filled in
 * construct.
 */
#include "gui/sliders/QMXToggle.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/controls/QMXControlColours.h"
#include "gui/drawing/QMDrawingData.h"
#include "gui/widgets/QMXDrawableCustomComponent.h"

#include <algorithm>
#include <cmath>

namespace juce
{
using kyr::canvas::QMXBlendMode;
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::sliders::toCanvas;

namespace
{
// The style and the kinds are compared with different record fields, controlStyle and controlKind,
// so the two sevens are unrelated.
constexpr int styleSwitch = 7;
constexpr int kindSegments = 7;
constexpr int kindFramedSegments = 8;

bool isArrow (int code) noexcept
{
    return code == KeyPress::leftKey || code == KeyPress::rightKey || code == KeyPress::upKey || code == KeyPress::downKey;
}
} // namespace

QMXToggle::QMXToggle (QMXAudioParameter& p, unsigned i, std::vector<Rectangle<float>> segments)
    : QMXControl (p, i, optionsFor (ControlClass::toggle, QMXControlRecords::at (i)))
{
    construct (std::move (segments));
}

QMXToggle::QMXToggle (QMXAudioParameter& p, const QMXControlRecord& r, std::vector<Rectangle<float>> segments,
                      std::span<const QMXControlRecord> allRecords)
    : QMXControl (p, r, optionsFor (ControlClass::toggle, r), allRecords)
{
    construct (std::move (segments));
}

QMXToggle::~QMXToggle() = default;

void QMXToggle::construct (std::vector<Rectangle<float>> segments)
{
    geometry.record = &record;
    geometry.drawLabels = (record.controlKind == kindSegments && record.controlStyle != styleSwitch) ? 1 : 0;
    // Mouse positions are relative to the control, so the segments are moved there too: with
    // bounds starting at (100, 40), a segment at (130, 45) is stored at (30, 5).
    for (auto& s : segments)
        geometry.segments.push_back (s.translated (-record.bounds.x, -record.bounds.y));

    if (geometry.drawLabels == 0)
        ringData->modify ([] (QMXFocusRing::Data& d) {
            d.dashLength = 3.0f;
            d.gapLength = 2.0f;
            d.outset = 2.0f;
        });

    togglePainter = kyr::sliders::installPainter<ControlPainter> (*this);
    // The painter reads the segments through this plain pointer without a lock, so they have to be
    // complete by now and stay as they are.
    togglePainter->geometry = &geometry;
    togglePainter->animators[Painter::valueGlide].setDurationMs (75.0f);
    if (geometry.drawLabels != 0)
        togglePainter->rebuildChoiceLabels (togglePainter->dataMover.getStaged());
    refresh();
}

// Where two segments overlap the earlier one wins. A point in a gap or outside gives -1, which
// callers must test before using the result as an index.
int QMXToggle::segmentIndexAt (Point<float> p) const
{
    for (std::size_t i = 0; i < geometry.segments.size(); ++i)
        if (geometry.segments[i].contains (p))
            return static_cast<int> (i);
    return -1;
}

// A segment's position doubles as its plain value: segment 2 asks for plain value 2, which is
// snapped and normalised before it is sent to the host.
void QMXToggle::setIndex (int i)
{
    parameter->setValueNotifyingHost (normaliseParameterValue (index, snapParameterValue (index, static_cast<float> (i))));
}

bool QMXToggle::selectSegmentAt (Point<float> p)
{
    const int i = segmentIndexAt (p);
    if (i < 0)
        return false;
    setIndex (i);
    return true;
}

// Wraps once the step has gone past the maximum. On a 0 to 1 parameter with a step of 1, 0 becomes
// 1, and 1 becomes 2, which is too large and falls back to 0; the two-value paths rely on this to
// flip the value.
void QMXToggle::advance()
{
    float plain = currentPlainValue() + parameterStep (index, currentPlainValue(), 1).value();
    if (plain > record.maximum)
        plain = record.minimum;
    parameter->setValueNotifyingHost (normaliseParameterValue (index, snapParameterValue (index, plain)));
}

void QMXToggle::mouseMove (const MouseEvent& e)
{
    const int i = segmentIndexAt (e.position);
    if (i >= 0 && static_cast<std::size_t> (i) < record.choiceTooltips.size())
        setTooltipText (String::fromUTF8 (record.choiceTooltips[static_cast<std::size_t> (i)].c_str()));
    QMXControl::mouseMove (e);
}

void QMXToggle::mouseDown (const MouseEvent& e)
{
    if (kyr::sliders::pressTakenByBase (*this, e))
        return;
    // the press's value is the anchor a drag across the segments continues from
    anchorValid = 1;

    // A press on the segment already selected changes nothing here, which leaves it to mouseUp to
    // flip a two-value control. Testing current >= 0 keeps a miss, reported as -1, from matching a
    // value of -1.
    const int current = static_cast<int> (std::lround (currentPlainValue()));
    if (segmentIndexAt (e.position) == current && current >= 0)
        return;
    if (record.controlStyle == styleSwitch)
        advance();
    else
        selectSegmentAt (e.position);
}

void QMXToggle::mouseDrag (const MouseEvent& e)
{
    if (updateDragAnchor (e, { 0.0f, 0.0f }))
        return;
    selectSegmentAt (e.position);
}

// The anchor is the value from before the press, so comparing it with the present value tells two
// clicks apart. With value 0, a press on segment 1 sets 1 while the anchor stays 0, and the
// release leaves it alone; the next click there finds both at 1 and can advance to 0.
void QMXToggle::mouseUp (const MouseEvent& e)
{
    // A click on the selected one of two values flips it, but only when the control already had the
    // focus: the click that gives the focus must not also change the value.
    if (pressed != 0 && record.numberOfValues == 2.0f && ! e.mouseWasDraggedSinceMouseDown() && anchorValue.isValid()
        && anchorValue.get() == value.load() && mouseDownTime - focusTime > 50.0 && segmentIndexAt (e.mouseDownPosition) >= 0)
        advance();
    QMXControl::mouseUp (e);
}

void QMXToggle::resized()
{
    updateAnimations (true);
}

bool QMXToggle::handleKeyDown (QMXKeyEvent& event)
{
    if (event.key.getKeyCode() == KeyPress::returnKey)
    {
        // Auto-repeat sends further key-downs while Return is held; they share the gesture opened
        // by the first, though each still advances the value.
        if (! returnGesture)
        {
            beginGesture (QMXAudioParameter::keyboardGesture);
            returnGesture = true;
        }
        advance();
        return true;
    }
    return QMXControl::handleKeyDown (event);
}

bool QMXToggle::handleKeyUp (QMXKeyEvent& event)
{
    const int code = event.key.getKeyCode();
    if (code == KeyPress::returnKey)
    {
        if (returnGesture)
        {
            returnGesture = false;
            endGesture (QMXAudioParameter::keyboardGesture);
        }
        return true;
    }
    if (isArrow (code))
    {
        if (openGestures (QMXAudioParameter::keyboardGesture) > 0)
            endGesture (QMXAudioParameter::keyboardGesture);
        return true;
    }
    return QMXControl::handleKeyUp (event);
}

void QMXToggle::handleArrowKey (const QMXKeyEvent& event)
{
    if (record.controlKind == kindFramedSegments)
    {
        QMXControl::handleArrowKey (event);
        return;
    }
    // Repeats and a gesture already in progress open nothing new, so a run of steps from a held
    // key ends with the one release in handleKeyUp.
    const auto openKeyboardGesture = [this, &event] {
        if (event.isRepeat == 0 && openGestures (QMXAudioParameter::keyboardGesture) == 0)
            beginGesture (QMXAudioParameter::keyboardGesture);
    };
    if (record.numberOfValues == 2.0f)
    {
        openKeyboardGesture();
        advance();
        return;
    }

    // the neighbour chosen is the one whose segment lies in the key's direction on screen
    const int n = static_cast<int> (geometry.segments.size());
    const int i = static_cast<int> (std::lround (currentPlainValue()));
    if (n == 0 || i < 0 || i >= n)
    {
        QMXControl::handleArrowKey (event);
        return;
    }
    const float plain = currentPlainValue();
    // At either end of the range the missing neighbour is replaced by i itself, whose distance of
    // 0 fails the direction test below.
    const int prev = plain <= record.minimum ? i : std::max (i - 1, 0);
    const int next = plain >= record.maximum ? i : std::min (i + 1, n - 1);
    const int code = event.key.getKeyCode();
    const bool vertical = code == KeyPress::upKey || code == KeyPress::downKey;
    // Screen y grows downwards, so up counts as negative, like left. In a column stored bottom to
    // top, with centres at y 100, 60 and 20 and value 1, the up key gives (20 - 60) x -1 = 40 for
    // the next segment and -40 for the previous one, so the value steps up.
    const float sign = (code == KeyPress::leftKey || code == KeyPress::upKey) ? -1.0f : 1.0f;
    const auto centreOf = [this, vertical] (int k) {
        const auto c = geometry.segments[static_cast<std::size_t> (k)].getCentre();
        return vertical ? c.y : c.x;
    };
    const auto inDirection = [&] (int k) { return (centreOf (k) - centreOf (i)) * sign > 1.0f; };
    const bool prevIn = inDirection (prev);
    const bool nextIn = inDirection (next);
    // Neither neighbour qualifies when the key runs across the row, such as up in a horizontal
    // one, and both can in an uneven layout; the base class decides then.
    if (prevIn == nextIn)
    {
        QMXControl::handleArrowKey (event);
        return;
    }
    openKeyboardGesture();
    const int bits = QMXControlMath::modifierBits (event.key.getModifiers());
    if (prevIn)
        stepDown (&bits);
    else
        stepUp (&bits);
}

// The distance shrinks by the same factor on each gliding call: from x 0 towards 40 with a
// coefficient of 0.75 it goes to 10, then 17.5, then about 23.1. Such steps only approach the
// target, so the exact position comes from the branch taken when no glide is running.
void QMXToggle::easeHighlight (Rectangle<float> target)
{
    const auto& glide = togglePainter->animators[Painter::valueGlide];
    if (! kyr::sliders::isGliding (glide))
    {
        highlight = target;
        return;
    }
    const float c = glide.decayPerFrame.load();
    using kyr::sliders::easeTowards;
    highlight = { easeTowards (highlight.getX(), target.getX(), c), easeTowards (highlight.getY(), target.getY(), c),
                  easeTowards (highlight.getWidth(), target.getWidth(), c), easeTowards (highlight.getHeight(), target.getHeight(), c) };
}

void QMXToggle::updatePainterData()
{
    // An empty list has to leave here, since the clamp below would get an upper bound of -1, under
    // its lower bound of 0.
    if (geometry.segments.empty())
        return;
    const int n = static_cast<int> (geometry.segments.size());
    const int i = std::clamp (static_cast<int> (std::lround (currentPlainValue())), 0, n - 1);
    auto target = geometry.segments[static_cast<std::size_t> (i)];
    // Insets the switch's knob by 2.25 on each side: a 20 by 20 segment at (10, 10) gives 15.5 by
    // 15.5 at (12.25, 12.25).
    if (record.controlStyle == styleSwitch)
        target = { target.getX() + 2.25f, target.getY() + 2.25f, std::max (target.getWidth() - 4.5f, 0.0f),
                   std::max (target.getHeight() - 4.5f, 0.0f) };

    // the highlight glides to a newly selected segment
    if (target != glideTarget)
    {
        glideTarget = target;
        // The glide must be started before easeHighlight runs, which would otherwise find none and
        // jump to the target.
        togglePainter->animators.start (Painter::valueGlide);
    }
    easeHighlight (target);
    togglePainter->publishHighlight (highlight);

    // The focus ring follows the eased highlight, not the target, so both travel together. For the
    // framed kind it is one unit larger on each side, as is the frame drawn in paintControl.
    auto ring = highlight;
    if (record.controlKind == kindFramedSegments)
        ring = { ring.getX() - 1.0f, ring.getY() - 1.0f, std::max (ring.getWidth() + 2.0f, 0.0f), std::max (ring.getHeight() + 2.0f, 0.0f) };
    setRingShape (ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight(), record.cornerRadius,
                  kyr::sliders::accentArgb (record, togglePainter->dataMover.getStaged().theme));
}

// --- painter ------------------------------------------------------------------------------------------

QMXToggle::ControlPainter::ControlPainter (QMXToggle* toggle, std::shared_ptr<const QMXControlRecord> r, float initialValue)
    : Painter (toggle, animatorCount, std::move (r), initialValue)
{
}

void QMXToggle::ControlPainter::publishHighlight (Rectangle<float> h)
{
    mHighlight.set (h);
}

Rectangle<float> QMXToggle::ControlPainter::readHighlight() const
{
    return mHighlight.get();
}

// Value 0 serves as the probe: if its drawing is empty, the list stays empty and paintControl
// draws no labels. Otherwise entry v belongs to plain value v, matching the segment order.
void QMXToggle::ControlPainter::rebuildChoiceLabels (const Data& data)
{
    valueLabels.clear();
    const auto& rec = *record;
    if (QMDrawingData::buildChoiceLabel (drawingDocument, rec.index, 0, data.language, data.theme).mItems.empty())
        return;
    const float alpha = static_cast<float> (QMXControlColours::accentTextColourForParameter (rec, data.theme, data.dimmed != 0) >> 24)
                        / 255.0f;
    for (int v = 0; v < static_cast<int> (rec.numberOfValues); ++v)
    {
        auto list = QMDrawingData::buildChoiceLabel (drawingDocument, rec.index, v, data.language, data.theme);
        list.mAlpha = alpha;
        valueLabels.push_back (std::move (list));
    }
}

void QMXToggle::ControlPainter::paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    // installPainter gives the painter to the control before construct sets geometry, so it can
    // still be null.
    if (geometry == nullptr)
        return;
    const auto& rec = *record;
    const auto h = readHighlight();
    // The exchange comes first so that the request is cleared even for controls without labels.
    // Reading and clearing in one step keeps a request that arrives afterwards for the next paint.
    if (needsRepaint.exchange (0) != 0 && geometry->drawLabels != 0)
        rebuildChoiceLabels (data);
    const std::uint32_t accent = kyr::sliders::accentArgb (rec, data.theme);
    const auto& segments = geometry->segments;

    if (rec.controlStyle == styleSwitch)
    {
        if (segments.size() < 2)
            return;
        const auto& s0 = segments[0];
        const auto& s1 = segments[1];
        // Centres a bar one unit wide in segment 1: for a 20 by 20 segment at (30, 10), x is 30 +
        // 4.25 + (11.5 - 1) / 2 = 39.5, and the bar runs from y 14.5 to 25.5.
        const auto bar = kyr::canvas::QMXRect::makeXYWH (s1.getX() + 4.25f + (std::max (s1.getWidth() - 8.5f, 0.0f) - 1.0f) / 2.0f,
                                                        s1.getY() + 4.5f, 1.0f, std::max (s1.getHeight() - 8.5f, 0.0f) - 0.5f);
        const float r = std::max (s0.getWidth() - 8.5f, 0.0f) / 2.0f;
        const float ox = s0.getX() + 4.25f + r;
        const float oy = s0.getY() + 4.25f + std::max (s0.getHeight() - 8.5f, 0.0f) / 2.0f;
        QMXPaint ring (accent);
        ring.setStyle (QMXPaintStyle::stroke);
        ring.setStrokeWidth (0.75f);
        ring.setAntiAlias (true);

        const bool on = denormaliseAndSnapParameterValue (static_cast<unsigned> (rec.index), data.value) == 1.0f;
        if (! on)
        {
            // Off keeps the accent's hue with a fifth of its saturation, and takes a fixed
            // brightness in place of the accent's own.
            const auto a = Colour (accent);
            const auto dim = Colour::fromHSV (a.getHue(), std::min (a.getSaturation() * 0.2f, 1.0f), data.theme == 1 ? 0.25f : 0.8f, 1.0f);
            QMXPaint fill (dim.getARGB());
            fill.setAntiAlias (true);
            canvas->drawCircle (h.getCentreX(), h.getCentreY(), h.getWidth() / 2.0f, fill);
            canvas->drawRect (bar, fill);
            // the "O" is punched out of whatever lies beneath
            ring.setBlendMode (QMXBlendMode::clear);
            // Has to follow the highlight circle, which at rest lies on segment 0 and would
            // otherwise cover the cut-out.
            canvas->drawCircle (ox, oy, r, ring);
        }
        else
        {
            QMXPaint knob (accent);
            knob.setAntiAlias (true);
            canvas->drawCircle (h.getCentreX(), h.getCentreY(), h.getWidth() / 2.0f, knob);
            ring.setColour (kyr::sliders::withAlphaByte (accent, 128));
            canvas->drawCircle (ox, oy, r, ring);
            // Drawn last because the knob rests under the bar when on; alpha 0xd9 is 217 / 255,
            // about 85 percent white.
            canvas->drawRect (bar, QMXPaint (0xd9ffffffu));
        }
        return;
    }

    for (std::size_t i = 0; i < valueLabels.size() && i < segments.size(); ++i)
    {
        const auto cell = segments[i].toNearestInt().toFloat();
        const auto b = QMXDrawableCustomComponent::getBounds (valueLabels[i]);
        canvas->save();
        // Puts the middle of the drawing's bounds on the middle of the cell: bounds from 2 to 12
        // have their middle at 7, so a cell centred at 50 needs a shift of 43.
        canvas->translate (cell.getCentreX() - (b.left + b.right) / 2.0f, cell.getCentreY() - (b.top + b.bottom) / 2.0f);
        valueLabels[i].draw (*canvas);
        canvas->restore();
    }
    auto frame = h;
    if (rec.controlKind == kindFramedSegments)
        frame = frame.expanded (1.0f);
    QMXPaint stroke (kyr::sliders::withAlphaByte (accent, 191));
    stroke.setStyle (QMXPaintStyle::stroke);
    stroke.setStrokeWidth (2.0f);
    stroke.setAntiAlias (true);
    canvas->drawRoundRect (toCanvas (frame), rec.cornerRadius, stroke);
}
} // namespace juce
