#pragma once
// juce::QMXSlider: the control of a continuous parameter, a rounded thumb travelling along the value
// area with the value text on it. Click-to-position, click zones on a printed scale, relative dragging
// from the grab point, step-wise dragging with Ctrl, and a thumb that grows to show its text while the
// user types or holds a modifier. The range control stacks two of them (layouts 1 and 2).

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/sliders/QMXSliderSupport.h"

#include <memory>
#include <span>

namespace juce
{
class QMXSlider : public QMXControl
{
public:
    class ControlPainter;

    struct Geometry
    {
        const QMXControlRecord* record = nullptr; // the control's own copy
        std::int32_t layout = 0;                  // 0 single slider, 1 lower and 2 upper half of a range
        float thumbWidth = 0.0f;
        float thumbHeight = 20.0f;
        Rectangle<float> track;
        float labelGap = 0.0f;
    };

    QMXSlider (QMXAudioParameter& parameter, unsigned index, int layout, int thumbSize);
    // with a record of its own (tests and records outside the product's table)
    QMXSlider (QMXAudioParameter& parameter, const QMXControlRecord& record, int layout, int thumbSize,
               std::span<const QMXControlRecord> allRecords);
    ~QMXSlider() override;

    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void focusLost (FocusChangeType cause) override;
    void updatePainterData() override;
    void handleArrowKey (const QMXKeyEvent& event) override;
    void valueTextChanged (String text) override;
    bool hitTestValueArea (Point<float> point) override;

    // the thumb's centre as placed by thumbTransform (without the range offset), in the parent's coordinates
    Point<float> getThumbCentre() const;

    // places the thumb rectangle, whose cross-axis origin is the track's centre line, in the control
    static AffineTransform thumbTransform (Rectangle<float> thumb, float componentHeight, const Geometry& geometry,
                                           bool withOffset);
    // moves the thumb towards the target by the glide animator's per-frame coefficient while it runs
    void easeThumb (Rectangle<float> target, Rectangle<float>& thumb);

    const Geometry& getGeometry() const noexcept { return geometry; }
    Rectangle<float> getThumb() const noexcept { return thumb; }
    Rectangle<float> getTextBounds() const noexcept { return textBounds; }
    bool isTextShown() const noexcept { return textShown != 0; }
    ControlPainter& getSliderPainter() const noexcept { return *sliderPainter; }
    // the focus ring's stroke this slider sets (0 keeps the ring default)
    float getRingStroke() const noexcept;

    // emitted after every thumb update
    QMXSignals::Signal<void()> thumbMoved;

private:
    void construct (int layout, int thumbSize);
    bool pointInThumb (Point<float> point) const;
    void showText();
    void hideText();
    Rectangle<float> targetThumb (float width, float height) const;

    Geometry geometry;
    std::shared_ptr<ControlPainter> sliderPainter;
    std::uint8_t hasTypedText = 0;
    std::uint8_t textShown = 0;
    Rectangle<float> thumb;
    Rectangle<float> textBounds;
    // the thumb's last target: a new one starts the glide, an ended glide lands on it
    Rectangle<float> glideTarget;
};

class QMXSlider::ControlPainter : public QMXControl::Painter
{
public:
    ControlPainter (QMXSlider* slider, std::shared_ptr<const QMXControlRecord> record, float initialValue);

    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override;

    // message thread writes, render thread reads; both under the spin lock
    void publishThumb (Rectangle<float> thumb);
    Rectangle<float> readThumb() const;

    const Geometry* geometry = nullptr;
    std::atomic<std::uint8_t> showText { 0 };
    // the component's height and its palette, read while drawing
    std::atomic<float> componentHeight { 0.0f };
    std::weak_ptr<QMXSkiaComponent::Scaffold> scaffold;

private:
    kyr::sliders::GuardedRect mThumb;
};
} // namespace juce
