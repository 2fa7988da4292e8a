/*
 * Turns a normalised parameter value into the position of a thumb on a track, and mouse movement
 * back into a value. updatePainterData derives a target rectangle from the value, eases the thumb
 * towards it, publishes the result to the painter, emits thumbMoved and moves the focus ring. The
 * thumb is kept in a space of its own whose cross axis is centred on 0; thumbTransform places it
 * in the control, and hit testing, dragging, ring and painting all go through that function, so
 * they agree on where the thumb is. Drags are measured from an anchor point and anchor value set
 * on the press. The painter works from its own copy of the thumb and from atomics.
 */
#include "gui/sliders/QMXSlider.h"

#include "gui/controls/QMXControlColours.h"
#include "definition/QMXParameterHelpers.h"
#include "platform/canvas/QMXMaskFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace juce
{
using kyr::canvas::QMXBlendMode;
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::sliders::toCanvas;
using kyr::sliders::toRect;

namespace
{
// Values of record.controlStyle with a treatment of their own; any other style falls through to
// the default branches.
constexpr int styleFlat = 1;
constexpr int styleSmall = 10;
constexpr int styleLabelBar = 11;
// the palette colour of a flat thumb's body
constexpr int thumbBodyColour = 0x300000b;

// Picks the axis for the whole slider: thumb travel, easing, click zones and drag distance all
// follow it.
bool isVertical (const QMXControlRecord& record) noexcept
{
    return record.horizontalDrag == 0;
}

float trackCentreX (const QMXSlider::Geometry& g) noexcept
{
    return g.track.getCentreX();
}

float trackCentreY (const QMXSlider::Geometry& g) noexcept
{
    return g.track.getCentreY();
}
} // namespace

QMXSlider::QMXSlider (QMXAudioParameter& p, unsigned i, int layout, int thumbSize)
    : QMXControl (p, i, optionsFor (ControlClass::slider, QMXControlRecords::at (i)))
{
    construct (layout, thumbSize);
}

QMXSlider::QMXSlider (QMXAudioParameter& p, const QMXControlRecord& r, int layout, int thumbSize,
                      std::span<const QMXControlRecord> allRecords)
    : QMXControl (p, r, optionsFor (ControlClass::slider, r), allRecords)
{
    construct (layout, thumbSize);
}

QMXSlider::~QMXSlider() = default;

void QMXSlider::construct (int layout, int thumbSize)
{
    geometry.record = &record;
    geometry.layout = layout;
    geometry.thumbWidth = static_cast<float> (thumbSize);
    // A small-style thumb is square and any other is 20 high: a thumbSize of 12 gives 12 x 12 or
    // 12 x 20.
    geometry.thumbHeight = record.controlStyle == styleSmall ? static_cast<float> (thumbSize) : 20.0f;
    geometry.track = toRect (record.valueArea);
    // In a range the gap is centred on the track's centre line, 5.5 to each side; the range
    // control draws its band in it.
    geometry.labelGap = layout != 0 ? 11.0f : 0.0f;
    thumb = { 0.0f, 0.0f, geometry.thumbWidth, geometry.thumbHeight };

    if (const float stroke = getRingStroke(); stroke > 0.0f)
        ringData->modify ([stroke] (QMXFocusRing::Data& d) { d.strokeWidth = stroke; });

    // The painter must be installed before its fields are set and before refresh is called; its
    // geometry pointer refers to this slider's member, so later changes there are seen without
    // another call.
    sliderPainter = kyr::sliders::installPainter<ControlPainter> (*this);
    sliderPainter->geometry = &geometry;
    sliderPainter->scaffold = getScaffold();
    sliderPainter->publishThumb (thumb);
    refresh();
}

float QMXSlider::getRingStroke() const noexcept
{
    // The layout is tested first, so a range half gets 2.5 whatever its style.
    if (geometry.layout != 0)
        return 2.5f;
    if (record.controlStyle == styleLabelBar)
        return 1.0f;
    if (record.controlStyle == styleSmall)
        return 2.0f;
    return 0.0f;
}

// --- geometry ---------------------------------------------------------------------------------------

AffineTransform QMXSlider::thumbTransform (Rectangle<float> t, float componentHeight, const Geometry& g, bool withOffset)
{
    const auto& rec = *g.record;
    if (g.layout == 0)
    {
        // A vertical thumb has its left edge at -width / 2, so moving it by half the width brings
        // that edge to 0. Its y already lies in control coordinates.
        if (rec.controlStyle == styleLabelBar)
            return AffineTransform::translation (g.thumbWidth / 2.0f, 0.0f);
        if (! isVertical (rec))
        {
            // The thumb's centre is at y = 0, which makes (centre x, 0) the pivot: the thumb turns
            // in place by 44 degrees and is only then moved down to the track. In the reverse
            // order the pivot would no longer be its centre.
            const float degrees = rec.controlStyle == styleSmall ? 0.0f : 44.0f;
            return AffineTransform::rotation (-degrees * std::numbers::pi_v<float> / 180.0f, t.getCentreX(), 0.0f)
                .translated (0.0f, trackCentreY (g));
        }
        return AffineTransform::translation (trackCentreX (g), 0.0f);
    }
    if (g.layout == 1 || g.layout == 2)
    {
        // The offset pulls the thumb inwards near the ends: d is 1 at the track's left end, 0 in
        // the middle and -1 at the right end. A thumb 40 wide shifts by 40 * 0.5 * 0.33 = 6.6 to
        // the right, by nothing, or by 6.6 to the left.
        const float d = withOffset ? (trackCentreX (g) - t.getCentreX()) / (g.track.getWidth() / 2.0f) : 0.0f;
        const float tx = d * t.getWidth() * 0.5f * 0.33f;
        const float gap = t.getHeight() / (rec.controlStyle == styleSmall ? 12.0f : 4.0f);
        // Layout 2 measures down from its top edge, layout 1 up from its bottom edge, as the two
        // halves meet at the track's centre line. For a thumb 20 high that is not small-style the
        // distance to its centre is 5.5 + 5 + 5 = 15.5, which leaves its near edge right at the
        // gap.
        const float ty = g.layout == 2 ? g.labelGap / 2.0f + 5.0f + gap : componentHeight - g.labelGap / 2.0f - 5.0f - gap;
        return AffineTransform::translation (tx, ty);
    }
    return {};
}

Point<float> QMXSlider::getThumbCentre() const
{
    // Without the offset the x stays on the spot the thumb holds along the track, so a band
    // between two such centres is not affected by the inward shift. Adding the position turns the
    // slider's coordinates into the parent's.
    const auto placed = thumbTransform (thumb, static_cast<float> (getHeight()), geometry, false);
    return thumb.getCentre().transformedBy (placed) + getPosition().toFloat();
}

bool QMXSlider::pointInThumb (Point<float> p) const
{
    // The thumb may be rotated and has round corners, so a path is tested instead of a rectangle.
    // It includes the range offset, as the drawn thumb does.
    Path shape;
    shape.addRoundedRectangle (thumb, record.cornerRadius);
    shape.applyTransform (thumbTransform (thumb, static_cast<float> (getHeight()), geometry, true));
    return shape.contains (p);
}

bool QMXSlider::hitTestValueArea (Point<float> p)
{
    return pointInThumb (p);
}

bool QMXSlider::hitTest (int x, int y)
{
    if (geometry.layout == 0)
        return QMXControl::hitTest (x, y);
    if (! QMXControl::hitTest (x, y))
        return false;
    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);
    const float w = static_cast<float> (getWidth());
    // Each half of a range refuses points in the gap, so a click on the band falls through to the
    // control behind the sliders.
    if (geometry.layout == 1)
        return px >= 0.0f && px < w && py >= 0.0f && py < trackCentreY (geometry) - geometry.labelGap / 2.0f;
    // The track is in the parent's coordinates while y counts from this slider's top, hence the
    // subtraction of getY(). With the centre line and the slider's top both at 30, y is accepted
    // from 5.5 on.
    return px < w && py < static_cast<float> (getHeight())
           && py >= trackCentreY (geometry) + geometry.labelGap / 2.0f - static_cast<float> (getY());
}

