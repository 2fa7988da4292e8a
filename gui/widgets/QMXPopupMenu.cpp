/*
 * Supplies two kinds of custom row for pop-up menus. A header leaves measuring and painting to the
 * look and feel's menu item methods with their header flag set, so it shares their layout with
 * ordinary rows. A content row hosts a child component, paints just the highlight behind it,
 * repaints on a timer and can close the open menus some time after a press.
 */
#include "gui/widgets/QMXPopupMenu.h"

#include "gui/core/QMXDrawWithSkia.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/widgets/QMXHelpers.h"

namespace juce::QMXPopupMenu
{
// Gives null when the look and feel found is of another class, so callers have to check the
// result.
QMXLookAndFeel* findLookAndFeel (Component& component)
{
    // getLookAndFeel walks the parents and ends at JUCE's default
    return dynamic_cast<QMXLookAndFeel*> (&component.getLookAndFeel());
}

namespace
{
Rectangle<float> wholeOf (const Component& c)
{
    return { 0.0f, 0.0f, static_cast<float> (c.getWidth()), static_cast<float> (c.getHeight()) };
}
} // namespace

Header::Header (const String& title) : PopupMenu::CustomComponent (false) { setName (title); }

void Header::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Without a matching look and feel, both sizes keep the values the caller passed in.
    if (auto* lookAndFeel = findLookAndFeel (*this))
        lookAndFeel->getIdealMenuItemSize (getName(), false, idealWidth, idealHeight, PopupMenu::Options(), true);
}

void Header::paint (Graphics& g)
{
    auto* lookAndFeel = findLookAndFeel (*this);
    const auto* item = getItem();
    if (lookAndFeel == nullptr || item == nullptr)
        return;
    drawWithSkia (g, wholeOf (*this),
                  [&] (kyr::canvas::QMXCanvas* canvas)
                  { lookAndFeel->drawMenuItem (*canvas, getLocalBounds(), false, *item, PopupMenu::Options(), true); });
}

void addHeader (PopupMenu& menu, const String& title)
{
    // The id must not be 0, which JUCE reports for a menu dismissed without a choice.
    menu.addCustomItem (-1, std::make_unique<Header> (title), nullptr, title);
}

CustomComponent::CustomComponent (std::unique_ptr<Component> content, int idealWidth, int idealHeight, int closeDelayMs,
                                  int refreshMs)
    : mContent (std::move (content)), mIdealWidth (idealWidth), mIdealHeight (idealHeight), mCloseDelayMs (closeDelayMs)
{
    if (mContent != nullptr)
        addAndMakeVisible (*mContent);
    startTimer (refreshMs);
}

CustomComponent::~CustomComponent()
{
    // The child is detached before it is destroyed, while this row is still a complete component.
    if (mContent != nullptr)
        removeChildComponent (mContent.get());
    mContent.reset();
    stopTimer();
}

void CustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = mIdealWidth;
    idealHeight = mIdealHeight;
}

void CustomComponent::paint (Graphics& g)
{
    if (! isItemHighlighted())
        return;
    const auto colour = findColour (0x1000900).getARGB();
    // The inset of 1 on each side matches the highlight that QMXLookAndFeel::drawMenuItem paints.
    const float w = static_cast<float> (std::max (0, getWidth() - 2));
    const float h = static_cast<float> (std::max (0, getHeight() - 2));
    drawWithSkia (g, wholeOf (*this), [&] (kyr::canvas::QMXCanvas* canvas)
                  { canvas->drawRect (kyr::canvas::QMXRect::makeXYWH (1.0f, 1.0f, w, h), kyr::canvas::QMXPaint (colour)); });
}

void CustomComponent::mouseDown (const MouseEvent&)
{
    // The callback captures nothing of this row, so it can still run after the row is gone. A
    // delay of 0 or less leaves the menus open.
    if (mCloseDelayMs > 0)
        QMXHelpers::callAfterDelay (mCloseDelayMs, [] { PopupMenu::dismissAllActiveMenus(); });
}

void CustomComponent::timerCallback() { repaint(); }
} // namespace juce::QMXPopupMenu
