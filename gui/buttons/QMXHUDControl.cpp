/*
 * Builds one selector button per description entry, so a single index addresses the entry, its
 * button and its remembered value. A click comes in through buttonClicked, which works out a plain
 * value, normalises it and emits valueRequested; nothing here sets the parameter itself. The way
 * back is showParameterValue, which selects the matching choice and stores the value that a later
 * click can restore. The constructor leaves the labels unset, so rebuildFromLayout has to run
 * before the buttons carry text.
 */
#include "gui/buttons/QMXHUDControl.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/drawing/QMDrawingData.h"
#include "gui/drawing/QMDrawingJSON.h"
#include "platform/canvas/QMXMaskFilter.h"

#include <cmath>
#include <stdexcept>

namespace juce
{
QMXHUDControl::QMXHUDControl (const QMXHUDDescription& d)
    : description (d),
      rememberedValues (d.entries.size(), 0.0f),
      drawingDocument (QMDrawingJSON::getShared())
{
    for (std::size_t i = 0; i < description.entries.size(); ++i)
    {
        const auto& e = description.entries[i];
        auto button = std::make_unique<QMXTextButton> (static_cast<int> (i), static_cast<int> (e.items.size()));
        button->cycleOnClick = true;
        button->dirty = true;
        button->setShape (QMXTextButton::roundedRectangle);
        button->setDropShadow (true);
        button->getScaffold()->setColour (QMXTextButton::selectedBackground, 0);
        button->getScaffold()->setColour (QMXTextButton::selectedOutline, 0);
        // Entry positions share the panel's coordinate space, so the panel's origin is subtracted
        // to make them local. Each part is truncated on its own: 110.6 in a panel at 100.5 gives
        // 110 - 100 = 10.
        button->setBounds (static_cast<int> (e.x) + static_cast<int> (-description.x), static_cast<int> (e.y) + static_cast<int> (-description.y),
                           static_cast<int> (e.width), static_cast<int> (e.height));
        addAndMakeVisible (*button);
        // Starting from the first choice's value makes the restore test in buttonClicked fail
        // until another value has been shown.
        if (e.remembers && ! e.items.empty())
            rememberedValues[i] = e.items[0].value;
        button->clicked.connect (this, &QMXHUDControl::buttonClicked);
        buttons.push_back (std::move (button));
    }
    painter = std::make_shared<Painter> (scaffold);
    setPainter (painter);
}

QMXHUDControl::~QMXHUDControl()
{
    // Detaches the buttons while the panel is still whole; the vector destroys them afterwards.
    removeAllChildren();
}

void QMXHUDControl::rebuildFromLayout (int language)
{
    for (std::size_t i = 0; i < description.entries.size(); ++i)
        for (std::size_t j = 0; j < description.entries[i].items.size(); ++j)
            buttons[i]->setEntryDrawing (static_cast<unsigned> (j),
                                         QMDrawingData::buildHudLabel (drawingDocument, static_cast<int> (i), static_cast<int> (j), language));
}

void QMXHUDControl::updateTooltip (unsigned item, unsigned entry)
{
    const auto& e = description.entries.at (entry);
    // Guards the plain array access below, which has no bounds check of its own.
    if (e.parameterIndex < 0 || e.parameterIndex > 61)
        throw std::out_of_range ("invalid array<T, N> subscript");
    const String name = String::fromUTF8 (parameterInfos[e.parameterIndex].name);
    const auto& text = e.items.at (item).text;
    buttons[entry]->setTooltipText (text.empty() ? name : String::fromUTF8 (text.c_str()) + String::fromUTF8 (" \xe2\x80\x94 ") + name);
}

void QMXHUDControl::buttonClicked (unsigned item, unsigned id)
{
    // The signal carries the button's id, so the entry is found by searching; an unknown id is
    // ignored.
    const auto found = std::find_if (buttons.begin(), buttons.end(), [id] (const auto& b) { return b->getId() == static_cast<int> (id); });
    if (found == buttons.end())
        return;
    const auto i = static_cast<std::size_t> (found - buttons.begin());
    const auto& e = description.entries[i];
    float v = e.items.at (item).value;
    // Going back to a choice other than the second restores the last value seen. With choices 0.5
    // and 0 and a remembered 0.8, choosing the first sends 0.8 and choosing the second sends 0.
    if (e.remembers && e.items.size() > 1 && v != e.items[1].value && rememberedValues[i] != e.items[0].value)
        v = rememberedValues[i];
    // Must precede the cast below: it throws for an index outside 0 to 61, so a negative one never
    // becomes a huge unsigned number.
    updateTooltip (item, static_cast<unsigned> (i));
    const auto parameter = static_cast<unsigned> (e.parameterIndex);
    valueRequested.emit (parameter, normaliseParameterValue (parameter, v));
}

void QMXHUDControl::showParameterValue (unsigned entry, float plain)
{
    const auto& e = description.entries.at (entry);
    unsigned selected = 0;
    if (e.remembers)
    {
        if (e.items.size() > 1 && plain == e.items[1].value)
            selected = 1;
        else
            rememberedValues[entry] = plain;
    }
    else
    {
        // Other entries use the plain value as the choice index, cut to a whole number: 2.7
        // selects 2, and -1 selects 0.
        selected = static_cast<unsigned> (std::max (0.0f, plain));
    }
    buttons[entry]->setSelectedIndex (selected, false);
    // Reads the index back from the button, so the tooltip describes what the button really shows.
    updateTooltip (buttons[entry]->getSelectedIndex(), entry);
}

bool QMXHUDControl::updateAnimations (bool force)
{
    for (auto& b : buttons)
        b->updateAnimations (force);
    return false;
}

QMXHUDControl::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : mScaffold (scaffold) {}

void QMXHUDControl::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // Holding the locked pointer keeps the scaffold alive until painting ends.
    const auto scaffold = mScaffold.lock();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    using kyr::canvas::QMXRect;
    const auto rect = QMXRect::makeXYWH (0.0f, 0.0f, static_cast<float> (scaffold->mBounds[2]), static_cast<float> (scaffold->mBounds[3]));
    const int saved = canvas->save();
    // The clip comes before the outline, so just the inner half of the stroke and its blur stays
    // visible.
    canvas->clipRoundRect (rect, 2.0f, kyr::canvas::QMXClipOp::intersect, true);
    canvas->drawRect (rect, kyr::canvas::QMXPaint (0x0d000000u));
    kyr::canvas::QMXPaint stroke (0x2b000000u);
    stroke.setStyle (kyr::canvas::QMXPaintStyle::stroke);
    stroke.setStrokeWidth (1.0f);
    stroke.setAntiAlias (true);
    stroke.setMaskFilter (kyr::canvas::QMXMaskFilter::makeBlur (kyr::canvas::QMXBlurStyle::normal,
                                                               kyr::canvas::QMXMaskFilter::radiusToSigma (1.0f)));
    canvas->drawRoundRect (rect, 2.0f, stroke);
    canvas->restoreToCount (saved);
}
} // namespace juce
