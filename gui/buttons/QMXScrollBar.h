#pragma once
// juce::QMXScrollBar: a framework scroll bar (8 pixels thick in the viewport) after JUCE's rules: a
// visible range inside range limits, a thumb sized and placed from them, paging clicks, thumb drags and
// the wheel. It hides itself whenever the whole range is visible. Its Painter draws on the render
// thread from thumb data published under a spin lock.

#include "gui/core/KYRSpinLock.h"
#include "gui/core/QMXComponent.h"
#include "signals/QMXSignals.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{
class QMXScrollBar : public QMXComponent
{
public:
    class Painter;

    explicit QMXScrollBar (bool vertical);
    ~QMXScrollBar() override;

    // end below start counts as start; the current range is constrained to the new limits
    void setRangeLimits (double start, double end);
    // constrains the range to the limits; returns false when that leaves it unchanged
    bool setCurrentRange (double start, double end);

    double getTotalStart() const noexcept { return totalStart; }
    double getTotalEnd() const noexcept { return totalEnd; }
    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }
    int getThumbStart() const noexcept { return thumbStart; }
    int getThumbSize() const noexcept { return thumbSize; }
    int getThumbAreaStart() const noexcept { return thumbAreaStart; }
    int getThumbAreaSize() const noexcept { return thumbAreaSize; }
    bool isVertical() const noexcept { return vertical != 0; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    void mouseMove (const MouseEvent& event) override;
    void mouseEnter (const MouseEvent& event) override;
    void mouseExit (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel) override;
    // remembers the owner's wish; the bar shows only while part of the range is hidden
    void setVisible (bool shouldBeVisible) override;
    void resized() override;

    QMXSignals::Signal<void (QMXScrollBar*, double)> moved;
    double singleStep = 0.1;

private:
    int thickness() const noexcept { return std::min (getWidth(), getHeight()); }
    int positionAlong (const MouseEvent& event) const noexcept;
    void updateThumb();
    void applyVisibility();
    void publishThumb();
    void setHoveredFrom (const MouseEvent& event);

    std::shared_ptr<Painter> painter;
    double totalStart = 0.0, totalEnd = 1.0;
    double visibleStart = 0.0, visibleEnd = 1.0;
    double dragStartValue = 0.0;
    std::int32_t dragStartPosition = 0, lastPosition = 0;
    std::int32_t thumbAreaStart = 0, thumbAreaSize = 0;
    std::int32_t thumbStart = 0, thumbSize = 0;
    std::int32_t vertical;
    bool draggingThumb = false;
    bool wantedVisible = false;
};

class QMXScrollBar::Painter : public QMXSkiaComponent::PainterBase
{
public:
    // thumb area size, thumb start, thumb size, twice the thickness
    using ThumbData = std::array<std::int32_t, 4>;

    Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, bool vertical);

    void paint (kyr::canvas::QMXCanvas* canvas) override;
    void setThumbData (const ThumbData& data);
    ThumbData getThumbData() const;
    // the thumb colour lightened for the hover: each channel 255 - (255 - c) x 0.8, alpha kept
    static std::uint32_t hoverColour (std::uint32_t argb) noexcept;

    std::atomic<bool> hovered { false };

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
    const bool mVertical;
    mutable KYRSpinLock mLock;
    ThumbData mThumb {};
};
} // namespace juce
