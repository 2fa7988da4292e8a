/*
 * Keeps a button's entries, selection and hover state on the component side and draws them from a
 * painter on the render thread. The two sides share the painter's data mover, its atomic entry
 * pointer, its animators and the scaffold's colours. Setters and input handlers update these and
 * raise dirty, which updateAnimations turns into a repaint request. Each paint takes one copy of
 * the data, draws the shape, draws the label over it and then steps the animators for the next
 * frame. The row at the end lays out two such buttons.
 */
#include "gui/buttons/QMXTextButton.h"

#include "gui/buttons/QMXJucePath.h"
#include "gui/core/QMXComponentUtils.h"
#include "platform/canvas/QMXImageFilter.h"
#include "platform/canvas/QMXMaskFilter.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
constexpr std::uint32_t transparentBlack = 0x00000000u;

// the check mark: non-zero winding, one closed contour (JUCE's binary path format)
constexpr std::uint8_t checkMarkData[] = {
    0x6e, 0x6d, 0x20, 0xd2, 0xca, 0x40, 0x80, 0xb7, 0x94, 0x40, 0x6c, 0x1f, 0xf4, 0xf7, 0x40, 0x01, 0x4d, 0x7c, 0x40,
    0x6c, 0xb0, 0x83, 0x1b, 0x41, 0xec, 0x4c, 0xfc, 0x40, 0x6c, 0xb0, 0xf2, 0x04, 0x41, 0xec, 0x4c, 0xfc, 0x40, 0x6c,
    0xbc, 0x05, 0x44, 0x41, 0x00, 0x00, 0x00, 0x00, 0x6c, 0xbc, 0x96, 0x5a, 0x41, 0x0e, 0x88, 0x34, 0x3f, 0x6c, 0x30,
    0x3b, 0x10, 0x41, 0x00, 0x00, 0x20, 0x41, 0x6c, 0x20, 0xd2, 0xca, 0x40, 0x80, 0xb7, 0x94, 0x40, 0x63
};

// the check mark loaded from its data and fitted, keeping its proportions, into (0, 0, 1.5, 0.75)
Path unitCheckMark()
{
    Path path;
    path.loadPathFromData (checkMarkData, sizeof (checkMarkData));
    path.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, 1.5f, 0.75f, true, Justification::centred));
    return path;
}

// m = 0 gives from and m = 1 gives to; paintShape passes the clamped selection glide.
std::uint32_t interpolate (std::uint32_t from, std::uint32_t to, float m)
{
    return Colour (from).interpolatedWith (Colour (to), m).getARGB();
}

std::uint32_t overlay (std::uint32_t base, std::uint32_t over)
{
    return Colour (base).overlaidWith (Colour (over)).getARGB();
}

kyr::canvas::QMXPaint strokePaint (std::uint32_t argb, float width)
{
    kyr::canvas::QMXPaint paint (argb);
    paint.setAntiAlias (true);
    paint.setStyle (kyr::canvas::QMXPaintStyle::stroke);
    paint.setStrokeWidth (width);
    return paint;
}

kyr::canvas::QMXPaint fillPaint (std::uint32_t argb)
{
    kyr::canvas::QMXPaint paint (argb);
    paint.setAntiAlias (true);
    return paint;
}
} // namespace

// --- button -----------------------------------------------------------------------------------------

QMXTextButton::QMXTextButton (int buttonId, int count)
    : id (buttonId),
      entryCount (std::max (1, count))
{
    setMouseClickGrabsKeyboardFocus (false);
    entries.resize (static_cast<std::size_t> (entryCount));
    weights.assign (static_cast<std::size_t> (entryCount), 1.0f);

    // A single-entry button stays at index 0, so its selected colours remain transparent; with
    // several entries, an index other than 0 darkens the shape.
    const bool several = entryCount > 1;
    scaffold->setColour (background, transparentBlack);
    scaffold->setColour (outline, transparentBlack);
    scaffold->setColour (selectedBackground, several ? 0x66000000u : transparentBlack);
    scaffold->setColour (selectedOutline, several ? 0x40000000u : transparentBlack);
    scaffold->setColour (hoverBackground, 0x1a000000u);
    scaffold->setColour (hoverOutline, transparentBlack);

    painter = std::make_shared<Painter> (scaffold, 2);
    setPainter (painter);
    // The entry is still null here. paintLabel accepts that and draws no label until a setter
    // publishes content.
    painter->buttonData.store (entries[selected]);
    changePainterData ([] (Painter::Data& d) {
        d.weight = 1.0f;
        d.flash = 1.0f;
    });

    auto& anims = painter->animators;
    anims[Painter::press].setDurationMs (125.0f);
    anims.start (Painter::press);
    anims[Painter::flash].setDurationMs (500.0f);
    anims[Painter::flash].skipAnimation = 0;
    anims[Painter::flash].onFinished.connect (this, &QMXTextButton::emitFlashFinished);
    dirty = true;
}

