/*
 * Joins two sliders into one range control: the lower slider fills the area above the track's
 * centre line, the upper one the area below it, and a band links their thumbs. Thumb moves,
 * presses and loss of focus only raise needsUpdate; updateAnimations later takes that flag, runs
 * both sliders, works out the band from their thumb centres and hands it to the range painter.
 * That painter also holds the lower slider's painter, which does the common drawing for the whole
 * control. Arrow keys and key releases go to both sliders.
 */
#include "gui/sliders/QMXRangeControl.h"

#include "gui/core/QMXComponentUtils.h"

#include <algorithm>
#include <cmath>

namespace juce
{
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;

QMXRangeControl::QMXRangeControl (QMXAudioParameter& low, unsigned lowIndex, QMXAudioParameter& high, unsigned highIndex)
    : QMXFocusRing (static_cast<int> (lowIndex)),
      lower (std::make_shared<QMXSlider> (low, lowIndex, 1, QMXControlRecords::at (lowIndex).thumbSize)),
      upper (std::make_shared<QMXSlider> (high, highIndex, 2, QMXControlRecords::at (highIndex).thumbSize))
{
    construct();
}

QMXRangeControl::QMXRangeControl (QMXAudioParameter& low, const QMXControlRecord& lowRecord, QMXAudioParameter& high,
                                  const QMXControlRecord& highRecord, std::span<const QMXControlRecord> allRecords)
    : QMXFocusRing (lowRecord.index),
      lower (std::make_shared<QMXSlider> (low, lowRecord, 1, lowRecord.thumbSize, allRecords)),
      upper (std::make_shared<QMXSlider> (high, highRecord, 2, highRecord.thumbSize, allRecords))
{
    construct();
}

QMXRangeControl::~QMXRangeControl()
{
    lower->removeMouseListener (this);
    upper->removeMouseListener (this);
    removeKeyListener (this);
}

void QMXRangeControl::construct()
{
    addKeyListener (this);
    ignoreRepeats = lower->options.ignoreKeyRepeat;
    ringData->modify ([] (QMXFocusRing::Data& d) { d.strokeWidth = 2.5f; });

    for (auto* slider : { lower.get(), upper.get() })
    {
        slider->setVisible (true);
        addAndMakeVisible (slider);
        slider->thumbMoved.connect (this, &QMXRangeControl::markForUpdate);
        slider->onEnablementChanged.connect (this, &QMXRangeControl::updateClickability);
    }
    updateClickability();
    // Presses on the sliders thereby reach mouseDown and mouseUp here too; false leaves out events
    // of components nested inside a slider.
    lower->addMouseListener (this, false);
    upper->addMouseListener (this, false);
    setWantsKeyboardFocus (true);

    // updateAnimations dereferences rangePainter, so the painter must exist before the forced
    // first update, which fills in the band before any thumb has moved.
    rangePainter = std::make_shared<Painter> (lower->getPainter());
    setPainter (rangePainter);
    updateAnimations (true);
}

void QMXRangeControl::markForUpdate()
{
    needsUpdate.store (1);
}

void QMXRangeControl::updateClickability()
{
    // both halves or neither: a range with one end locked is not dragged at all
    const bool both = lower->isEnabled() && upper->isEnabled();
    setInterceptsMouseClicks (both, both);
}

void QMXRangeControl::resized()
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // The track is given in this control's coordinates, so its centre line is the split: with a
    // height of 80 and c = 30 the lower slider takes y 0 to 30 and the upper one 30 to 80. The max
    // calls keep a height from going negative when the centre line lies outside the control.
    const float c = lower->getGeometry().track.getCentreY();
    lower->setBounds (Rectangle<float> (0.0f, 0.0f, w, std::max (c, 0.0f)).toNearestInt());
    upper->setBounds (Rectangle<float> (0.0f, c, w, std::max (h - c, 0.0f)).toNearestInt());
}

