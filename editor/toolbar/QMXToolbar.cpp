/*
 * Creates, styles and places the buttons of one toolbar, those whose row in the layout table
 * equals toolbarId. Construction and look-and-feel changes both run through createButton, which
 * builds a missing button or restyles an existing one, with applyStyle choosing labels, shape and
 * colours by id. What a button shows later is set by entry index, entry 1 being the brighter
 * variant of a two-label button. Since getButton throws for a missing id, the update methods rely
 * on the layout giving this toolbar the ids they name.
 */
#include "editor/toolbar/QMXToolbar.h"

#include "definition/QMXProductTables.h"
#include "editor/QMXUIScale.h"
#include "gui/text/QMXTextStyle.h"
#include "vector/KYRCheckedAccess.h"

#include <cmath>

namespace juce
{
namespace
{
constexpr std::uint32_t transparentWhite = 0x00FFFFFFu;
constexpr std::uint32_t iconColour = 0xF2FFFFFFu;
constexpr int symbolFont = 3;

constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha) noexcept
{
    // Replaces the alpha byte and keeps the colour: 0xF2FFFFFF with alpha 63 becomes 0x3FFFFFFF.
    // alpha has to stay within 0 to 255, as higher bits are shifted out.
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

QMXTextStyle labelStyle (int fontId, float size, std::uint32_t colour)
{
    return QMXTextStyle (fontId, size, colour, 1, 0xff111111u, 0.0f);
}

std::uint32_t iconOf (int id)
{
    switch (id)
    {
        case 12: return 0xE104;
        case 13: return 0xE11E;
        case 14: return 0xE11B;
        case 15: return 0xE11C;
        case 16: return 0xE11D;
        case 17: return 0xE23B;
        case 18: return 0xE23A;
        case 19: return 0xE120;
        default: return 0;
    }
}

// a label for the off entry and one for the on entry
void setTwoLabels (QMXTextButton& b, std::string_view text, int fontId, float size, std::uint32_t off, std::uint32_t on)
{
    b.setEntry (0, text, labelStyle (fontId, size, off));
    b.setEntry (1, text, labelStyle (fontId, size, on));
}

void setColours (QMXTextButton& b, std::initializer_list<int> slots, std::uint32_t argb)
{
    for (const int slot : slots)
        b.getScaffold()->setColour (slot, argb);
}
} // namespace

std::string QMXToolbar::glyph (std::uint32_t codePoint)
{
    // The symbol font is addressed by code point, passed on as UTF-8: 0xE207 becomes the three
    // bytes EE 88 87.
    return String::charToString (static_cast<juce_wchar> (codePoint)).toStdString();
}

QMXToolbar::QMXToolbar (int id) : toolbarId (id)
{
    for (const auto& [buttonId, row] : taskButtonLayout())
        if (row.row == toolbarId)
            createButton (buttonId);
}

QMXToolbar::~QMXToolbar()
{
    // The children go first, since the map owns the buttons and the component only refers to them.
    removeAllChildren();
    buttons.clear();
}

QMXTextButton& QMXToolbar::getButton (int id) const { return *kyr::checkedAt (buttons, id); }

void QMXToolbar::createButton (int id)
{
    // operator[] inserts an empty slot for a new id, so only the first call builds a button. Later
    // calls restyle the same object, which keeps the click connections the editor made; a
    // replacement would lose them.
    auto& slot = buttons[id];
    if (slot == nullptr)
        slot = std::make_unique<QMXTextButton> (id, 2);
    auto& button = *slot;
    applyStyle (button, id);
    button.setTooltipText (String::fromUTF8 (getButtonName (id).c_str()));
    if (button.getParentComponent() != this)
        addAndMakeVisible (button, -1);
}

void QMXToolbar::applyStyle (QMXTextButton& b, int id)
{
    const std::uint32_t base = b.getColour (labelColourId);
    b.setWantsKeyboardFocus (false);

    switch (id)
    {
        case 4:
        case 5:
            // Entry 0 is the dim label, alpha 89 of 255 or about 35 percent, and entry 1 the full
            // one. With cycleOnClick off, a click does not flip them; setUndoRedoState picks the
            // entry.
            setTwoLabels (b, glyph (id == 4 ? 0xE110 : 0xE111), symbolFont, 14.0f, withAlpha (base, 89), withAlpha (base, 255));
            b.setShape (QMXTextButton::rectangle);
            b.setOutlineVisible (false);
            b.cycleOnClick = false;
            setColours (b, { 0, 2 }, transparentWhite);
            b.updateClickable();
            break;
        case 6:
        case 8:
            b.setText (glyph (id == 6 ? 0xE80A : 0xE80B), labelStyle (symbolFont, 18.0f, base));
            b.setShape (QMXTextButton::rectangle);
            b.cycleOnClick = false;
            setColours (b, { 4 }, withAlpha (base, 38));
            break;
        case 7:
            // The name is filled in by QMXMainToolbar::refreshPresetLabel, so each restyling
            // blanks it until that runs again.
            b.setText ("", labelStyle (0, 14.0f, base));
            b.setShape (QMXTextButton::rectangle);
            b.cycleOnClick = true;
            setColours (b, { 0, 1, 3, 5 }, transparentWhite);
            setColours (b, { 2, 4 }, withAlpha (base, 38));
            break;
        case 9:
        case 11:
            setTwoLabels (b, id == 9 ? "A" : "B", symbolFont, 15.0f, withAlpha (base, 89), base);
            b.setShape (QMXTextButton::roundedRectangle);
            b.setOutlineVisible (true);
            b.cycleOnClick = false;
            setColours (b, { 0, 2 }, transparentWhite);
            setColours (b, { 1 }, withAlpha (base, 0));
            setColours (b, { 3 }, withAlpha (base, 128));
            setColours (b, { 4 }, withAlpha (base, 38));
            break;
        case 10:
            // No label is set here, and getButtonName has no name for 10: updateABState supplies
            // both the symbol and the tooltip.
            b.setShape (QMXTextButton::roundedRectangle);
            b.cycleOnClick = false;
            break;
        case 12:
        case 13:
        case 15:
        case 19:
        case 14:
        case 16:
            b.setText (glyph (iconOf (id)), labelStyle (symbolFont, 14.0f, iconColour));
            b.setShape (QMXTextButton::roundedRectangle);
            // 14 and 16 open a link and have no open state to show. The menu buttons do flip their
            // entry, and resetMenuButtons puts it back to 0.
            b.cycleOnClick = id != 14 && id != 16;
            break;
        case 17:
        case 18:
            setTwoLabels (b, glyph (iconOf (id)), symbolFont, 14.0f, withAlpha (iconColour, 63), iconColour);
            b.setShape (QMXTextButton::roundedRectangle);
            b.cycleOnClick = false;
            setColours (b, { 0, 2 }, transparentWhite);
            b.updateClickable();
            break;
        default:
            break;
    }

    if (id == 19)
    {
        // the MIDI-learn pulse: runs until learning asks it to finish
        auto& pulse = b.getPainter()->animators[QMXTextButton::Painter::flash];
        pulse.setDurationMs (1000.0f);
        pulse.repeatCount = 1;
        pulse.repeatIncrement = 0;
    }
}

std::string QMXToolbar::getButtonName (int id)
{
    switch (id)
    {
        case 4: return "Undo";
        case 5: return "Redo";
        case 6: return "Prev Preset";
        case 7: return "Presets";
        case 8: return "Next Preset";
        case 9:
        case 11: return "Toggle A/B";
        case 12: return "Preferences";
        case 13: return "Diagnostics";
        case 14: return "Manual";
        case 15: return "Language";
        case 16: return "Settings URL";
        case 17:
        case 18: return "Zoom";
        case 19: return "MIDI Learn";
        default: return {};
    }
}

void QMXToolbar::setTooltipsEnabled (bool enabled)
{
    for (auto& [id, button] : buttons)
        button->tooltipsEnabled = enabled;
}

void QMXToolbar::resetMenuButtons()
{
    getButton (12).setSelectedIndex (0, false);
    getButton (13).setSelectedIndex (0, false);
    // Button 15 is optional here; a toolbar without 12, 13 or 19 would make getButton throw.
    if (hasButton (15))
        getButton (15).setSelectedIndex (0, false);
    getButton (19).setSelectedIndex (0, false);
}

void QMXToolbar::updateZoomButtons (int currentPercent, int minimumWidth, int baseWidth)
{
    const auto steps = QMXUIScale::findZoomSteps (currentPercent, minimumWidth, baseWidth);
    auto& larger = getButton (17);
    auto& smaller = getButton (18);
    larger.setSelectedIndex (steps.canGrow ? 1 : 0, false);
    smaller.setSelectedIndex (steps.canShrink ? 1 : 0, false);

    const auto tooltip = [this] (int id, float step) {
        // Rounds to one decimal: a step of 133 percent gives 13.3, rounded to 13, hence "Zoom:
        // 1.3x".
        const double factor = std::round (static_cast<double> (step) / 100.0 / 0.1) * 0.1;
        return String::fromUTF8 (getButtonName (id).c_str()) + ": " + String (factor, 1) + "x";
    };
    larger.setTooltipText (tooltip (17, steps.next));
    smaller.setTooltipText (tooltip (18, steps.previous));
}

void QMXToolbar::resized()
{
    const auto& layout = taskButtonLayout();
    for (auto& [id, button] : buttons)
    {
        const auto& row = kyr::checkedAt (layout, id);
        // Subtracting the toolbar's own position turns content coordinates into local ones: with
        // the banner at y 406, a row at 410 lands at 4.
        button->setBounds (static_cast<int> (row.x) - getX(), static_cast<int> (row.y) - getY(), static_cast<int> (row.width),
                           static_cast<int> (row.height));
    }
}

void QMXToolbar::lookAndFeelChanged()
{
    for (const auto& [id, row] : taskButtonLayout())
        if (row.row == toolbarId)
            createButton (id);
}

bool QMXToolbar::updateAnimations (bool force)
{
    bool any = false;
    // The call stands left of ||, so every button is updated even after one has reported true;
    // swapped, the short circuit would skip the rest.
    for (auto& [id, button] : buttons)
        any = button->updateAnimations (force) || any;
    return any;
}
} // namespace juce