QMXTextButton::~QMXTextButton() = default;

// Callers set just the fields they are concerned with, so the write handle has to start from the
// last committed values. The handle lives until the function returns; do not keep a reference to
// the data beyond the callback.
template <typename Change>
void QMXTextButton::changePainterData (Change&& change)
{
    auto w = painter->dataMover.write();
    change (*w);
}

// The entry is filled and marked ready while this function holds the sole reference, then returned
// as const, so the render thread cannot meet half-built text.
std::shared_ptr<const QMXTextButton::ButtonData> QMXTextButton::textEntry (std::string_view text, const QMXTextStyle& style)
{
    auto data = std::make_shared<ButtonData>();
    data->text = std::make_unique<QMXStyledText>();
    data->text->addSegment (text, style);
    data->text->setReady (true);
    return data;
}

std::shared_ptr<const QMXTextButton::ButtonData> QMXTextButton::getEntry (unsigned index) const
{
    return index < entries.size() ? entries[index] : nullptr;
}

// Hands the current entry to the render thread. paintLabel holds its own reference while drawing,
// so an entry replaced in mid-frame lives until that frame is done with it. Call this after a
// change to selected or to the selected slot.
void QMXTextButton::publishSelected()
{
    painter->buttonData.store (entries[selected]);
}

void QMXTextButton::setText (std::string_view text, const QMXTextStyle& style)
{
    // All slots share one object, which works because published entries are immutable; a later
    // setEntry replaces its own slot and leaves the others.
    std::fill (entries.begin(), entries.end(), textEntry (text, style));
    publishSelected();
    dirty = true;
}

void QMXTextButton::setEntry (unsigned index, std::string_view text, const QMXTextStyle& style)
{
    if (index >= entries.size())
        return;
    entries[index] = textEntry (text, style);
    // A change to an entry that is not shown stays in its slot until setSelectedIndex publishes
    // it.
    if (index == selected)
        publishSelected();
    dirty = true;
}

// Puts the same paragraph into every entry, not just the selected one. With restart, the label
// also makes its press pulse.
void QMXTextButton::setEntryParagraph (std::shared_ptr<const QMXParagraph> paragraph, bool restart)
{
    auto data = std::make_shared<ButtonData>();
    data->paragraph = std::move (paragraph);
    std::shared_ptr<const ButtonData> shared = std::move (data);
    std::fill (entries.begin(), entries.end(), shared);
    publishSelected();
    if (restart)
        painter->animators.start (Painter::press);
    dirty = true;
}

void QMXTextButton::setEntryDrawing (unsigned index, const QMXDrawingList& drawing)
{
    if (index >= entries.size())
        return;
    auto data = std::make_shared<ButtonData>();
    data->drawing = std::make_unique<QMXDrawingList>();
    // The entry gets its own list, filled from the caller's items and alpha, so the caller's list
    // need not outlive the call.
    data->drawing->mItems = drawing.mItems;
    data->drawing->mAlpha = drawing.mAlpha;
    entries[index] = std::move (data);
    if (index == selected)
        publishSelected();
    dirty = true;
}

void QMXTextButton::setSelectedIndex (unsigned index, bool animate)
{
    if (index >= static_cast<unsigned> (entryCount))
        return;
    // Starts before the test for an unchanged index, so a click on a button with one entry, or one
    // that does not cycle, still pulses.
    if (animate)
        painter->animators.start (Painter::press);
    if (index == selected)
        return;
    selected = index;
    publishSelected();
    // The painter knows just off (index 0) or on (any other index). The weight is read when the
    // index changes, so weights must keep at least entryCount elements, and a new weight for the
    // shown entry waits until that entry is selected again.
    changePainterData ([this] (Painter::Data& d) {
        d.selected = selected != 0 ? 1 : 0;
        d.weight = weights[selected];
    });
    applyClickable();
    dirty = true;
}