void QMXRangeControl::mouseDown (const MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // A right press on a slider reaches this control twice: forwarded by the slider (as this
        // control's own event) and as the slider's event through the mouse listener. Only the first
        // goes on to the editor, so its context menu opens once.
        if (e.eventComponent == this)
            if (auto* parent = getParentComponent())
                parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }
    // The exchange lets only the first of several press events ask for an update. Right presses
    // have returned by now and leave the flag alone.
    if (pressed.exchange (1) == 0)
        needsUpdate.store (1);
}

void QMXRangeControl::mouseUp (const MouseEvent&)
{
    // A release without a recorded press, such as that of a right click, finds 0 here and asks for
    // no update.
    if (pressed.exchange (0) == 1)
        needsUpdate.store (1);
}

void QMXRangeControl::focusGained (FocusChangeType cause)
{
    // Focus set from code, as by grabKeyboardFocus, is passed on to the editor; focus that came by
    // Tab or by a click stays here.
    if (cause == focusChangedDirectly)
        QMXComponentUtils::focusEditor (this);
}

void QMXRangeControl::focusLost (FocusChangeType)
{
    // While focused, updateAnimations forces itself; the flag brings one more pass after the focus
    // has gone.
    needsUpdate.store (1);
}

std::unique_ptr<ComponentTraverser> QMXRangeControl::createKeyboardFocusTraverser()
{
    // Our own traverser applies only while this control itself has the focus. With the focus in
    // one of the sliders, the parent's order decides.
    if (hasKeyboardFocus (false))
        return std::make_unique<QMXKeyboardFocusTraverser> (*lower, *upper);
    if (auto* parent = getParentComponent())
        return parent->createKeyboardFocusTraverser();
    return Component::createKeyboardFocusTraverser();
}

bool QMXRangeControl::handleKeyDown (QMXKeyEvent& event)
{
    const int code = event.key.getKeyCode();
    if (code == KeyPress::escapeKey)
    {
        QMXComponentUtils::focusEditor (this);
        return true;
    }
    if (code == KeyPress::leftKey || code == KeyPress::rightKey || code == KeyPress::upKey || code == KeyPress::downKey)
    {
        // both ends move by one step: the range shifts
        lower->handleArrowKey (event);
        upper->handleArrowKey (event);
        return true;
    }
    if (code == KeyPress::tabKey)
    {
        moveKeyboardFocusToSibling (! event.key.getModifiers().isShiftDown());
        return true;
    }
    if (event.key.getTextCharacter() == 0x60)
    {
        moveKeyboardFocusToSibling (false);
        return true;
    }
    return false;
}

bool QMXRangeControl::handleKeyUp (QMXKeyEvent& event)
{
    // Both calls run before the results are combined: a || between them would withhold the release
    // from the upper slider whenever the lower one had handled it.
    const bool a = lower->handleKeyUp (event);
    const bool b = upper->handleKeyUp (event);
    return a || b;
}

