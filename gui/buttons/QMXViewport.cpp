/*
 * Shows one shared component through a clipping holder. A resize, a move of the content and a new
 * component all end in updateLayout, which sizes the holder, sets up the bars, clamps the content
 * and records the visible area. The bars and the wheel work out a wanted view position and move
 * the content through clampViewPosition; the component listener brings that move back to
 * updateLayout. lastVisibleArea carries the current view position between these steps.
 */
#include "gui/buttons/QMXViewport.h"

#include <cmath>

namespace juce
{
QMXViewport::QMXViewport()
    : verticalBar (std::make_unique<QMXScrollBar> (true)),
      horizontalBar (std::make_unique<QMXScrollBar> (false)),
      contentHolder (std::make_unique<Component>())
{
    addAndMakeVisible (*contentHolder);
    contentHolder->setInterceptsMouseClicks (false, true);
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (true);
    addChildComponent (*verticalBar);
    addChildComponent (*horizontalBar);
    verticalBar->moved.connect (this, &QMXViewport::scrollBarMoved);
    horizontalBar->moved.connect (this, &QMXViewport::scrollBarMoved);
    updateLayout();
}

QMXViewport::~QMXViewport()
{
    // viewed is shared, so it has to leave the holder first: deleteAllChildren would delete it
    // while shared pointers still own it.
    if (viewed != nullptr)
    {
        viewed->removeComponentListener (this);
        contentHolder->removeChildComponent (viewed.get());
    }
    contentHolder->deleteAllChildren();
}

void QMXViewport::setViewedComponent (std::shared_ptr<Component> component)
{
    if (component == viewed)
        return;
    if (viewed != nullptr)
    {
        viewed->removeComponentListener (this);
        contentHolder->removeChildComponent (viewed.get());
    }
    viewed = std::move (component);
    if (viewed != nullptr)
    {
        contentHolder->addAndMakeVisible (*viewed);
        // Placed before listening starts, so this move triggers no layout of its own; the call at
        // the end does it.
        viewed->setTopLeftPosition (clampViewPosition ({ 0, 0 }));
        viewed->removeComponentListener (this); // listened to once
        viewed->addComponentListener (this);
    }
    updateLayout();
}

// The top-left is the negated view position, held between holder size minus content size and 0.
// With a holder 100 wide and content 250 wide, position 200 gives max(-150, -200) = -150; content
// that fits gives 0.
Point<int> QMXViewport::clampViewPosition (Point<int> position) const
{
    if (viewed == nullptr)
        return {};
    const int x = std::max (std::min (0, contentHolder->getWidth() - viewed->getWidth()), std::min (0, -position.x));
    const int y = std::max (std::min (0, contentHolder->getHeight() - viewed->getHeight()), std::min (0, -position.y));
    return Point<int> (x, y).transformedBy (viewed->getTransform().inverted());
}

void QMXViewport::resized()
{
    updateLayout();
}

void QMXViewport::componentMovedOrResized (Component&, bool, bool)
{
    updateLayout();
}

void QMXViewport::updateLayout()
{
    const int w = getWidth(), h = getHeight();
    // 9 is barThickness plus 1, which leaves at least one pixel for the content.
    const bool canH = w >= 9 && h >= 9 && showHorizontalBar;
    const bool canV = w >= 9 && h >= 9 && showVerticalBar;
    bool hVisible = false, vVisible = false;
    int areaW = w, areaH = h;

    if (viewed != nullptr && ! Rectangle<int> (0, 0, w, h).contains (viewed->getBounds()))
    {
        const auto b = viewed->getBounds();
        hVisible = canH && (b.getX() < 0 || b.getRight() > w);
        vVisible = canV && (b.getY() < 0 || b.getBottom() > h);
        if (vVisible)
            areaW = w - barThickness;
        if (hVisible)
            areaH = h - barThickness;
        // A bar takes 8 pixels from the other axis, which may then overflow too. In a 100 by 100
        // viewport, content 95 by 200 first gets the vertical bar; 95 does not fit in the
        // remaining 92, so the horizontal bar follows and the area becomes 92 by 92.
        if (! Rectangle<int> (0, 0, areaW, areaH).contains (b))
        {
            hVisible = canH && (hVisible || b.getRight() > areaW);
            vVisible = canV && (vVisible || b.getBottom() > areaH);
            areaW = vVisible ? w - barThickness : w;
            areaH = hVisible ? h - barThickness : h;
        }
    }

    contentHolder->setBounds (0, 0, areaW, areaH);

    Rectangle<int> content;
    if (viewed != nullptr)
        content = contentHolder->getLocalArea (viewed.get(), viewed->getLocalBounds());
    Point<int> origin (-content.getX(), -content.getY());

    horizontalBar->setBounds (0, areaH, areaW, barThickness);
    horizontalBar->setRangeLimits (0.0, content.getWidth());
    horizontalBar->setCurrentRange (origin.x, origin.x + areaW);
    horizontalBar->singleStep = 16.0;
    if (canH && ! hVisible)
        origin.x = 0;

    verticalBar->setBounds (areaW, 0, barThickness, areaH);
    verticalBar->setRangeLimits (0.0, content.getHeight());
    verticalBar->setCurrentRange (origin.y, origin.y + areaH);
    verticalBar->singleStep = 16.0;
    if (canV && ! vVisible)
        origin.y = 0;

    horizontalBar->setVisible (hVisible);
    verticalBar->setVisible (vVisible);

    if (viewed != nullptr)
    {
        const auto clamped = clampViewPosition (origin);
        if (viewed->getPosition() != clamped)
        {
            // the move comes back here through the listener
            viewed->setTopLeftPosition (clamped);
            // The nested call has already laid out the new position; going on here would store the
            // old origin.
            return;
        }
    }

    const std::array<int, 4> area { origin.x, origin.y, std::min (content.getWidth() - origin.x, areaW),
                                    std::min (content.getHeight() - origin.y, areaH) };
    // Has to be stored before scrollBarMoved runs, which reads the other axis from it.
    if (area != lastVisibleArea)
        lastVisibleArea = area;

    // When bars and content agree, these calls leave the position as it is, and JUCE notifies
    // listeners of real changes alone, so the recursion ends.
    scrollBarMoved (horizontalBar.get(), horizontalBar->getVisibleStart());
    scrollBarMoved (verticalBar.get(), verticalBar->getVisibleStart());
}

void QMXViewport::scrollBarMoved (QMXScrollBar* bar, double newStart)
{
    if (viewed == nullptr)
        return;
    const int start = static_cast<int> (std::round (newStart));
    const Point<int> position = bar == horizontalBar.get() ? Point<int> (start, lastVisibleArea[1])
                                                            : Point<int> (lastVisibleArea[0], start);
    viewed->setTopLeftPosition (clampViewPosition (position));
}

void QMXViewport::mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel)
{
    if (! useWheel (event, wheel))
        Component::mouseWheelMove (event, wheel);
}