// Blocks or restores mouse input for the entry now shown, so it must run after each change of
// selected or of the list. It concerns the mouse alone: keyPressed does not look at the list.
void QMXTextButton::applyClickable()
{
    const bool blocked = std::find (nonClickableEntries.begin(), nonClickableEntries.end(), selected) != nonClickableEntries.end();
    setInterceptsMouseClicks (! blocked, ! blocked);
}

void QMXTextButton::updateClickable()
{
    // The search keeps 0 from being added twice when this is called again.
    if (std::find (nonClickableEntries.begin(), nonClickableEntries.end(), 0u) == nonClickableEntries.end())
        nonClickableEntries.push_back (0);
    applyClickable();
    dirty = true;
}

void QMXTextButton::setOutlineVisible (bool visible)
{
    changePainterData ([visible] (Painter::Data& d) { d.outlineVisible = visible ? 1 : 0; });
    dirty = true;
}

void QMXTextButton::setDropShadow (bool shadow)
{
    changePainterData ([shadow] (Painter::Data& d) { d.dropShadow = shadow ? 1 : 0; });
    dirty = true;
}

void QMXTextButton::setShape (std::int32_t shape)
{
    changePainterData ([shape] (Painter::Data& d) { d.shape = shape; });
    dirty = true;
}

void QMXTextButton::setHoverColour (int which, std::uint32_t argb)
{
    // The offset relies on hoverOutline following hoverBackground in ColourSlot: 0 reaches slot 4
    // and 1 reaches slot 5.
    scaffold->setColour (hoverBackground + which, argb);
    dirty = true;
}

// With press no longer running, the next paint uses no pulse and sets the selection glide straight
// to its target.
void QMXTextButton::stopAnimations()
{
    for (auto& a : painter->animators)
    {
        a.running.store (0);
        a.progress.store (1.0f);
    }
    changePainterData ([] (Painter::Data& d) { d.hovered = 0; });
    dirty = true;
}

// Connected to the flash animator's onFinished in the constructor, so it runs inside
// updateAnimations; opacity is restored before listeners hear of the end.
void QMXTextButton::emitFlashFinished()
{
    // the last frames of the flash may have been drawn before it reached its end: rest at full opacity
    changePainterData ([] (Painter::Data& d) { d.flash = 1.0f; });
    flashFinished.emit (static_cast<unsigned> (id));
}

void QMXTextButton::mouseEnter (const MouseEvent&)
{
    changePainterData ([] (Painter::Data& d) { d.hovered = 1; });
    if (handCursor)
        setMouseCursor (MouseCursor::PointingHandCursor);
    setHovered (true);
    if (tooltipsEnabled)
        show();
    dirty = true;
}

void QMXTextButton::mouseExit (const MouseEvent&)
{
    clearHoverState();
}

void QMXTextButton::clearHoverState()
{
    if (QMXTooltipClient::isShowing())
        hide();
    setHovered (false);
    changePainterData ([] (Painter::Data& d) { d.hovered = 0; });
    // Reset whatever handCursor says, so switching that option off during a hover does not leave
    // the hand behind.
    setMouseCursor (MouseCursor::NormalCursor);
    dirty = true;
}

// Steps with wrap-around when cycling: with 3 entries, index 2 goes to (2 + 1) % 3 = 0. Listeners
// receive the index after the step, then the button's id.
void QMXTextButton::clickSelect()
{
    const unsigned next = cycleOnClick ? (selected + 1) % static_cast<unsigned> (entryCount) : selected;
    setSelectedIndex (next, true);
    clicked.emit (selected, static_cast<unsigned> (id));
}

