/*
 * Holds the state and parameter access that the controls share. Construction copies the record,
 * seeds the painter and collects the gate links. Value changes run through setPlainValue, normally
 * between beginGesture and endGesture, whose counts let endOpenGestures close whatever is left.
 * Setters do not draw: they raise atomic dirty flags or start animators, and the periodic
 * updateAnimations call consumes these, refreshes the painter's data and asks for a repaint.
 * Availability feeds inactiveReasons, which updateInactiveState reduces to a single inactive flag
 * that is then faded in or out.
 */
#include "gui/controls/QMXControl.h"

#include "gui/controls/QMXControlColours.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/core/QMXShowingCache.h"
#include "gui/drawing/QMDrawingJSON.h"

#include "definition/QMXParameterHelpers.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
// A steady clock does not jump when the system time is changed, so differences between two
// readings stay valid.
double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// Strict on both sides: zero has neither sign, so a range from 0 to 10 is not bipolar while -12 to
// 12 is.
bool signOf (float x, int sign) noexcept
{
    return sign < 0 ? x < 0.0f : x > 0.0f;
}
} // namespace

QMXControl::Options QMXControl::optionsFor (ControlClass controlClass, const QMXControlRecord& record) noexcept
{
    Options o;
    const bool tap = record.tapFactor != 0.0f;
    switch (controlClass)
    {
        case ControlClass::slider:
        case ControlClass::numberControl:
            // Mode 3, which also takes note names, needs both the hertz unit and the logarithmic
            // display; plain hertz falls through to number entry.
            if (record.unitKind == QMXUnitKind::hertz && record.displayMode == QMXDisplayMode::logFrequency)
                o.entryMode = 3;
            else if (record.unitKind == QMXUnitKind::fourthDragMode && controlClass == ControlClass::slider)
                o.entryMode = 4;
            else
                o.entryMode = 1;
            o.gestureOnPress = 1;
            o.ignoreKeyRepeat = tap ? 1 : 0;
            break;
        case ControlClass::toggle:
            o.entryMode = 2;
            o.gestureOnPress = 1;
            o.ignoreKeyRepeat = 1;
            break;
        case ControlClass::indexedControl:
            // A momentary control has no choice to type, so its entry is switched off.
            o.entryMode = record.momentary == 1 ? 0 : 2;
            o.wrapAround = 1;
            o.invertWheel = 1;
            o.ignoreKeyRepeat = 1;
            break;
        case ControlClass::blank:
            o.entryMode = 0;
            o.gestureOnPress = 1;
            o.ignoreKeyRepeat = tap ? 1 : 0;
            break;
    }
    // Runs after the switch so that tapping overrides the class defaults. A blank control with a
    // nonzero tapFactor ends with key repeats ignored and, unless its record is of the slider
    // kind, with tapping on click.
    if (tap)
    {
        o.tapEnabled = 1;
        o.ignoreKeyRepeat = 1;
        o.tapOnClick = record.controlKind != QMXControlKind::slider ? 1 : 0;
    }
    return o;
}

void QMXControl::TypedText::setText (const String& newText)
{
    if (newText == text)
        return;
    // Stored before the callback, which gets its own copy. A callback that sets the same text
    // again returns at the comparison above instead of recursing.
    text = newText;
    if (onChange)
        onChange (text);
}

QMXControl::QMXControl (QMXAudioParameter& p, unsigned i, const Options& o)
    : QMXFocusRing (static_cast<int> (i)),
      parameter (&p),
      index (i),
      options (o),
      record (QMXControlRecords::at (i)),
      isSketch (record.controlKind == QMXControlKind::sketch),
      bipolar (record.valueKind == 0 && signOf (record.minimum, -1) && signOf (record.maximum, 1)),
      suffixMode ((record.unitKind == QMXUnitKind::hertz && record.displayMode == 0) || record.unitKind == QMXUnitKind::time
                  || record.unitKind == 13)
{
    // construct writes through the painter, so it has to exist first.
    painter = std::make_shared<Painter> (this, Painter::animatorCount, QMXControlRecords::shared (i), 0.0f);
    construct (QMXControlRecords::all());
}

