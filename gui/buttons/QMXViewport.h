#pragma once
// juce::QMXViewport: shows part of a larger component through a clipping holder and scrolls it with
// two framework scroll bars, after JUCE's Viewport rules: bars appear only for an axis that does not
// fit, content that fits snaps back to 0 on that axis, and the wheel scrolls whichever bar is shown.

#include "gui/buttons/QMXScrollBar.h"
#include "gui/core/QMXSkiaComponent.h"
#include "signals/QMXSignals.h"

#include <array>
#include <memory>

namespace juce
{
class QMXViewport : public QMXSkiaComponent, public QMXSignals::Trackable, public ComponentListener
{
public:
    static constexpr int barThickness = 8;

    QMXViewport();
    ~QMXViewport() override;

    void setViewedComponent (std::shared_ptr<Component> component);
    void updateLayout();
    // the content's top-left for a wanted view position (JUCE's Viewport rule)
    Point<int> clampViewPosition (Point<int> viewPosition) const;

    // the visible area of the content: x, y, width, height
    const std::array<int, 4>& getVisibleArea() const noexcept { return lastVisibleArea; }
    QMXScrollBar& getVerticalBar() const noexcept { return *verticalBar; }
    QMXScrollBar& getHorizontalBar() const noexcept { return *horizontalBar; }
    Component& getContentHolder() const noexcept { return *contentHolder; }
    Component* getViewedComponent() const noexcept { return viewed.get(); }

    void resized() override;
    void componentMovedOrResized (Component& component, bool wasMoved, bool wasResized) override;
    void mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel) override;

    bool showHorizontalBar = true;
    bool showVerticalBar = true;

private:
    void scrollBarMoved (QMXScrollBar* bar, double newStart);
    bool useWheel (const MouseEvent& event, const MouseWheelDetails& wheel);

    std::unique_ptr<QMXScrollBar> verticalBar;
    std::unique_ptr<QMXScrollBar> horizontalBar;
    std::unique_ptr<Component> contentHolder;
    std::shared_ptr<Component> viewed;
    std::array<int, 4> lastVisibleArea {};
};
} // namespace juce