void QMXTextButton::mouseDown (const MouseEvent& event)
{
    if (! getWantsKeyboardFocus() || ! isEnabled())
        QMXComponentUtils::focusEditor (this);
    if (QMXTooltipClient::isShowing())
        hide();
    setHovered (false);

    // A right press neither selects nor emits. The event is passed on unconverted, so its position
    // is still relative to this button.
    if (event.mods.isRightButtonDown())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (event);
        return;
    }

    // The mouse button bits must go first, or the pressed button would defeat the equality tests.
    // The match is exact: Alt alone or Ctrl alone emits its own signal and leaves the selection,
    // while Shift or Alt+Shift counts as a plain click.
    const int flags = event.mods.withoutMouseButtons().getRawFlags();
    if (flags == ModifierKeys::altModifier)
        altClicked.emit();
    else if (flags == ModifierKeys::ctrlModifier)
        ctrlClicked.emit();
    else
        clickSelect();
}

bool QMXTextButton::keyPressed (const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey && isEnabled())
    {
        clickSelect();
        return true;
    }
    if (key.getKeyCode() == KeyPress::tabKey)
    {
        // Shift alone moves backwards; Tab with no modifier or another combination moves forwards.
        moveFocus (key.getModifiers().getRawFlags() != ModifierKeys::shiftModifier);
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        moveFocus (false);
        return true;
    }
    return false;
}

void QMXTextButton::moveFocus (bool forward)
{
    moveKeyboardFocusToSibling (forward);
}

void QMXTextButton::focusGained (FocusChangeType)
{
    // paintShape draws focus state 1 like a hover, so a focus change needs a repaint.
    dirty = true;
}

void QMXTextButton::focusLost (FocusChangeType)
{
    dirty = true;
}

void QMXTextButton::resized()
{
    const float area = static_cast<float> (getWidth()) * static_cast<float> (getHeight());
    // The growth at the pulse's peak shrinks as the button gets larger: 100 x 25 gives 5 / 50 =
    // 0.1, a label 10% larger, and 400 x 25 gives 0.05.
    changePainterData ([area] (Painter::Data& d) { d.pulseSize = 5.0f / std::sqrt (area); });
}

// Returns whether a repaint was requested. dirty is cleared at the start, so a change made by a
// finish handler further down is kept for the next call.
bool QMXTextButton::updateAnimations (bool force)
{
    auto& anims = painter->animators;
    bool needed = dirty;
    dirty = false;
    if (! needed)
        needed = std::any_of (anims.begin(), anims.end(), [] (const QMXAnimator& a) { return a.running.load() != 0; }) || force;

    // Must precede the loop below: a flash that ends in this call has its opacity put back to 1
    // there, and this level would overwrite it.
    if (anims[Painter::flash].running.load() != 0)
    {
        const float level = Painter::flashLevel (anims[Painter::flash].progress.load());
        changePainterData ([level] (Painter::Data& d) { d.flash = level; });
        needed = true;
    }

    for (auto& a : anims)
    {
        // The exchange reads and clears the flag in one step, so one completion is reported once.
        if (a.finished.exchange (0) != 0)
            a.onFinished.emit();
        a.skipAnimation = 0;
        a.finalFramePending.store (0);
    }

    if (needed)
        markNeedsRepaint();
    return needed;
}

// --- painter ----------------------------------------------------------------------------------------

QMXTextButton::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, std::size_t count)
    : PainterBase (count),
      mScaffold (scaffold)
{
}

// One dip per run: 1 at progress 0, 0.675 at 0.25, 0.35 at 0.5 and back to 1 at the end, so the
// flash starts and stops without a jump.
float QMXTextButton::Painter::flashLevel (float progress) noexcept
{
    const float c = std::cos (MathConstants<float>::pi * progress);
    return 0.35f + 0.65f * c * c;
}

kyr::canvas::QMXPath QMXTextButton::Painter::checkMark()
{
    return juceToQMXPath (unitCheckMark());
}

