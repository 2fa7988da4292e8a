#pragma once
// juce::QMXNumberControl: a parameter shown as a number in a box that is dragged like a spin field,
// optionally over a level fill or a bar. It never jumps at a press.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"

#include <memory>
#include <span>

namespace juce
{
class QMXNumberControl : public QMXControl
{
public:
    class ControlPainter;

    QMXNumberControl (QMXAudioParameter& parameter, unsigned index);
    QMXNumberControl (QMXAudioParameter& parameter, const QMXControlRecord& record, std::span<const QMXControlRecord> allRecords);
    ~QMXNumberControl() override;

    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void updateMouseCursor() override;
    void updatePainterData() override;
    float valueFromDrag (float startValue, Point<float> delta, int granularity) override;

    // pixels of drag for the whole range
    float getDragSpan() const noexcept { return dragSpan; }
    ControlPainter& getNumberPainter() const noexcept { return *numberPainter; }

private:
    void construct();

    Rectangle<float> valueArea;
    float dragSpan = 124.0f;
    std::shared_ptr<ControlPainter> numberPainter;
};

class QMXNumberControl::ControlPainter : public QMXControl::Painter
{
public:
    ControlPainter (QMXNumberControl* control, std::shared_ptr<const QMXControlRecord> record, float initialValue);

    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override;

    Rectangle<float> valueArea;
    std::uint8_t vertical = 0;
    float displayed = 0.0f;
};
} // namespace juce
