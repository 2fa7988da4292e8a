/*
 * Places a parameter control over a host's sketch: it limits hits to a rounded area, passes mouse
 * events on to the host and draws through its own painter. The areas, angle, hidden flag and draw
 * callback live in the painter behind spin locks or atomics, and the setters here write them and
 * raise the repaint flags. When painting, the draw callback comes first and the value text
 * follows, rotated with the shape and clipped to it. A null host is allowed and simply receives no
 * events.
 */
#include "gui/buttons/QMXSketchControl.h"

#include "gui/text/QMXStyledText.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace juce
{
namespace
{
std::uint32_t opaqueArgb (const QMXColour3& c) noexcept
{
    // Channels are clamped before scaling, so none can spill into its neighbour; 0.5 becomes 127.5
    // and rounds to 128.
    const auto byte = [] (float v) { return static_cast<std::uint32_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };
    return 0xff000000u | (byte (c.r) << 16) | (byte (c.g) << 8) | byte (c.b);
}

// inside the rectangle with its corners rounded by radius (clamped to half the shorter side)
bool insideRoundedRect (Rectangle<float> r, float radius, float x, float y) noexcept
{
    if (r.isEmpty() || ! r.contains (x, y))
        return false;
    const float rad = std::clamp (radius, 0.0f, 0.5f * std::min (r.getWidth(), r.getHeight()));
    // Takes the nearest point of the rectangle shrunk by the radius; along straight edges one
    // distance is zero. In a 100 x 20 area at the origin with radius 10, the point (1, 1) is 9
    // away both ways, and 162 > 100 puts it outside. At (50, 1) the sum is 81, so it is inside.
    const float cx = std::clamp (x, r.getX() + rad, r.getRight() - rad);
    const float cy = std::clamp (y, r.getY() + rad, r.getBottom() - rad);
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= rad * rad;
}
} // namespace

// --- control ----------------------------------------------------------------------------------------

QMXControl::Options QMXSketchControl::optionsFor (const QMXControlRecord& record) noexcept
{
    // Uses nothing but the record, because the result is an argument of the base constructor and
    // the control does not exist yet.
    Options o;
    if (record.unitKind == 5)
        o.entryMode = 3;
    else if (record.unitKind == 0)
    {
        o.entryMode = 2;
        o.wrapAround = 1;
    }
    else
        o.entryMode = 1;
    o.gestureOnPress = 1;
    // A zero factor leaves the three tap options at their defaults.
    if (record.tapFactor != 0.0f)
    {
        o.ignoreKeyRepeat = 1;
        o.tapEnabled = 1;
        o.tapOnClick = record.controlKind != 0 ? 1 : 0;
    }
    return o;
}

// Finds the record by index, whereas the other constructor is handed one together with the full
// set; both end in construct.
QMXSketchControl::QMXSketchControl (QMXAudioParameter& p, unsigned i, QMXSketchHost* host)
    : QMXControl (p, i, optionsFor (QMXControlRecords::at (i))),
      mHost (host)
{
    construct();
}

QMXSketchControl::QMXSketchControl (QMXAudioParameter& p, const QMXControlRecord& r, std::span<const QMXControlRecord> all,
                                    QMXSketchHost* host)
    : QMXControl (p, r, optionsFor (r), all),
      mHost (host)
{
    construct();
}

QMXSketchControl::~QMXSketchControl() = default;

void QMXSketchControl::construct()
{
    // JUCE's own grab on every press would defeat the double-click entry mode; mouseDown grabs instead
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
    ringData->modify ([] (QMXFocusRing::Data& d) { d.strokeWidth = 2.0f; });
    // The painter gets its own constant copy of the record, so it does not reach into the
    // control's while drawing.
    mSketchPainter = std::make_shared<ControlPainter> (this, std::make_shared<const QMXControlRecord> (record), value.load());
    setPainterObject (mSketchPainter);
    // Comes last, when the painter is in place, to set the first value text and tooltip.
    updatePainterData();
}

void QMXSketchControl::setSketchArea (Rectangle<float> area, float cornerRadius)
{
    mSketchPainter->setSketchArea (area);
    mSketchPainter->cornerRadius.store (cornerRadius);
    // The focus ring follows the same outline as the hit area, so the two have to be set together.
    setRingShape (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerRadius, opaqueArgb (record.lightColour));
    needsRepaint.store (1);
    mSketchPainter->needsRepaint.store (1);
}

void QMXSketchControl::setSketchShape (Rectangle<float> area, float newAngle)
{
    const auto old = mSketchPainter->getShapeArea();
    mSketchPainter->setShapeArea (area);
    // The exchange stores the new angle and hands back the old one for the comparison, so an
    // unchanged shape causes no repaint.
    const float oldAngle = mSketchPainter->angle.exchange (newAngle);
    if (old != area || oldAngle != newAngle)
    {
        needsRepaint.store (1);
        mSketchPainter->needsRepaint.store (1);
    }
}

void QMXSketchControl::setSketchHidden (bool hidden)
{
    // From the first call on, hitTest refuses a hidden control, letting clicks through to what
    // lies below.
    hitOnlyWhileShown.store (true);
    const bool wasHidden = mSketchPainter->hidden.exchange (hidden);
    // Repeated calls with the same state stop here, so they neither repaint nor post another
    // message.
    if (wasHidden == hidden)
        return;
    needsRepaint.store (1);
    if (! hidden)
        return;
    // the typed text belongs to the message thread: the drop is posted, and skipped when the control
    // was shown again or destroyed in the meantime
    MessageManager::callAsync ([safe = Component::SafePointer<QMXSketchControl> (this)] {
        if (auto* control = safe.getComponent())
            if (control->mSketchPainter->hidden.load() && control->typedText.text.isNotEmpty())
                control->cancelTypedEntry();
    });
}

void QMXSketchControl::setDrawCallback (DrawCallback callback)
{
    // An empty callback is stored as null, which the painter tests for. A paint already under way
    // keeps the callback it loaded alive through its shared pointer.
    mSketchPainter->drawCallback.store (callback ? std::make_shared<const DrawCallback> (std::move (callback)) : nullptr);
    needsRepaint.store (1);
}

void QMXSketchControl::setValueInTooltip (bool enabled)
{
    mValueInTooltip = enabled;
    // Refreshes at once, so the tooltip changes without waiting for a new value.
    updatePainterData();
}

bool QMXSketchControl::hitTest (int x, int y)
{
    if (hitOnlyWhileShown.load() && mSketchPainter->hidden.load())
        return false;
    // Tests the sketch area and not the shape area, and takes no account of the shape's angle.
    return insideRoundedRect (mSketchPainter->getSketchArea(), mSketchPainter->cornerRadius.load(),
                              static_cast<float> (x), static_cast<float> (y));
}

void QMXSketchControl::forward (void (QMXSketchHost::*handler) (QMXSketchControl&, const MouseEvent&), const MouseEvent& event)
{
    if (mHost == nullptr)
        return;
    auto& target = mHost->getSketchHostComponent();
    (mHost->*handler) (*this, event.getEventRelativeTo (&target));
}

void QMXSketchControl::mouseMove (const MouseEvent& event)
{
    forward (&QMXSketchHost::sketchMouseMove, event);
}

void QMXSketchControl::mouseEnter (const MouseEvent& event)
{
    setHovered (true);
    if (tooltipsEnabled != 0)
        show();
    forward (&QMXSketchHost::sketchMouseEnter, event);
}

void QMXSketchControl::mouseExit (const MouseEvent& event)
{
    hide();
    setHovered (false);
    forward (&QMXSketchHost::sketchMouseExit, event);
}

bool QMXSketchControl::pressTakesFocus (const MouseEvent& event) const noexcept
{
    // With an entry mode set, a single click leaves the focus where it is and the second click of
    // a double-click takes it; with mode 0 a single press is enough.
    return keyEntryMode == 0 || event.getNumberOfClicks() >= 2;
}

void QMXSketchControl::mouseDown (const MouseEvent& event)
{
    // The focus moves before the host hears of the press, so its handler already sees the final
    // focus state.
    if (pressTakesFocus (event))
        grabKeyboardFocus();
    hide();
    setHovered (false);
    forward (&QMXSketchHost::sketchMouseDown, event);
}

void QMXSketchControl::mouseDrag (const MouseEvent& event)
{
    forward (&QMXSketchHost::sketchMouseDrag, event);
}

void QMXSketchControl::mouseUp (const MouseEvent& event)
{
    forward (&QMXSketchHost::sketchMouseUp, event);
}

void QMXSketchControl::focusGained (FocusChangeType cause)
{
    // The false asks for no focus grab, since the focus has just arrived.
    toFront (false);
    QMXControl::focusGained (cause);
}

void QMXSketchControl::updatePainterData()
{
    // Text being typed forces a rebuild even when nothing has marked the value text as dirty.
    if (textDirty.load() != 0 || typedText.text.isNotEmpty())
    {
        updateValueText();
        textDirty.store (0);
    }
    const String name = String::fromUTF8 (record.name.c_str());
    if (mValueInTooltip)
        setTooltipText (name + ": " + parameter->getTextWithUnit (currentPlainValue()));
    else
        setTooltipText (name);
}

// --- painter ----------------------------------------------------------------------------------------

QMXSketchControl::ControlPainter::ControlPainter (QMXSketchControl* control, std::shared_ptr<const QMXControlRecord> r, float initialValue)
    : QMXControl::Painter (control, QMXControl::Painter::animatorCount, std::move (r), initialValue)
{
}

Rectangle<float> QMXSketchControl::ControlPainter::getShapeArea() const
{
    // Returns a copy made under the lock, so position and size belong to the same update.
    const std::lock_guard<KYRSpinLock> guard (mShapeLock);
    return mShapeArea;
}

void QMXSketchControl::ControlPainter::setShapeArea (Rectangle<float> area)
{
    const std::lock_guard<KYRSpinLock> guard (mShapeLock);
    mShapeArea = area;
}

Rectangle<float> QMXSketchControl::ControlPainter::getSketchArea() const
{
    const std::lock_guard<KYRSpinLock> guard (mSketchLock);
    return mSketchArea;
}

void QMXSketchControl::ControlPainter::setSketchArea (Rectangle<float> area)
{
    const std::lock_guard<KYRSpinLock> guard (mSketchLock);
    mSketchArea = area;
}

std::uint32_t QMXSketchControl::ControlPainter::getFirstColour() const noexcept
{
    return opaqueArgb (record->lightColour);
}

void QMXSketchControl::ControlPainter::paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    // Read once, so the callback and the value text agree within a frame even if the flag changes
    // meanwhile.
    const bool isHidden = hidden.load();
    if (! isHidden)
        if (const auto callback = drawCallback.load(); callback != nullptr && *callback)
            (*callback) (canvas, this);

    const auto area = getShapeArea();
    // The callback has already run, so a control with an empty shape can still draw its sketch but
    // shows no value text.
    if (isHidden || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const int saved = canvas->save();
    const float a = angle.load();
    // The angle is in radians and the canvas takes degrees. Rotating about the centre before
    // clipping makes the clip turn with the shape.
    if (a != 0.0f)
        canvas->rotate (radiansToDegrees (a), area.getCentreX(), area.getCentreY());
    canvas->clipRoundRect (kyr::canvas::QMXRect::makeXYWH (area.getX(), area.getY(), area.getWidth(), area.getHeight()),
                           cornerRadius.load(), kyr::canvas::QMXClipOp::intersect, true);
    if (data.text != nullptr)
    {
        // A shape at (10, 20) of 40 x 24 gives a text rectangle at (14, 17) of 32 x 22; the maxima
        // keep a small shape from giving negative sizes.
        const auto rect = kyr::canvas::QMXRect::makeXYWH (area.getX() + 4.0f, area.getY() - 3.0f,
                                                         std::max (area.getWidth() - 8.0f, 0.0f),
                                                         std::max (area.getHeight() - 2.0f, 0.0f));
        // a value wider than the handle ("4.00" at the numbers' size) is set smaller rather than cut at the edge
        const auto fitting = [&rect] (const QMXStyledText& line)
        {
            const float width = line.bounds().width();
            return width > rect.width() && width > 0.0f ? rect.width() / width : 1.0f;
        };
        data.text->a.draw (*canvas, rect, fitting (data.text->a));
        // The second line sits 11.5 lower and is fitted on its own, so a long value does not
        // shrink its neighbour.
        data.text->b.draw (*canvas, kyr::canvas::QMXRect { rect.left, rect.top + 11.5f, rect.right, rect.bottom + 11.5f },
                           fitting (data.text->b));
    }
    // Undoes both the rotation and the clip for whatever is drawn next.
    canvas->restoreToCount (saved);
}
} // namespace juce