void QMXTextButton::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // The lock keeps the scaffold alive for the whole frame. If it is gone, nothing is drawn and
    // the animators do not advance.
    const auto scaffold = mScaffold.lock();
    const Data* newest = dataMover.read();
    if (canvas == nullptr || scaffold == nullptr || newest == nullptr)
        return;
    const Data data = *newest;
    const float w = static_cast<float> (scaffold->mBounds[2]);
    const float h = static_cast<float> (scaffold->mBounds[3]);

    const auto& pressAnim = animators[press];
    const bool pressRunning = pressAnim.running.load() != 0;
    const float p = pressAnim.progress.load();
    // The inner sine makes the pulse rise faster than it falls: progress 0 gives 0, 1/3 gives
    // sin(0.5 pi) = 1, the peak, and 1 gives 0 again.
    const float pulse = pressRunning ? std::sin (std::sin (p * MathConstants<float>::halfPi) * MathConstants<float>::pi) : 0.0f;

    const float target = data.selected != 0 ? 1.0f : 0.0f;
    // While the press runs, each frame keeps the decay fraction of the remaining distance: with a
    // decay of 0.5, going from 0 to 1 passes 0.5, 0.75 and 0.875. Otherwise the value jumps to its
    // target, as after a change without animation.
    if (pressRunning && p < 1.0f)
        selection = (selection - target) * pressAnim.decayPerFrame.load() + target;
    else
        selection = target;
    const float m = std::clamp (selection, 0.0f, 1.0f);

    // Drawn before the layer is opened, so flash, weight and drop shadow affect the label alone.
    paintShape (*canvas, data, w, h, m, scaffold->mFocusState, *scaffold);

    const float k = data.pulseSize * pulse + 1.0f;
    const float opacity = data.flash * data.weight;
    // Restoring to this count closes the label's save and, if one was opened, the layer, so both
    // paths end with a balanced canvas.
    const int saved = canvas->getSaveCount();
    if (opacity != 1.0f || data.dropShadow != 0)
    {
        kyr::canvas::QMXPaint layer;
        if (data.dropShadow != 0)
        {
            const float sigma = kyr::canvas::QMXMaskFilter::radiusToSigma (1.0f);
            layer.setImageFilter (kyr::canvas::QMXImageFilter::makeDropShadow (0.0f, 0.0f, sigma, sigma, 0x2b000000u));
        }
        // A flash at its lowest with weight 1 gives 0.35 * 255 = 89.25, hence alpha 89.
        if (opacity != 1.0f)
            layer.setAlpha (static_cast<std::uint8_t> (std::lround (std::clamp (opacity, 0.0f, 1.0f) * 255.0f)));
        canvas->saveLayer (nullptr, &layer);
    }
    canvas->save();
    canvas->translate (data.labelOffsetX, data.labelOffsetY);
    paintLabel (*canvas, data, w, h, k);
    canvas->restoreToCount (saved);

    // Stepped last, so the whole frame is drawn from the same progress values.
    for (auto& a : animators)
        a.advanceFrame();
}

void QMXTextButton::Painter::paintShape (kyr::canvas::QMXCanvas& canvas, const Data& data, float w, float h, float m,
                                         std::uint32_t focusState, const QMXSkiaComponent::Scaffold& scaffold)
{
    using kyr::canvas::QMXRect;
    std::uint32_t fill = interpolate (scaffold.getColour (background), scaffold.getColour (selectedBackground), m);
    std::uint32_t line = interpolate (scaffold.getColour (outline), scaffold.getColour (selectedOutline), m);
    if (data.hovered != 0 || focusState == 1)
    {
        fill = overlay (fill, scaffold.getColour (hoverBackground));
        line = overlay (line, scaffold.getColour (hoverOutline));
    }

    switch (data.shape)
    {
        case circle:
        {
            // The radius follows the width alone; the height just moves the centre.
            canvas.drawCircle (w * 0.5f, h * 0.5f, w * 0.5f, fillPaint (fill));
            if (data.outlineVisible != 0)
            {
                // For w = 20 the ring has its centre at 9.75 + 0.25 = 10, like the disc, and
                // radius 9.75. The max keeps tiny sizes from giving a negative radius.
                const float ow = std::max (w - 0.5f, 0.0f), oh = std::max (h - 0.5f, 0.0f);
                canvas.drawCircle (ow * 0.5f + 0.25f, oh * 0.5f + 0.25f, ow * 0.5f, strokePaint (line, 1.0f));
            }
            break;
        }
        case rectangle:
            canvas.drawRect (QMXRect::makeXYWH (0.0f, 0.0f, w, h), fillPaint (fill));
            break;
        case roundedRectangle:
            canvas.drawRoundRect (QMXRect::makeXYWH (0.0f, 0.0f, w, h), 2.0f, fillPaint (fill));
            // The half-unit inset centres the 1-wide stroke so that it stays within the bounds.
            if (data.outlineVisible != 0)
                canvas.drawRoundRect (QMXRect { 0.5f, 0.5f, w - 0.5f, h - 0.5f }, 2.0f, strokePaint (line, 1.0f));
            break;
        case checkBox:
        {
            // The box is sized by height and stops growing at h = 20: there u = 15 * 1.1 = 16.5
            // and v = 1.75, while h = 16 gives 13.2 and 1.4.
            const float u = std::min (15.0f, 0.75f * h) * 1.1f;
            const float v = (h - u) * 0.5f;
            if (data.outlineVisible != 0)
            {
                const bool focused = focusState == 1;
                canvas.drawRoundRect (QMXRect { 0.5f, v, u + 0.5f, v + u }, 2.0f,
                                      strokePaint (scaffold.getColour (focused ? 0x1000206 : 0x1000205), focused ? 2.0f : 1.0f));
            }
            // Tests the flag instead of the glide m, so the mark appears and vanishes at once.
            if (data.selected != 0)
            {
                Path mark = unitCheckMark();
                // Leaves 4 at the sides and 5 above and below: u = 16.5 gives an area of 8.5 x
                // 6.5. Proportions are not kept, so the mark stretches to fill it.
                mark.applyTransform (mark.getTransformToScaleToFit (4.5f, v + 5.0f, std::max (u - 8.0f, 0.0f),
                                                                   std::max (u - 10.0f, 0.0f), false, Justification::centred));
                canvas.drawPath (juceToQMXPath (mark), fillPaint (scaffold.getColour (0x1006502)));
            }
            break;
        }
        default:
            break;
    }
}