Rectangle<float> QMXSlider::targetThumb (float width, float height) const
{
    const float v = value.load();
    const auto& track = geometry.track;
    // Value 1 is at the top: with v = 0.25 and a track from y 10 to 210 the thumb's centre is at
    // 0.75 * 200 + 10 = 160. The x is centred on 0 because thumbTransform adds the cross-axis
    // position.
    if (isVertical (record))
        return { -width / 2.0f, (1.0f - v) * track.getHeight() + track.getY() - height / 2.0f, width, height };

    // An inverted record mirrors the travel: on a track from x 10 to 210, v = 0.25 puts the centre
    // at 60, or at 160 when inverted.
    const float shown = record.inverted != 0 ? 1.0f - v : v;
    float x = shown * track.getWidth() + track.getX() - width / 2.0f;
    if (record.controlStyle == styleSmall)
    {
        // keeps a grown thumb and its ring inside the control at both ends
        const float room = std::min (track.getX(), record.bounds.width - track.getRight());
        float ring = 0.0f;
        ringData->modify ([&ring] (QMXFocusRing::Data& d) { ring = d.strokeWidth; });
        if (width / 2.0f + ring > room)
            x += (width / 2.0f + ring - room) * (1.0f - 2.0f * v);
    }
    return { x, -height / 2.0f, width, height };
}

