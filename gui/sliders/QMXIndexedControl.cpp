/*
 * Lets the user change a parameter with a fixed set of values by click, key or popup menu, and
 * paints the current choice. Mouse and key handlers open a gesture, step or set the value inside
 * it and close it on release, so a new path must keep begin and end paired. Menus answer later
 * through a callback that carries a generation number, which tells the newest menu from those it
 * replaced. The nested painter caches its label and arrow glyphs and animates hover and commit
 * from state the handlers set.
 */
#include "gui/sliders/QMXIndexedControl.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterText.h"
#include "gui/drawing/QMDrawingData.h"
#include "gui/sliders/QMXSliderSupport.h"
#include "gui/widgets/QMXDrawableCustomComponent.h"
#include "platform/canvas/QMXMaskFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace juce
{
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::sliders::toCanvas;

namespace
{
// A switch steps by which half is clicked, and a cycle mostly steps up. Both list kinds have arrow
// zones and open a menu elsewhere; the long list differs in where its arrows sit.
constexpr int kindSwitch = 1;
constexpr int kindCycle = 2;
constexpr int kindList = 3;
constexpr int kindLongList = 13;
// the palette colour of drawn menu rows
constexpr int menuDrawingColour = 0x3000005;
constexpr juce_wchar previousGlyph = 0xE80C;
constexpr juce_wchar nextGlyph = 0xE80D;

// Flattens a drawing to one colour for a menu row. The fill test has to read mShader before it is
// cleared, so that a shape filled only by a gradient gets a solid fill and does not vanish. Parts
// without fill or stroke colour stay unpainted.
void recolour (QMXDrawingList& drawing, std::uint32_t argb)
{
    for (auto& item : drawing.mItems)
    {
        if (item.mFillColour != 0 || item.mShader != nullptr)
            item.mFillColour = argb;
        item.mShader = nullptr;
        if (item.mStrokeColour != 0)
            item.mStrokeColour = argb;
        if (item.mShadow.isValid())
        {
            auto shadow = item.mShadow.get();
            shadow.colour = Colour (argb);
            item.mShadow = shadow;
        }
    }
}
} // namespace

QMXIndexedControl::QMXIndexedControl (QMXAudioParameter& p, unsigned i)
    : QMXControl (p, i, optionsFor (ControlClass::indexedControl, QMXControlRecords::at (i)))
{
    construct();
}

QMXIndexedControl::QMXIndexedControl (QMXAudioParameter& p, const QMXControlRecord& r, std::span<const QMXControlRecord> allRecords)
    : QMXControl (p, r, optionsFor (ControlClass::indexedControl, r), allRecords)
{
    construct();
}

QMXIndexedControl::~QMXIndexedControl()
{
    // a menu still open must not call back into a destroyed control (its callback holds a safe pointer)
    menuGeneration += 1;
}

void QMXIndexedControl::construct()
{
    // Set first because the menu anchor, the arrow zones, the painter and the focus ring are all
    // placed from it.
    valueArea = kyr::sliders::toRect (record.valueArea);
    // The anchor reaches 6 units above and below the value area, so the menu is placed against
    // that taller strip.
    menuAnchor.setBounds (Rectangle<float> (valueArea.getX(), valueArea.getY() - 6.0f, std::max (valueArea.getWidth(), 0.0f),
                                            valueArea.getHeight() + 12.0f)
                              .toNearestInt());
    addChildComponent (menuAnchor);
    menuAnchor.setInterceptsMouseClicks (false, false);

    // How far each arrow zone reaches into the value area; long lists draw their arrows inside it
    // and need more. With the area at x 20, width 60 and a = 12, the previous zone covers 0 to 32
    // and the next zone 68 to 100. The next zone reuses the left margin as its right one.
    const float a = record.controlKind == kindLongList ? 22.0f : 12.0f;
    previousZone = { 0.0f, 0.0f, valueArea.getX() + a, record.bounds.height };
    nextZone = { valueArea.getRight() - a, 0.0f, valueArea.getX() + a, record.bounds.height };

    // A negative width means the ring keeps the one it has. The tests run in order, so style 5
    // gets 0 whatever its margins are, and the small-margin rule applies only when the first two
    // fail.
    float stroke = -1.0f;
    if (record.controlStyle == 5)
        stroke = 0.0f;
    else if (record.controlStyle == 0 && record.unitKind == QMXUnitKind::onOff)
        stroke = 1.0f;
    else if (record.bounds.height - valueArea.getHeight() < 10.0f)
        stroke = 2.0f;
    if (stroke >= 0.0f)
        ringData->modify ([stroke] (QMXFocusRing::Data& d) { d.strokeWidth = stroke; });

    // The painter must exist before the ring shape is set, since the ring colour comes from the
    // theme in its staged data.
    indexedPainter = kyr::sliders::installPainter<ControlPainter> (*this);
    indexedPainter->valueArea = valueArea;
    indexedPainter->animators[Painter::valueGlide].setDurationMs (250.0f);
    indexedPainter->animators[Painter::commitFlash].setDurationMs (125.0f);
    indexedPainter->animators[Painter::arrowHover].setDurationMs (250.0f);
    setRingShape (valueArea.getX(), valueArea.getY(), valueArea.getWidth(), valueArea.getHeight(), record.cornerRadius,
                  kyr::sliders::accentArgb (record, indexedPainter->dataMover.getStaged().theme));

    mShowMenu = [] (PopupMenu menu, PopupMenu::Options options, std::function<void (int)> done) {
        menu.showMenuAsync (options, std::move (done));
    };
    refresh();
}

// A replacement must call the function it is given once the menu closes. Otherwise menuOpenCount
// stays raised and the keys stay blocked.
void QMXIndexedControl::setMenuShower (MenuShower shower)
{
    mShowMenu = std::move (shower);
}

void QMXIndexedControl::setWallClock (WallClock clock)
{
    mWallClock = std::move (clock);
}

// Its result is compared with mouseDownTime, so a replacement clock has to count milliseconds on
// the same time base.
double QMXIndexedControl::wallNowMs() const
{
    return mWallClock ? mWallClock() : static_cast<double> (Time::currentTimeMillis());
}

bool QMXIndexedControl::isListKind() const noexcept
{
    return record.controlKind == kindList || record.controlKind == kindLongList;
}

// --- mouse --------------------------------------------------------------------------------------------

void QMXIndexedControl::mouseDown (const MouseEvent& e)
{
    // The inherited press and reset handling goes first; the control steps or opens its menu only
    // if neither took the click.
    if (! handleMouseDown (e) && ! handleResetClick (e))
    {
        int bits = QMXControlMath::modifierBits (e.mods);
        // Opens a mouse gesture only when none is open, so the step falls inside exactly one;
        // mouseUp closes it.
        const auto changeInGesture = [this, &bits] (bool up) {
            if (openGestures (QMXAudioParameter::mouseGesture) == 0)
                beginGesture (QMXAudioParameter::mouseGesture);
            if (up)
                stepUp (&bits);
            else
                stepDown (&bits);
        };
        Path body;
        body.addRoundedRectangle (valueArea, record.cornerRadius);
        const bool inBody = body.contains (e.position);
        const int kind = record.controlKind;

        // A cycle of style 0 steps up wherever it is clicked. Other cycles do so only within the
        // rounded body, and outside it they fall through to the left and right test.
        if (kind == kindCycle && record.controlStyle == 0)
            changeInGesture (true);
        else if (kind == kindCycle && inBody)
            changeInGesture (true);
        else if (kind == kindSwitch || kind == kindCycle)
            changeInGesture (e.x > static_cast<int> (valueArea.getCentreX()));
        else if (isListKind())
        {
            // Next is tested before previous, as in mouseMove, so where the zones overlap on a
            // narrow control the click matches the highlighted arrow.
            if (nextZone.contains (e.position))
                changeInGesture (true);
            else if (previousZone.contains (e.position))
                changeInGesture (false);
            else
            {
                setArrowHover (0);
                showChoiceMenu();
            }
        }
    }
    forwardModifiedClick (e);
}

void QMXIndexedControl::forwardModifiedClick (const MouseEvent& e)
{
    // Reads the live modifier state, not the one stored in the event. Only a linked, non-momentary
    // control passes the click on, with the position converted to the parent's coordinates.
    const auto mods = ModifierKeys::currentModifiers;
    if ((record.groupLink64 == 0 && record.groupLink32 == 0) || record.momentary == 1
        || ! (mods.isShiftDown() || mods.isCtrlDown()))
        return;
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

void QMXIndexedControl::mouseUp (const MouseEvent& e)
{
    if (pressed != 0)
    {
        // A momentary control falls back to its default on release, still inside the gesture.
        // Holding Shift skips this and leaves the value set.
        if (record.momentary == 1 && ! e.mods.isShiftDown())
        {
            // The press already started a flash through its step, so only a hold of more than 250
            // ms gets another on release.
            if (wallNowMs() - mouseDownTime > 250.0)
                indexedPainter->animators.start (Painter::commitFlash);
            parameter->setValueNotifyingHost (normaliseParameterValue (index, snapParameterValue (index, record.defaultValue)));
        }
        if (openGestures (QMXAudioParameter::mouseGesture) > 0)
            endGesture (QMXAudioParameter::mouseGesture);
    }
    QMXControl::mouseUp (e);
}

// hover is 0 for no arrow, 1 for previous and 2 for next, the numbering the painter's arrow loop
// uses. Exchanging the value shows whether it changed, so moving within one zone does not restart
// the animation.
void QMXIndexedControl::setArrowHover (int hover)
{
    if (indexedPainter->arrowHover.exchange (hover) != hover)
    {
        indexedPainter->animators.start (Painter::arrowHover);
        needsRepaint.store (1);
    }
}

void QMXIndexedControl::setTooltipToName()
{
    // Without choice tooltips the text is never switched to a choice, so there is nothing to put
    // back.
    if (! record.choiceTooltips.empty())
        setTooltipText (String::fromUTF8 (record.name.c_str()));
}

void QMXIndexedControl::mouseMove (const MouseEvent& e)
{
    if (isListKind())
        setArrowHover (nextZone.contains (e.position) ? 2 : previousZone.contains (e.position) ? 1 : 0);
    if (hitTestValueArea (e.position))
    {
        // The flag limits the text change to the moment the pointer enters or leaves the area. It
        // is set before updateTooltip, which reads it to choose between the choice text and the
        // name.
        if (hoverTooltip == 0)
        {
            hoverTooltip = 1;
            updateTooltip (currentPlainValue());
        }
    }
    else if (hoverTooltip == 1)
    {
        hoverTooltip = 0;
        setTooltipToName();
    }
    QMXControl::mouseMove (e);
}

void QMXIndexedControl::mouseExit (const MouseEvent& e)
{
    hoverTooltip = 0;
    setTooltipToName();
    setArrowHover (0);
    QMXControl::mouseExit (e);
}

void QMXIndexedControl::updateTooltip (float plain)
{
    if (record.choiceTooltips.empty())
        return;
    // The range is checked before the cast to an index, so a negative, too large or NaN value
    // shows the name. 2.0 picks the third entry.
    if (hoverTooltip != 0 && plain >= 0.0f && plain < static_cast<float> (record.choiceTooltips.size()))
        setTooltipText (String::fromUTF8 (record.choiceTooltips[static_cast<std::size_t> (plain)].c_str()));
    else
        setTooltipText (String::fromUTF8 (record.name.c_str()));
}

// --- stepping and keys ----------------------------------------------------------------------------------

void QMXIndexedControl::stepUp (const int* modifiers)
{
    // The mouse, arrow and Return paths all step through this override and its counterpart below,
    // so each of them gets the commit flash.
    QMXControl::stepUp (modifiers);
    indexedPainter->animators.start (Painter::commitFlash);
}

void QMXIndexedControl::stepDown (const int* modifiers)
{
    QMXControl::stepDown (modifiers);
    indexedPainter->animators.start (Painter::commitFlash);
}

void QMXIndexedControl::parameterValueChanged()
{
    updateTooltip (currentPlainValue());
    // an open menu is shown again so that it ticks the new value
    if (menuOpenCount > 0)
        showChoiceMenu();
}

void QMXIndexedControl::handleArrowKey (const QMXKeyEvent& event)
{
    // Auto-repeat keeps stepping within the gesture of the first press; handleKeyUp ends it.
    if (event.isRepeat == 0 && openGestures (QMXAudioParameter::keyboardGesture) == 0)
        beginGesture (QMXAudioParameter::keyboardGesture);
    const int bits = QMXControlMath::modifierBits (event.key.getModifiers());
    const int code = event.key.getKeyCode();
    // in a list, Up is the previous entry
    if (code == KeyPress::leftKey || code == KeyPress::upKey)
        stepDown (&bits);
    else
        stepUp (&bits);
}

bool QMXIndexedControl::handleKeyDown (QMXKeyEvent& event)
{
    // Return acts here only while no text has been typed; with text pending it goes to the base
    // class.
    if (event.key.getKeyCode() == KeyPress::returnKey && typedText.text.isEmpty()
        && (options.entryMode == 0 || options.entryMode == 2))
    {
        keyDownTime = static_cast<double> (event.eventTimeMs);
        // Two values need no menu, so Return flips them with a step. Otherwise it opens the menu,
        // and if one is already open the key is still consumed.
        if (! isListKind() && record.numberOfValues == 2.0f)
        {
            if (openGestures (QMXAudioParameter::keyboardGesture) == 0)
                beginGesture (QMXAudioParameter::keyboardGesture);
            const int bits = QMXControlMath::modifierBits (event.key.getModifiers());
            stepUp (&bits);
        }
        else if (menuOpenCount == 0)
        {
            showChoiceMenu();
        }
        return true;
    }
    return QMXControl::handleKeyDown (event);
}

bool QMXIndexedControl::handleKeyUp (QMXKeyEvent& event)
{
    // Without an open keyboard gesture this release does not belong to a step made here.
    if (openGestures (QMXAudioParameter::keyboardGesture) == 0)
        return QMXControl::handleKeyUp (event);
    // The return to the default comes before endGesture so that it belongs to the same gesture as
    // the press.
    if (record.momentary == 1 && ! event.key.getModifiers().isShiftDown())
        parameter->setValueNotifyingHost (normaliseParameterValue (index, snapParameterValue (index, record.defaultValue)));
    endGesture (QMXAudioParameter::keyboardGesture);
    if (static_cast<double> (event.eventTimeMs - event.pressTimeMs) > 250.0)
        indexedPainter->animators.start (Painter::commitFlash);
    return true;
}

// --- the choice menu ------------------------------------------------------------------------------------

PopupMenu QMXIndexedControl::buildChoiceMenu()
{
    PopupMenu menu;
    // Item IDs are the value plus 1, because a menu result of 0 means it was dismissed. Value 2
    // has ID 3, and menuFinished subtracts the 1 again.
    const int current = static_cast<int> (std::lround (currentPlainValue())) + 1;
    const auto& staged = indexedPainter->dataMover.getStaged();
    const auto& disabled = parameter->disabledValues;
    const int last = static_cast<int> (record.maximum);
    for (int v = 0; v <= last; ++v)
    {
        // Values flagged as disabled get no row at all, while unavailable ones get a row that
        // cannot be chosen. The flag list may be shorter than the value range; values beyond its
        // end count as not disabled.
        if (static_cast<std::size_t> (v) < disabled.size() && disabled[static_cast<std::size_t> (v)])
            continue;
        const bool enabled = parameter->isValueAvailable (static_cast<float> (v));
        auto drawing = QMDrawingData::buildChoiceLabel (drawingDocument, record.index, v, staged.language, staged.theme);

        PopupMenu::Item item;
        item.itemID = v + 1;
        item.isEnabled = enabled;
        item.isTicked = v + 1 == current;
        // A drawn row needs both a drawing for the value and the record's consent; failing either,
        // the row shows the value as text. The item holds the custom component by reference count,
        // so it is not deleted here.
        if (! drawing.mItems.empty() && record.menuDrawings != 0)
        {
            recolour (drawing, getColour (menuDrawingColour));
            item.customComponent = new QMXDrawableCustomComponent (item, drawing, drawing);
        }
        else
        {
            item.text = parameterValueToText (index, static_cast<float> (v), false, staged.language, false).text;
        }
        menu.addItem (std::move (item));
    }
    return menu;
}

void QMXIndexedControl::showChoiceMenu()
{
    const int current = static_cast<int> (std::lround (currentPlainValue())) + 1;
    auto menu = buildChoiceMenu();

    // A new menu replaces the open one: only its result may act, the old one only closes.
    const std::uint32_t generation = ++menuGeneration;
    // Counts the new menu before the old one is dismissed. On a re-show the count goes from 1 to
    // 2, and back to 1 when the replaced menu reports closed. The generation was raised first, so
    // that report is recognised as stale.
    menuOpenCount += 1;
    PopupMenu::dismissAllActiveMenus();
    keysBlocked = 1;
    onMenuOpen.emit (true);

    const auto options = PopupMenu::Options()
                             .withTargetScreenArea (menuAnchor.getScreenBounds())
                             .withMinimumWidth (roundToInt (valueArea.getWidth()))
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22)
                             .withInitiallySelectedItem (current);
    // The menu may close after the control is gone; the safe pointer then gives null and the
    // result is dropped.
    SafePointer<QMXIndexedControl> safe (this);
    mShowMenu (std::move (menu), options, [safe, generation] (int result) {
        if (auto* control = safe.getComponent())
            control->menuClosed (result, generation);
    });
    needsRepaint.store (1);
}

void QMXIndexedControl::menuClosed (int result, std::uint32_t generation)
{
    // Only the newest menu may set a value or release the keys.
    if (generation == menuGeneration)
    {
        menuFinished (result);
        return;
    }
    // a menu that a re-show replaced: its result is ignored, it only stops counting
    menuOpenCount = std::max (menuOpenCount - 1, 0);
    needsRepaint.store (1);
}

void QMXIndexedControl::menuFinished (int result)
{
    if (result == 0)
    {
        // a quick second click on the label dismisses the menu the first one opened: a reset
        if (wallNowMs() - mouseDownTime < 500.0 && keyEntryMode == 0)
        {
            beginGesture (QMXAudioParameter::mouseGesture);
            setPlainValue (record.defaultValue, true);
            endGesture (QMXAudioParameter::mouseGesture);
        }
    }
    else if (result > 0)
    {
        // Each choice gets its own gesture, since the menu answers after the opening click has
        // ended. Negative results fall through without touching the value.
        beginGesture (QMXAudioParameter::mouseGesture);
        setPlainValue (static_cast<float> (result - 1), true);
        endGesture (QMXAudioParameter::mouseGesture);
    }

    const int before = menuOpenCount;
    menuOpenCount = std::max (menuOpenCount - 1, 0);
    // The keys stay blocked and listeners hear nothing while another menu is still counted.
    if (before <= 1)
    {
        keysBlocked = 0;
        onMenuOpen.emit (false);
    }
    needsRepaint.store (1);
}

// --- painter ------------------------------------------------------------------------------------------

QMXIndexedControl::ControlPainter::ControlPainter (QMXIndexedControl* control, std::shared_ptr<const QMXControlRecord> r,
                                                   float initialValue)
    : Painter (control, animatorCount, std::move (r), initialValue)
{
}

void QMXIndexedControl::ControlPainter::paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    const auto& rec = *record;
    const auto plain = denormaliseAndSnapParameterValue (static_cast<unsigned> (rec.index), data.value);
    const int i = static_cast<int> (std::lround (plain));
    // The label is rebuilt only on request or when the shown value changes. The exchange stands
    // first so that the request is cleared even when the value has changed as well.
    if (needsRepaint.exchange (0) != 0 || mBuiltFor != i)
    {
        label = QMDrawingData::buildChoiceLabel (drawingDocument, rec.index, i, data.language, data.theme);
        mBuiltFor = i;
        mShortLabel = std::make_unique<QMXStyledText>();
        // Short text is prepared only when the value has no drawing, and an index outside the list
        // leaves it empty.
        if (label.mItems.empty() && i >= 0 && static_cast<std::size_t> (i) < rec.shortChoiceLabels.size())
            mShortLabel->addSegment (rec.shortChoiceLabels[static_cast<std::size_t> (i)],
                                    QMXTextStyle (QMXTextRegular, 14.0f, kyr::sliders::accentArgb (rec, data.theme), 1, 0xff111111u, 0.0f));
        mShortLabel->setReady (true);
    }
    const QMXColour3& accentRgb = rec.accent (data.theme);
    const std::uint32_t accent = kyr::sliders::argbOf (accentRgb, 1.0f);

    if (rec.controlKind == kindList || rec.controlKind == kindLongList)
    {
        // The accent colour is built into the glyph text, so a change of theme needs new glyphs.
        if (mGlyphTheme != data.theme)
        {
            const QMXTextStyle glyphStyle (QMXSymbols, 18.0f, accent, 1, 0xff111111u, 0.0f);
            const juce_wchar glyphs[2] = { previousGlyph, nextGlyph };
            for (std::size_t k = 0; k < 2; ++k)
            {
                mGlyphs[k] = std::make_unique<QMXStyledText>();
                mGlyphs[k]->addSegment (String::charToString (glyphs[k]).toStdString(), glyphStyle);
                mGlyphs[k]->setReady (true);
            }
            mGlyphTheme = data.theme;
        }
        const auto& hoverAnimator = animators[arrowHover];
        const bool longList = rec.controlKind == kindLongList;
        // Ordinary lists set the 4-wide arrow columns outside the value area, from 10 to 6 before
        // its left edge and 6 to 10 past its right. Long lists set them inside, 4 in from either
        // edge.
        const float xs[2] = { longList ? valueArea.getX() + 4.0f : valueArea.getX() - 10.0f,
                              longList ? valueArea.getRight() - 8.0f : valueArea.getRight() + 6.0f };
        for (int arrow = 1; arrow <= 2; ++arrow)
        {
            float& h = arrowHighlight[arrow];
            const float target = this->arrowHover.load() == arrow ? 1.0f : 0.0f;
            // While the hover animation runs, the highlight moves part of the way each frame; once
            // it stops it snaps to 0 or 1. A full highlight draws the arrow at 1.5 times its size
            // and full alpha, against 0.25 at rest.
            h = kyr::sliders::isGliding (hoverAnimator) ? kyr::sliders::easeTowards (h, target, hoverAnimator.decayPerFrame.load()) : target;
            const auto column = kyr::canvas::QMXRect::makeXYWH (xs[arrow - 1], valueArea.getY(), 4.0f, valueArea.getHeight());
            const float cx = (column.left + column.right) / 2.0f;
            const float cy = (column.top + column.bottom) / 2.0f;
            canvas->save();
            // Moving the centre to the origin and back makes the arrow grow about its own middle.
            canvas->translate (cx, cy);
            canvas->scale (1.0f + 0.5f * h, 1.0f + 0.5f * h);
            canvas->translate (-cx, -cy);
            auto& glyph = *mGlyphs[static_cast<std::size_t> (arrow - 1)];
            glyph.setAlpha (0.25f + 0.75f * h);
            glyph.draw (*canvas, column, 1.0f);
            canvas->restore();
        }
    }

    // These are the resting values. During a flash f rises from 0 to 1 at the midpoint and falls
    // back, so the box grows by up to 3 units a side and the label by up to 15 percent, both
    // ending where they began.
    float p = 1.0f;
    float f = 0.0f;
    if (animators[commitFlash].running.load() != 0)
    {
        p = animators[commitFlash].progress.load();
        f = std::sin (p * std::numbers::pi_v<float>);
    }
    float fill = i != 0 ? 1.0f : 0.0f;
    // A momentary control fades with the flash: at p = 0.25 the fill is 0.5 when on and about 0.87
    // when off. At rest p is 1, which gives exactly 1 or 0.
    if (rec.momentary == 1)
        fill = i != 0 ? std::sqrt (p) : std::sqrt (1.0f - p);

    const auto box = toCanvas (valueArea.expanded (3.0f * f));
    const float radius = rec.cornerRadius;
    const auto drawBox = [&] (std::uint32_t argb, bool stroke, float blurRadius = 0.0f) {
        QMXPaint paint (argb);
        paint.setAntiAlias (true);
        if (stroke)
        {
            paint.setStyle (QMXPaintStyle::stroke);
            paint.setStrokeWidth (1.0f);
        }
        if (blurRadius > 0.0f)
            paint.setMaskFilter (kyr::canvas::QMXMaskFilter::makeBlur (kyr::canvas::QMXBlurStyle::normal,
                                                                      kyr::canvas::QMXMaskFilter::radiusToSigma (blurRadius)));
        canvas->drawRoundRect (box, radius, paint);
    };
    // The clamp keeps the result a valid alpha byte; 0.5 gives 127.5, rounded to 128.
    const auto alphaOf = [] (float a) { return static_cast<int> (std::lround (std::clamp (a, 0.0f, 1.0f) * 255.0f)); };
    const auto tinted = [accent] (int alpha) { return kyr::sliders::withAlphaByte (accent, alpha); };
    const bool momentary = rec.momentary == 1;
    const bool switchKind = rec.controlKind == kindSwitch;
    // A style without a case here draws no box, only the label and any arrows.
    switch (rec.controlStyle)
    {
        case 1:
            if (momentary)
            {
                drawBox (tinted (128), true);
                // The fill stays at 30 percent at most, so the label over it remains readable.
                drawBox (tinted (alphaOf (0.3f * fill)), false);
            }
            else if (switchKind)
            {
                drawBox (tinted (alphaOf (fill)), false);
                // When off, a faint outline stands in for the missing fill and keeps the switch
                // visible.
                if (fill == 0.0f)
                    drawBox (tinted (38), true);
            }
            else
            {
                drawBox (tinted (128), true);
            }
            break;
        case 2:
            if (switchKind)
            {
                // The outline fades out as the fill comes in: off gives an outline alpha of 128
                // and no fill, on gives the reverse with a fill of 255.
                drawBox (tinted (alphaOf ((1.0f - fill) * 0.5f)), true);
                drawBox (tinted (alphaOf (fill)), false);
            }
            else
            {
                drawBox (accent, false);
            }
            break;
        case 3:
            drawBox (accent, false);
            drawBox (0x2b000000u, true, 0.5f);
            break;
        case 4:
            if (switchKind && fill != 0.0f)
                drawBox (tinted (alphaOf (fill)), false);
            break;
        case 8:
            if (switchKind)
            {
                // The box is opaque in both states, so on is shown by darkening the accent to
                // about 71 percent.
                const float k = fill != 0.0f ? 0.71428573f : 1.0f;
                drawBox (kyr::sliders::argbOf ({ accentRgb.r * k, accentRgb.g * k, accentRgb.b * k }, 1.0f), false);
            }
            break;
        case 11:
            if (momentary)
            {
                drawBox (tinted (64), true);
                drawBox (tinted (alphaOf (0.3f * fill)), false);
            }
            break;
        default:
            break;
    }

    const auto area = toCanvas (valueArea);
    if (! label.mItems.empty())
    {
        const auto b = QMXDrawableCustomComponent::getBounds (label);
        const float scale = 1.0f + 0.15f * f;
        canvas->save();
        // Read from the last call up: the label's centre goes to the origin, is scaled there and
        // then moved to the centre of the value area, so it grows in place wherever its own
        // coordinates lie.
        canvas->translate (valueArea.getCentreX(), valueArea.getCentreY());
        canvas->scale (scale, scale);
        canvas->translate (-(b.left + b.right) / 2.0f, -(b.top + b.bottom) / 2.0f);
        // Set on each paint because the cached label outlives changes of the inactive state; fully
        // inactive gives 0.75.
        label.mAlpha = 1.0f - data.inactive * 0.25f;
        label.draw (*canvas);
        canvas->restore();
    }
    else
    {
        mShortLabel->draw (*canvas, area, 1.0f);
    }
}
} // namespace juce