bool QMXRangeControl::updateAnimations (bool force)
{
    force = force || hasKeyboardFocus (false);
    // The flag is taken before the sliders run, so a thumb move they report from here on stays
    // marked for the next call.
    bool update = needsUpdate.exchange (0) != 0 || force;
    const bool lowerRan = lower->updateAnimations (force);
    const bool upperRan = upper->updateAnimations (force);
    update = update || lowerRan || upperRan;

    auto& lowerPainter = *lower->getPainter();
    if (update)
    {
        const auto low = lower->getThumbCentre();
        const auto high = upper->getThumbCentre();
        // labelGap is 11 in both halves of a range: with the track centre at y = 30 the band
        // covers 24.5 to 35.5. Sideways it runs from thumb centre to thumb centre.
        const float gap = lower->getGeometry().labelGap;
        const float top = lower->getGeometry().track.getCentreY() - gap / 2.0f;
        const auto band = Rectangle<float> (low.x, top, high.x - low.x, gap);
        const std::uint32_t colour = kyr::sliders::accentArgb (lower->getRecord(), lowerPainter.dataMover.getStaged().theme);
        {
            auto w = rangePainter->dataMover.write();
            w->lowX = low.x;
            w->lowY = low.y;
            w->highX = high.x;
            w->highY = high.y;
            w->band = band;
            w->colour = colour;
        }
        if (high.x > low.x)
        {
            setRingShape (band.getX(), band.getY(), band.getWidth(), band.getHeight(), 0.0f, colour);
        }
        else
        {
            // crossed thumbs leave no band to ring
            ringData->modify ([] (QMXFocusRing::Data& d) { d.hasShape = 0; });
        }
    }

    // The whole control fades with the lower slider's inactive value: 0 gives 255, 1 gives 0.4 *
    // 255 = 102. Comparing in whole 8-bit steps skips changes too small to alter the stored alpha.
    const float alpha = std::clamp ((1.0f - lowerPainter.dataMover.getStaged().inactive * 0.6f) * 255.0f, 0.0f, 255.0f);
    if (std::lround (getAlpha() * 255.0f) != std::lround (alpha))
    {
        setAlpha (alpha / 255.0f);
        alphaChanged();
    }
    if (update)
        scaffold->mNeedsRepaint.store (1);
    return update;
}

QMXRangeControl::Painter::Painter (std::shared_ptr<QMXControl::Painter> lowerSliderPainter)
    : lowerPainter (std::move (lowerSliderPainter))
{
    for (int i = 0; i < 3; ++i)
        dataMover.commit();
}

void QMXRangeControl::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const Data& data = *dataMover.read();
    lowerPainter->paintCommon (canvas, lowerPainter->takeData());

    const auto accent = Colour (data.colour);
    const auto& b = data.band;
    // The band is the accent mixed half with white, then made about a quarter opaque (64 of 255).
    canvas->drawRect (kyr::sliders::toCanvas (b), QMXPaint (accent.overlaidWith (Colours::white.withAlpha (static_cast<uint8> (128)))
                                                                 .withAlpha (static_cast<uint8> (64))
                                                                 .getARGB()));

    QMXPaint edges (accent.overlaidWith (Colours::white.withAlpha (static_cast<uint8> (64))).withAlpha (static_cast<uint8> (89)).getARGB());
    edges.setStyle (QMXPaintStyle::stroke);
    edges.setStrokeWidth (0.0f);
    canvas->drawLine (b.getX(), b.getY(), b.getRight(), b.getY(), edges);
    canvas->drawLine (b.getX(), b.getBottom(), b.getRight(), b.getBottom(), edges);

    QMXPaint connector (accent.overlaidWith (Colour (0xff808080u).withAlpha (static_cast<uint8> (89))).getARGB());
    connector.setStyle (QMXPaintStyle::stroke);
    connector.setStrokeWidth (2.0f);
    connector.setAntiAlias (true);
    // The band's left edge is at the lower thumb's centre, so this line runs straight up along
    // that edge from the bottom corner to the thumb above. The next one mirrors it, down the right
    // edge to the upper slider's thumb.
    canvas->drawLine (b.getX(), b.getBottom() + 0.5f, data.lowX, data.lowY, connector);
    canvas->drawLine (b.getRight(), b.getY() - 0.5f, data.highX, data.highY, connector);
}

QMXRangeControl::QMXKeyboardFocusTraverser::QMXKeyboardFocusTraverser (QMXSlider& lowerSlider, QMXSlider& upperSlider)
    : mLower (lowerSlider), mUpper (upperSlider)
{
}

Component* QMXRangeControl::QMXKeyboardFocusTraverser::getNextComponent (Component*)
{
    // When the upper slider is disabled or takes no focus, nullptr reports that there is no next
    // component.
    return mUpper.getWantsKeyboardFocus() && mUpper.isEnabled() ? &mUpper : nullptr;
}
} // namespace juce