bool QMXViewport::useWheel (const MouseEvent& event, const MouseWheelDetails& wheel)
{
    const bool hShown = horizontalBar->isVisible();
    const bool vShown = verticalBar->isVisible();
    // updateLayout hides both bars when there is no content, so this check also guards the use of
    // viewed below.
    if (event.mods.isCtrlDown() || event.mods.isAltDown() || (! hShown && ! vShown))
        return false;

    // Gives whole pixels, and at least one for a nonzero delta: 0.25 becomes 56, while 0.001
    // becomes 0.224 and then 1.
    const auto scaled = [] (float delta) {
        double d = delta * 224.0;
        if (d != 0.0 && std::abs (d) < 1.0)
            d = d < 0.0 ? -1.0 : 1.0;
        return static_cast<int> (std::round (d));
    };
    const int dx = scaled (wheel.deltaX), dy = scaled (wheel.deltaY);

    Point<int> position (lastVisibleArea[0], lastVisibleArea[1]);
    if (dx != 0 && dy != 0 && hShown && vShown)
    {
        position.x -= dx;
        position.y -= dy;
    }
    else if (hShown && (dx != 0 || event.mods.isShiftDown() || ! vShown))
    {
        // Without a sideways delta the vertical one is used, either because Shift is held or
        // because the vertical bar is hidden.
        position.x -= dx != 0 ? dx : dy;
    }
    else if (vShown && dy != 0)
    {
        position.y -= dy;
    }

    // Compared before clamping, so a wheel turn past the end still counts as used and is not
    // passed on.
    if (position == Point<int> (lastVisibleArea[0], lastVisibleArea[1]))
        return false;
    viewed->setTopLeftPosition (clampViewPosition (position));
    return true;
}
} // namespace juce