void QMXSlider::easeThumb (Rectangle<float> target, Rectangle<float>& t)
{
    const auto& glide = sliderPainter->animators[Painter::valueGlide];
    // Easing alone would only come near the target; once the animator has stopped, the thumb is
    // put exactly on it.
    if (! kyr::sliders::isGliding (glide))
    {
        t = target;
        return;
    }
    const float c = glide.decayPerFrame.load();
    // Size and position along the track ease with the same coefficient, and withCentre lets the
    // thumb grow evenly about its moving centre. The cross-axis centre is taken straight from the
    // target.
    const float w = kyr::sliders::easeTowards (t.getWidth(), target.getWidth(), c);
    const float h = kyr::sliders::easeTowards (t.getHeight(), target.getHeight(), c);
    if (isVertical (record))
    {
        const float cy = kyr::sliders::easeTowards (t.getCentreY(), target.getCentreY(), c);
        t = Rectangle<float> (w, h).withCentre ({ target.getCentreX(), cy });
    }
    else
    {
        const float cx = kyr::sliders::easeTowards (t.getCentreX(), target.getCentreX(), c);
        t = Rectangle<float> (w, h).withCentre ({ cx, target.getCentreY() });
    }
}

void QMXSlider::updatePainterData()
{
    // Must come before the size is worked out, since a grown thumb is sized from textBounds. Typed
    // text is laid out again on every call, a plain value text only after it was marked dirty.
    if (textDirty.exchange (0) != 0 || typedText.text.isNotEmpty())
    {
        textBounds = updateValueText();
        if (record.controlStyle == styleSmall)
            setTooltipText (String::fromUTF8 (record.name.c_str()) + ": " + parameter->getTextWithUnit (currentPlainValue()));
    }

    float width = geometry.thumbWidth;
    float height = geometry.thumbHeight;
    if (record.controlStyle == styleSmall && (textShown != 0 || hasTypedText != 0))
    {
        // Text of 30 x 12 with a corner radius of 6 gives a thumb of 30 + 8 = 38 by 19; the
        // minimum height of 19 wins over 12 + 6.
        width = textBounds.getWidth() + std::max (record.cornerRadius + 2.0f, 6.0f);
        height = std::max (textBounds.getHeight() + 6.0f, 19.0f);
    }

    // The thumb follows every change of value or size (an automated value moves it too), gliding
    // while the glide animator runs.
    auto& glide = sliderPainter->animators[Painter::valueGlide];
    // The shorter glide during a drag keeps the thumb closer to the pointer.
    glide.setDurationMs (dragStarted != 0 ? 50.0f : 100.0f);
    const auto target = targetThumb (width, height);
    // Only a changed target starts the animator, so calls with an unchanged one let a running
    // glide come to its end.
    if (target != glideTarget)
    {
        glideTarget = target;
        sliderPainter->animators.start (Painter::valueGlide);
    }
    easeThumb (target, thumb);
    sliderPainter->componentHeight.store (static_cast<float> (getHeight()));
    sliderPainter->publishThumb (thumb);
    // Emitted after the thumb has been eased and published, so a listener that reads it gets the
    // new position. This happens on each call, even when nothing moved.
    thumbMoved.emit();

    const auto placed = thumbTransform (thumb, static_cast<float> (getHeight()), geometry, true);
    const auto& staged = sliderPainter->dataMover.getStaged();
    std::uint32_t colour = kyr::sliders::accentArgb (record, staged.theme);
    int kind = QMXFocusRing::Data::shapeRoundedRect;
    if (record.controlStyle == styleLabelBar)
    {
        kind = QMXFocusRing::Data::shapeTwoLines;
        colour = QMXControlColours::accentTextColourForParameter (record, staged.theme, staged.dimmed != 0);
    }
    // The ring gets the untransformed thumb plus the same transform the painter uses, so it
    // follows a rotated or shifted thumb. setRingShape carries neither kind nor transform; both
    // are filled in right after it.
    setRingShape (thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), record.cornerRadius, colour);
    ringData->modify ([&placed, kind] (QMXFocusRing::Data& d) {
        d.shape = kind;
        d.transform = { placed.mat00, placed.mat01, placed.mat02, placed.mat10, placed.mat11, placed.mat12 };
    });
}

