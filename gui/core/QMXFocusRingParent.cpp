/*
 * Overlays the focused control with a dashed ring whose dashes move a little on every paint. A
 * focus change stores the control's shared ring description and moves this component over the
 * control with a margin around it. The animation tick then requests repaints as long as a ring is
 * present, and the painter draws from its own copy of the description. Dash lengths are stretched
 * so that a whole number of them fits the outline.
 */
#include "gui/core/QMXFocusRingParent.h"

#include "platform/canvas/QMXPaint.h"
#include "platform/canvas/QMXPathEffect.h"
#include "platform/canvas/QMXPathMeasure.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace
{
// one ninetieth of a dash period per paint
constexpr float phaseStep = 0.011111112f;
constexpr float ringAlpha = 0.65f;

// Clamps before scaling, so out-of-range colours cannot wrap; full alpha times ringAlpha gives
// 165.75, rounded to 166.
std::uint8_t toByte (float unit) { return static_cast<std::uint8_t> (std::lround (std::clamp (unit, 0.0f, 1.0f) * 255.0f)); }
} // namespace

QMXFocusRingParent::QMXFocusRingParent() : painter (std::make_shared<Painter> (scaffold.get()))
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setPainter (painter);
}

void QMXFocusRingParent::updateFocusRing (Component* focused)
{
    std::shared_ptr<QMXFocusRing::Data> data;
    // The cast also yields null for a null component, so focused is not dereferenced below unless
    // it is a ring owner.
    if (auto* ring = dynamic_cast<QMXFocusRing*> (focused))
        data = ring->ringData;
    focusedRing.store (data);
    if (data == mPreviousRing)
        return;
    mPreviousRing = data;
    // Set even when the ring goes away, so that updateAnimations asks for one more repaint, which
    // lets the old ring disappear.
    ringChanged = 1;
    if (data == nullptr)
        return;

    // getLocalArea answers in this component's coordinates; adding the position converts to the
    // parent's, which setBounds expects.
    auto area = getLocalArea (focused, focused->getLocalBounds()) + getPosition();
    const auto grow = [] (int size) {
        // Adding the margins to a size near the int maximum would overflow, so such a size
        // collapses to 0.
        return size > std::numeric_limits<int>::max() - 2 * margin ? 0 : size + 2 * margin;
    };
    setBounds (area.getX() - margin, area.getY() - margin, grow (area.getWidth()), grow (area.getHeight()));
}

bool QMXFocusRingParent::updateAnimations (bool force)
{
    if (focusedRing.load() == nullptr && ringChanged == 0 && ! force)
        return false;
    markNeedsRepaint();
    ringChanged = 0;
    return true;
}

void QMXFocusRingParent::setRing (const QMXFocusRing::Data& ring)
{
    if (ring.sameAs (lastRing))
        return;
    painter->ring = ring;
    lastRing = ring;
    markNeedsRepaint();
}

void QMXFocusRingParent::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    if (ring.hasShape == 0 || canvas == nullptr)
        return;
    canvas->save();
    // updateFocusRing placed the bounds one margin up and left of the control, so this shift
    // brings the origin back to the control's corner.
    canvas->translate (static_cast<float> (margin), static_cast<float> (margin));
    drawRing (*canvas, ring, dashPhase, 0.0f, 0.0f);
    canvas->restore();
}

// Returns the factor that makes whole dash periods fill the length, so no cut dash shows where a
// closed outline meets itself. Length 100 with dash 4 and gap 3 gives 14.29 periods, rounded to
// 14, and a factor of 100 / 98. There is no result below half a period.
std::optional<float> QMXFocusRingParent::dashScale (float length, float dash, float gap)
{
    const float period = dash + gap;
    if (! (period > 0.0f) || ! std::isfinite (length))
        return std::nullopt;
    const float periods = std::round (length / period);
    if (periods < 1.0f)
        return std::nullopt;
    return length / (periods * period);
}

kyr::canvas::QMXPath QMXFocusRingParent::ringPath (const QMXFocusRing::Data& r, float ox, float oy)
{
    const float left = ox + r.x, top = oy + r.y;
    const float right = left + r.width, bottom = top + r.height;
    kyr::canvas::QMXPath path;
    if (r.shape == QMXFocusRing::Data::shapeTwoLines)
    {
        path.moveTo (left, top - r.outset).lineTo (right + r.outset, top - r.outset);
        // With y 10, height 20 and outset 3, setRingShape stores 9, so the lines lie at 6 and 34,
        // each 4 away from the control.
        const float lowerY = top + r.height + r.outset + 2.0f;
        path.moveTo (right + r.outset, lowerY).lineTo (left, lowerY);
        return path;
    }
    // growing a rounded rectangle grows its rounded corners with it; square corners stay square
    const float radius = r.cornerRadius > 0.0f ? r.cornerRadius + r.outset : 0.0f;
    path.addRoundRect (kyr::canvas::QMXRect { left, top, right, bottom }.outset (r.outset, r.outset), radius, radius);
    return path;
}

void QMXFocusRingParent::drawRing (kyr::canvas::QMXCanvas& canvas, const QMXFocusRing::Data& r, float& dashPhase, float ox, float oy)
{
    // Advances the caller's phase by paint count, not by time; fmod keeps it within one period so
    // it does not grow and lose precision.
    dashPhase = std::fmod (dashPhase - phaseStep, 1.0f);

    kyr::canvas::QMXPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (kyr::canvas::QMXPaintStyle::stroke);
    paint.setStrokeWidth (r.strokeWidth);
    paint.setColour ((std::uint32_t { toByte (r.colour[3] * ringAlpha) } << 24) | (std::uint32_t { toByte (r.colour[0]) } << 16)
                     | (std::uint32_t { toByte (r.colour[1]) } << 8) | toByte (r.colour[2]));

    const auto path = ringPath (r, ox, oy);
    // the first contour's length, as the measure reports it
    const kyr::canvas::QMXPathMeasure measure (path, false);
    // Enough for the two-line shape as well, since both lines are width plus outset long. An empty
    // path gives 0, for which dashScale has no result and the stroke stays solid.
    const float length = measure.getContourCount() > 0 ? measure.getLength (0) : 0.0f;
    if (const auto k = dashScale (length, r.dashLength, r.gapLength))
    {
        const float intervals[] = { r.dashLength * *k, r.gapLength * *k };
        // The phase is a fraction of a period, so it is multiplied by the stretched period to
        // become a length.
        paint.setPathEffect (kyr::canvas::QMXPathEffect::makeDash (intervals, (intervals[0] + intervals[1]) * dashPhase));
    }

    const int saveCount = canvas.save();
    const auto& t = r.transform;
    // Applied after the dashes were fitted in untransformed units, so stroke and dashes scale
    // together with the outline.
    canvas.concat (kyr::canvas::QMXMatrix { t[0], t[1], t[2], t[3], t[4], t[5] });
    canvas.drawPath (path, paint);
    canvas.restoreToCount (saveCount);
}
} // namespace juce