QMXControl::QMXControl (QMXAudioParameter& p, const QMXControlRecord& r, const Options& o, std::span<const QMXControlRecord> allRecords)
    : QMXFocusRing (r.index),
      parameter (&p),
      index (static_cast<unsigned> (r.index)),
      options (o),
      record (r),
      isSketch (record.controlKind == QMXControlKind::sketch),
      bipolar (record.valueKind == 0 && signOf (record.minimum, -1) && signOf (record.maximum, 1)),
      suffixMode ((record.unitKind == QMXUnitKind::hertz && record.displayMode == 0) || record.unitKind == QMXUnitKind::time
                  || record.unitKind == 13)
{
    // index is a subscript into the 62 entries of inactiveReasons, so values outside 0 to 61 are
    // refused before construct runs. A negative index has already wrapped to a huge unsigned value
    // by now, but nothing has used it as a subscript yet.
    if (r.index < 0 || r.index > 61)
        throw std::out_of_range ("invalid array<T, N> subscript");
    painter = std::make_shared<Painter> (this, Painter::animatorCount, std::make_shared<const QMXControlRecord> (r), 0.0f);
    construct (allRecords);
}

void QMXControl::construct (std::span<const QMXControlRecord> allRecords)
{
    drawingDocument = QMDrawingJSON::getShared();
    value.store (parameter->getValue());
    {
        auto w = painter->dataMover.write();
        w->value = value.load();
    }

    // The virtual call is resolved when the text changes, so a derived override is reached even
    // though the callback is installed during base construction.
    typedText.onChange = [this] (String text) { valueTextChanged (std::move (text)); };

    // Links are found in reverse: the other records name this control. If record 5 lists 7 in its
    // gateLinks, control 7 gets links[5]. The range check keeps the keys valid for the lookup in
    // updateInactiveState and leaves out 0, which is tested separately there.
    if (record.gateMode == 1)
        for (const auto& other : allRecords)
            if (other.index >= 1 && other.index <= 61
                && std::find (other.gateLinks.begin(), other.gateLinks.end(), record.index) != other.gateLinks.end())
                links[other.index].store (true);

    // tapState stays null for controls without tapping.
    if (options.tapEnabled)
    {
        tapState = std::make_unique<TapState>();
        tapState->maxInterval = QMXControlMath::tapMaxInterval (record);
    }

    addKeyListener (this);
    ignoreRepeats = options.ignoreKeyRepeat;

    setTooltipText (String::fromUTF8 (record.name.c_str()));

    setPainter (painter);
    painter->animators[Painter::tapFlash].setDurationMs (90.0f);

    for (auto& reason : inactiveReasons)
        reason.store (0);
    setWantsKeyboardFocus (true);
    painter->needsRepaint.store (1);
    textDirty.store (1);
}

QMXControl::~QMXControl()
{
    // This calls through the raw parameter pointer, so the parameter has to outlive the control.
    endOpenGestures();
    removeKeyListener (this);
}

void QMXControl::setPainterObject (std::shared_ptr<Painter> newPainter)
{
    // The member and the component's registered painter have to be the same object. It must not be
    // null, since the other methods use it unchecked.
    painter = std::move (newPainter);
    setPainter (painter);
}

void QMXControl::setClock (Clock clock)
{
    mClock = std::move (clock);
}

double QMXControl::nowMs() const
{
    return mClock ? mClock() : steadyMs();
}

float QMXControl::currentPlainValue() const noexcept
{
    // the parameter itself, not the value the editor last published: key repeats and wheel events
    // come faster than the editor's tick and must step from the value they set themselves
    return denormaliseAndSnapParameterValue (index, parameter->getValue());
}

// --- gestures ---------------------------------------------------------------------------------------

void QMXControl::beginGesture (int source)
{
    // at() throws for a source outside 0 to 2 before the parameter hears of the gesture, so count
    // and parameter stay in step.
    mOpenGestures.at (static_cast<std::size_t> (source)) += 1;
    parameter->beginGesture (source);
}

void QMXControl::endGesture (int source)
{
    auto& open = mOpenGestures.at (static_cast<std::size_t> (source));
    // only gestures this control opened; another control's gesture on the same parameter stays open
    if (open <= 0)
        return;
    // Lowered before the parameter is told, so a callback that re-enters here does not close the
    // same gesture twice.
    open -= 1;
    parameter->endGesture (source);
}

void QMXControl::endOpenGestures()
{
    // Each call lowers the count by one, so nested gestures are closed one by one: counts of 2, 0
    // and 1 lead to three calls.
    for (int source = 0; source < static_cast<int> (mOpenGestures.size()); ++source)
        while (mOpenGestures[static_cast<std::size_t> (source)] > 0)
            endGesture (source);
    pressed = 0;
    dragStarted = 0;
}

int QMXControl::openGestures (int source) const noexcept
{
    // Unlike beginGesture this does not check the range; source has to be 0 to 2.
    return mOpenGestures[static_cast<std::size_t> (source)];
}