// --- text shown on the thumb --------------------------------------------------------------------------

void QMXSlider::showText()
{
    // textShown serves the size calculation here, while the painter's atomic showText is what
    // drawing reads; both have to change together.
    textShown = 1;
    sliderPainter->showText.store (1);
    sliderPainter->animators.start (Painter::valueGlide);
    needsRepaint.store (1);
}

void QMXSlider::hideText()
{
    textShown = 0;
    // Text that is still being typed stays visible: the painter's flag falls back to hasTypedText
    // instead of 0.
    sliderPainter->showText.store (hasTypedText);
    sliderPainter->animators.start (Painter::valueGlide);
    needsRepaint.store (1);
}

void QMXSlider::valueTextChanged (String text)
{
    if (record.controlStyle != styleSmall)
        return;
    // No glide is started here: the changed flag alters the thumb size in updatePainterData, and
    // the new target starts the animator there.
    hasTypedText = text.isNotEmpty() ? 1 : 0;
    sliderPainter->showText.store ((textShown != 0 || hasTypedText != 0) ? 1 : 0);
    needsRepaint.store (1);
}

void QMXSlider::handleArrowKey (const QMXKeyEvent& event)
{
    if (record.controlStyle == styleSmall && textShown == 0)
        showText();
    QMXControl::handleArrowKey (event);
}

void QMXSlider::focusLost (FocusChangeType cause)
{
    // Counterpart of handleArrowKey: text brought up by the arrow keys goes away with the focus.
    if (record.controlStyle == styleSmall && textShown != 0)
        hideText();
    QMXControl::focusLost (cause);
}

// --- mouse --------------------------------------------------------------------------------------------

void QMXSlider::mouseDown (const MouseEvent& e)
{
    if (kyr::sliders::pressTakenByBase (*this, e))
        return;

    const int bits = QMXControlMath::modifierBits (e.mods);
    if (record.controlStyle == styleSmall && (bits & (QMXControlMath::shiftKey | QMXControlMath::ctrlKey)) != 0 && textShown == 0)
        showText();

    const bool hit = pointInThumb (e.position);
    anchorValid = 1;
    // Also taken for a range half when the press began on another component: the value stays as it
    // is and the thumb does not jump.
    if (hit || (e.originalComponent != this && geometry.layout != 0))
    {
        // a relative drag from wherever the thumb was grabbed
        anchorX = e.x;
        anchorY = e.y;
        return;
    }

    const bool vertical = isVertical (record);
    const float along = vertical ? e.position.y : e.position.x;
    // Ctrl alone bypasses the zones and goes on to the jump below; any other combination, Ctrl
    // with Shift included, still uses them.
    if (bits != QMXControlMath::ctrlKey)
    {
        for (const auto& zone : record.clickZones)
        {
            // Both limits are exclusive and the first match wins: a zone from 10 to 20 takes 10.5
            // but not 10.
            if (zone.from < along && along < zone.to)
            {
                const float normalised = normaliseParameterValue (index, snapParameterValue (index, zone.value));
                parameter->setValueNotifyingHost (normalised);
                // The anchor takes the zone's value and the press point, so a drag that follows
                // continues from that value.
                anchorValue = normalised;
                anchorX = e.x;
                anchorY = e.y;
                return;
            }
        }
    }

    // the thumb jumps under the pointer and the drag continues from there
    const auto centre = thumb.getCentre().transformedBy (thumbTransform (thumb, static_cast<float> (getHeight()), geometry, true));
    // If the press is level with the thumb's centre along the track, nothing needs to move and the
    // anchor stays on that centre. Otherwise the distance is applied like a drag and the anchor
    // moves to the pointer with the value that resulted.
    anchorX = roundToInt (centre.x);
    anchorY = roundToInt (centre.y);
    const float centreAlong = vertical ? centre.y : centre.x;
    if (along != centreAlong)
    {
        anchorValue = valueFromDrag (anchorValue.get(), e.position - centre, granularityFor (bits));
        anchorX = e.x;
        anchorY = e.y;
    }
}