void QMXTextButton::Painter::paintLabel (kyr::canvas::QMXCanvas& canvas, const Data&, float w, float h, float k)
{
    // This local reference keeps the entry alive if another one is published during the draw.
    const auto entry = buttonData.load();
    if (entry == nullptr)
        return;
    const auto rect = kyr::canvas::QMXRect::makeXYWH (0.0f, 0.0f, w, h);
    if (entry->text != nullptr)
    {
        entry->text->draw (canvas, rect, k);
    }
    else if (entry->drawing != nullptr)
    {
        Rectangle<float> bounds;
        // A union with an empty rectangle yields the other one, so the initial value does not pull
        // the origin into the bounds.
        for (const auto& item : entry->drawing->mItems)
            bounds = bounds.getUnion ({ item.mBounds[0], item.mBounds[1], item.mBounds[2], item.mBounds[3] });
        // Centres the scaled size: w = 100, a drawing 40 wide and k = 1.1 give 50 - 22 = 28, so it
        // spans 28 to 72. This counts on the drawing's bounds starting at (0, 0).
        canvas.translate (w * 0.5f - k * bounds.getWidth() * 0.5f, h * 0.5f - k * bounds.getHeight() * 0.5f);
        canvas.scale (k, k);
        entry->drawing->draw (canvas);
    }
    else if (entry->paragraph != nullptr)
    {
        if (k != 1.0f)
        {
            // Scales about the button's centre; without the two shifts the paragraph would grow
            // away from the top left corner.
            canvas.translate (w * 0.5f, h * 0.5f);
            canvas.scale (k, k);
            canvas.translate (-w * 0.5f, -h * 0.5f);
        }
        entry->paragraph->paint (canvas, rect);
    }
}

// --- row --------------------------------------------------------------------------------------------

QMXTextButtonRow::QMXTextButtonRow (Point<int> size, Point<int> spacing)
    : buttonWidth (size.x),
      buttonHeight (size.y),
      gap (spacing.x),
      margin (spacing.y)
{
    // The row itself takes no clicks, so those in the gap or margins pass through it, while its
    // buttons still receive theirs.
    setInterceptsMouseClicks (false, true);
    for (int i = 0; i < 2; ++i)
    {
        auto button = std::make_shared<QMXTextButton> (i, 2);
        // With size 40 x 20, gap 4 and margin 3, the buttons sit at x = 0 and 44, y = 3, and the
        // row becomes 84 x 26.
        button->setBounds (i * (gap + buttonWidth), margin, buttonWidth, buttonHeight);
        buttons.push_back (button);
        addChild (button, true);
    }
    setSize (2 * buttonWidth + gap, buttonHeight + 2 * margin);
}
} // namespace juce