// With endAfter false the gesture stays open, and each further call adds one to the count until
// endGesture or endOpenGestures closes them.
void QMXControl::setValueInGesture (float plain, int source, bool endAfter)
{
    beginGesture (source);
    setPlainValue (plain, true);
    if (endAfter)
        endGesture (source);
}

// Opens no gesture, which is up to the caller, and leaves the published value member alone.
// Snapping comes before normalising, so the host receives a value the parameter can really take.
float QMXControl::setPlainValue (float plain, bool markRepaint)
{
    const float snapped = snapParameterValue (index, plain, 0);
    const float normalised = normaliseParameterValue (index, snapped);
    parameter->setValueNotifyingHost (normalised);
    if (markRepaint)
    {
        painter->needsRepaint.store (1);
        textDirty.store (1);
        needsRepaint.store (1);
    }
    return normalised;
}

// --- state ------------------------------------------------------------------------------------------

void QMXControl::refresh()
{
    if (record.instantFirstAnimator != 0)
        painter->animators[Painter::valueGlide].skipAnimation = 0;
    updateMouseCursor();
    // Comes before the forced pass below, which draws the inactive state that this may change.
    updateAvailability();
    parameterValueChanged();
    updateAnimations (true);
}

void QMXControl::updateAvailability()
{
    lockSuppressed.store (0);
    // dspHost is held weakly; once its owner is gone the parameter counts as unavailable, whatever
    // its own flag says.
    const bool isAvailable = parameter->available.load() && ! parameter->dspHost.expired();
    available.store (isAvailable ? 1 : 0);
    // Disabling leads to enablementChanged, which closes the gestures still open.
    setEnabled (isAvailable && lockSuppressed.load() == 0);

    const std::uint8_t reason = isAvailable ? 0 : 1;
    // exchange returns the old reason, so the state is worked out again just when this control's
    // own entry changes.
    if (inactiveReasons[index].exchange (reason) != reason)
        updateInactiveState();

    const std::uint8_t lockable = (index != 0 && record.momentary != 1 && lockSuppressed.load() == 0) ? 1 : 0;
    if (painter->dataMover.getStaged().lockable != lockable)
    {
        auto w = painter->dataMover.write();
        w->lockable = lockable;
    }
    needsRepaint.store (1);
}

void QMXControl::updateInactiveState()
{
    bool result = false;
    // A gated control needs entry 0 and its own entry clear and at least one linked parameter
    // without a reason. Linked to 5 and 6, it stays active while one of them is clear; with no
    // links it is inactive. An ungated control is inactive as soon as one of the entries is set.
    if (record.gateMode != 0)
    {
        bool someLinkActive = false;
        for (const auto& [p, linked] : links)
            if (linked.load() && inactiveReasons.at (static_cast<std::size_t> (p)).load() == 0)
                someLinkActive = true;
        result = inactiveReasons[0].load() != 0 || inactiveReasons[index].load() != 0 || ! someLinkActive;
    }
    else
    {
        for (const auto& reason : inactiveReasons)
            result = result || reason.load() != 0;
    }

    const std::uint8_t stored = result ? 1 : 0;
    // Started on a change alone, so repeated calls do not restart a running fade.
    if (inactive.exchange (stored) != stored)
        painter->animators.start (Painter::inactiveFade);
}

void QMXControl::setDimmed (bool dimmed)
{
    const std::uint8_t d = dimmed ? 1 : 0;
    if (painter->dataMover.getStaged().dimmed == d)
        return;
    {
        auto w = painter->dataMover.write();
        w->dimmed = d;
    }
    painter->animators.start (Painter::dimming);
}

void QMXControl::setLanguage (const DisplaySettings& s)
{
    const auto code = languageCodeForIndex (static_cast<unsigned> (s.language));
    const auto offset = record.languageOffsets.find (code);
    // The pair is stored as y, then x: an offset of {3, -2} moves the control 2 to the left and 3
    // down.
    if (offset != record.languageOffsets.end())
        setTransform (AffineTransform::translation (offset->second.second, offset->second.first));

    {
        auto w = painter->dataMover.write();
        w->language = s.language;
        w->theme = s.theme;
        w->hoverMarkers = s.hoverMarkers;
        // Clears a marker that is showing when the setting is switched off.
        if (s.hoverMarkers != 1)
            w->hovered = 0;
    }
    painter->needsRepaint.store (1);
    textDirty.store (1);
    needsRepaint.store (1);
}

void QMXControl::setVisible (bool shouldBeVisible)
{
    // The wish is kept apart from the result, because the parameter's layout override can hide the
    // control even when it was asked to show.
    requestedVisible = shouldBeVisible;
    const bool hidden = parameter->layoutOverrideFlag.load();
    if (! (shouldBeVisible && ! hidden))
        endOpenGestures();
    QMXComponent::setVisible (shouldBeVisible && ! hidden);
}