void QMXSlider::mouseDrag (const MouseEvent& e)
{
    const auto centre = thumb.getCentre().transformedBy (thumbTransform (thumb, static_cast<float> (getHeight()), geometry, true));
    // The base may handle the event while it renews the anchor; the deltas below are valid only
    // after this call.
    if (updateDragAnchor (e, centre))
        return;

    const Point<float> delta (static_cast<float> (e.x - anchorX), static_cast<float> (e.y - anchorY));
    const int bits = QMXControlMath::modifierBits (e.mods);
    const int g = granularityFor (bits);

    if (record.controlStyle == styleSmall && textShown == 0 && hasTypedText == 0
        && (bits & (QMXControlMath::shiftKey | QMXControlMath::ctrlKey)) != 0)
        showText();

    if (g != 0)
    {
        // The result is not stored: each event is measured again from the unchanged anchor, so
        // distances do not add up from one event to the next.
        valueFromDrag (anchorValue.get(), delta, g);
        return;
    }

    // fine: whole steps, one per pixel at most
    const bool vertical = isVertical (record);
    const float along = vertical ? delta.y : delta.x;
    if (along == 0.0f)
        return;
    const float span = vertical ? geometry.track.getHeight() : geometry.track.getWidth();
    const auto fine = kyr::sliders::fineStepAt (index, anchorValue.get(), span);
    // A step takes twice the pixels fineStepAt reports, but at least one pixel. With 4 pixels, a
    // drag of 20 gives 20 / 8 = 2.5, rounded to 3 steps; with 0.2 pixels the divisor is 1 and 3
    // pixels give 3 steps.
    int steps = static_cast<int> (std::round (along / std::max (2.0f * fine.pixels, 1.0f)));
    // y grows downwards, so an upward drag has a negative delta but must raise the value.
    if (vertical)
        steps = -steps;
    kyr::sliders::applyFineSteps (*this, fine.plain, steps, e);
}

void QMXSlider::mouseUp (const MouseEvent& e)
{
    // With keyboard focus the text stays after the release and focusLost hides it later.
    if (keyEntryMode == 1 && ! hasKeyboardFocus (false) && record.controlStyle == styleSmall && textShown != 0)
        hideText();
    QMXControl::mouseUp (e);
}

// --- painter ------------------------------------------------------------------------------------------

QMXSlider::ControlPainter::ControlPainter (QMXSlider* slider, std::shared_ptr<const QMXControlRecord> r, float initialValue)
    : Painter (slider, animatorCount, std::move (r), initialValue)
{
}

void QMXSlider::ControlPainter::publishThumb (Rectangle<float> t)
{
    mThumb.set (t);
}

Rectangle<float> QMXSlider::ControlPainter::readThumb() const
{
    return mThumb.get();
}

void QMXSlider::ControlPainter::paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    // construct sets the geometry only after the painter has been installed, so a paint in between
    // finds none.
    if (geometry == nullptr)
        return;
    const auto& rec = *record;
    // One copy serves the whole paint, so a thumb published meanwhile cannot mix two positions in
    // one frame.
    const auto t = readThumb();
    const std::uint32_t accent = kyr::sliders::accentArgb (rec, data.theme);
    const auto body = toCanvas (t);
    const float radius = rec.cornerRadius;

    canvas->save();
    // From here to the final restore all drawing is in the thumb's own space, placed by the same
    // transform that pointInThumb uses.
    canvas->concat (kyr::sliders::toMatrix (thumbTransform (t, componentHeight.load(), *geometry, true)));

    if (rec.controlStyle != styleLabelBar)
    {
        std::uint32_t shadowColour = 0x26000000u;
        float blurWidth = 12.0f;
        if (rec.controlStyle == styleSmall)
        {
            // Theme 1 gets a much denser shadow, about 70 percent black against 28 percent.
            shadowColour = data.theme == 1 ? 0xb2000000u : 0x47000000u;
            blurWidth = 4.0f;
        }
        else if (rec.controlStyle == styleFlat)
        {
            shadowColour = kyr::sliders::withAlphaByte (accent, 26);
            blurWidth = 0.0f;
        }
        QMXPaint shadow (shadowColour);
        shadow.setAntiAlias (true);
        if (blurWidth > 0.0f)
            shadow.setMaskFilter (kyr::canvas::QMXMaskFilter::makeBlur (kyr::canvas::QMXBlurStyle::normal,
                                                                       kyr::canvas::QMXMaskFilter::radiusToSigma (blurWidth / 2.0f)));
        canvas->drawRoundRect (body, radius, shadow);

        if (rec.controlStyle == styleFlat)
        {
            // the flat body is see-through: what lies beneath, its own shadow included, is cleared first
            QMXPaint clear (0u);
            clear.setBlendMode (QMXBlendMode::clear);
            canvas->drawRoundRect (body, radius, clear);
            QMXPaint edge (kyr::sliders::withAlphaByte (accent, 191));
            edge.setStyle (QMXPaintStyle::stroke);
            edge.setStrokeWidth (1.0f);
            edge.setAntiAlias (true);
            canvas->drawRoundRect (body, radius, edge);
            // Opaque black stands in when the scaffold is already gone and no palette can be
            // asked.
            std::uint32_t bodyColour = 0xff000000u;
            if (auto s = scaffold.lock())
                bodyColour = s->getColour (thumbBodyColour);
            QMXPaint fill (kyr::sliders::withAlphaByte (bodyColour, 191));
            fill.setAntiAlias (true);
            canvas->drawRoundRect (body, radius, fill);
        }
        else
        {
            QMXPaint fill (accent);
            fill.setAntiAlias (true);
            canvas->drawRoundRect (body, radius, fill);
        }
    }

    // Until the text line is ready the thumb is drawn without it; a label bar then shows nothing,
    // as its bar needs the text width.
    if (data.text != nullptr && data.text->a.isReady())
    {
        const auto& line = data.text->a;
        const float textWidth = line.bounds().width();
        if (rec.controlStyle == styleLabelBar)
        {
            const auto area = kyr::canvas::QMXRect::makeXYWH (t.getX(), t.getY(), std::max (geometry->track.getRight(), 0.0f),
                                                             t.getHeight());
            line.draw (*canvas, area, 1.0f);
            QMXPaint bar (QMXControlColours::accentTextColourForParameter (rec, data.theme, data.dimmed != 0));
            bar.setStyle (QMXPaintStyle::stroke);
            bar.setStrokeWidth (3.0f);
            // The bar stops 4 short of the text width measured from the area's right end: with
            // that end at 80 and a text 30 wide it ends at 46.
            const float y = t.getCentreY() - 0.5f;
            canvas->drawLine (t.getX() + 8.25f, y, area.right - textWidth - 4.0f, y, bar);
        }
        else if (rec.controlStyle == styleSmall)
        {
            // While the thumb is still growing the text waits until it fits: a text 30 wide
            // appears once the thumb has reached 30 on its way to the full size.
            if (showText.load() != 0 && textWidth <= t.getWidth())
                line.draw (*canvas, body, 1.0f);
        }
        else if (textWidth > t.getWidth())
        {
            // a text wider than the thumb keeps its centre on the thumb's (half the overflow on each
            // side) and is cut at the thumb's outline
            canvas->save();
            canvas->clipRoundRect (body, radius, kyr::canvas::QMXClipOp::intersect, true);
            line.draw (*canvas, body, 1.0f);
            canvas->restore();
        }
        else
        {
            line.draw (*canvas, body, 1.0f);
        }
    }
    canvas->restore();
}
} // namespace juce