void QMXControl::enablementChanged()
{
    // isEnabled also looks at the parents, so disabling a parent closes the gestures as well.
    if (! isEnabled())
        endOpenGestures();
    QMXComponent::enablementChanged();
}

bool QMXControl::hitTest (int x, int y)
{
    const auto px = static_cast<float> (x);
    const auto py = static_cast<float> (y);
    // Holes without a size are skipped, as the inclusive edges would otherwise let a 0 by 0 hole
    // block a point. A hole at x 10 with width 20 covers 10 through 30.
    for (const auto& hole : record.clickHoles)
        if (hole.width > 0.0f && hole.height > 0.0f && px >= hole.x && px <= hole.x + hole.width && py >= hole.y
            && py <= hole.y + hole.height)
            return false;
    return QMXComponent::hitTest (x, y);
}

bool QMXControl::hitTestValueArea (Point<float> p)
{
    // Right and bottom edges are excluded, unlike in hitTest, so an empty area contains no point.
    const auto& v = record.valueArea;
    return p.x >= v.x && p.y >= v.y && p.x < v.x + v.width && p.y < v.y + v.height;
}

bool QMXControl::acceptsStep (float, float, int)
{
    return true;
}

void QMXControl::valueTextChanged (String) {}

bool QMXControl::isShowingNow() const { return QMXShowingCache::isShowing (*this); }

bool QMXControl::updateAnimations (bool force)
{
    // Returns before needsRepaint is consumed, so a change made while hidden is drawn on the first
    // pass after the control shows again.
    if (! isShowingNow() && ! force)
        return false;

    const bool repaint = needsRepaint.exchange (0) != 0 || force;
    auto& animators = painter->animators;

    const auto& fade = animators[Painter::inactiveFade];
    if (fade.running.load() != 0 || repaint)
    {
        const float target = inactive.load() != 0 ? 1.0f : 0.0f;
        const int theme = painter->dataMover.getStaged().theme;
        {
            // Each pass keeps the fraction decayPerFrame of the remaining distance. From 0 towards
            // 1 with a decay of 0.8 the value goes to 0.2, then 0.36. Once the fade stops or its
            // progress reaches 1 the target is set exactly, since the decay alone would just
            // approach it.
            auto w = painter->dataMover.write();
            const float p = fade.progress.load();
            if (fade.running.load() != 0 && p != 1.0f)
                w->inactive = (w->inactive - target) * fade.decayPerFrame.load() + target;
            else
                w->inactive = target;
        }
        const auto& accent = record.accent (theme);
        ringData->modify ([&accent] (QMXFocusRing::Data& d) { d.colour = { accent.r, accent.g, accent.b, 1.0f }; });
    }

    if (animators[Painter::dimming].running.load() != 0)
    {
        painter->needsRepaint.store (1);
        textDirty.store (1);
    }

    bool result = false;
    if (options.entryMode == 2)
    {
        // Digits wait for more than 250 ms after digitTime: with digitTime at 1000, a pass at 1250
        // still waits and one at 1251 commits.
        if (digitPending != 0 && nowMs() - digitTime > 250.0)
        {
            commitTypedValue();
            digitPending = 0;
        }
    }
    else
    {
        // Unfinished typed text keeps the control repainting on every pass, even with no animator
        // running.
        result = options.entryMode != 0 && typedText.text.isNotEmpty();
    }

    bool anyRunning = false;
    for (const auto& a : animators)
        anyRunning = anyRunning || a.running.load() != 0;
    if (! anyRunning && ! repaint && ! result)
        return result;

    // The derived control fills in its data before the repaint is requested and before onFinished
    // is emitted, so listeners run after the last frame's data is in place.
    updatePainterData();
    scaffold->mNeedsRepaint.store (1);
    for (auto& a : animators)
    {
        // exchange clears the flag as it reads it, so one completion is announced once.
        if (a.finished.exchange (0) != 0)
            a.onFinished.emit();
        a.skipAnimation = 0;
        a.finalFramePending.store (0);
    }
    return true;
}

// optionsFor is static, so it can be called here before the base exists. The blank class gives no
// typed entry and a gesture on press.
QMXBlankControl::QMXBlankControl (QMXAudioParameter& p, unsigned i)
    : QMXControl (p, i, optionsFor (ControlClass::blank, QMXControlRecords::at (i)))
{
}

QMXBlankControl::~QMXBlankControl() = default;
} // namespace juce
