#pragma once
// juce::QMXToggle: a stepped parameter shown as a row of segments, one rectangle per value, with a
// highlight that glides to the selected segment. Style 7 turns two segments into an on/off switch.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/sliders/QMXSliderSupport.h"

#include <memory>
#include <span>
#include <vector>

namespace juce
{
class QMXToggle : public QMXControl
{
public:
    class ControlPainter;

    struct Geometry
    {
        const QMXControlRecord* record = nullptr; // the control's own copy
        std::uint8_t drawLabels = 0;
        std::vector<Rectangle<float>> segments; // control coordinates
    };

    // segments in the editor's coordinates (the record's bounds origin is taken off)
    QMXToggle (QMXAudioParameter& parameter, unsigned index, std::vector<Rectangle<float>> segments);
    QMXToggle (QMXAudioParameter& parameter, const QMXControlRecord& record, std::vector<Rectangle<float>> segments,
               std::span<const QMXControlRecord> allRecords);
    ~QMXToggle() override;

    // the first segment containing the point (left and top inclusive) becomes the value
    bool selectSegmentAt (Point<float> point);
    // one step up, from the maximum back to the minimum
    void advance();
    // moves the highlight towards the target by the glide animator's per-frame coefficient while it runs
    void easeHighlight (Rectangle<float> target);

    void mouseMove (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void resized() override;
    void updatePainterData() override;
    void handleArrowKey (const QMXKeyEvent& event) override;
    bool handleKeyDown (QMXKeyEvent& event) override;
    bool handleKeyUp (QMXKeyEvent& event) override;

    const Geometry& getGeometry() const noexcept { return geometry; }
    Rectangle<float> getHighlight() const noexcept { return highlight; }
    ControlPainter& getTogglePainter() const noexcept { return *togglePainter; }

private:
    void construct (std::vector<Rectangle<float>> segments);
    int segmentIndexAt (Point<float> point) const;
    void setIndex (int index);

    Geometry geometry;
    std::shared_ptr<ControlPainter> togglePainter;
    Rectangle<float> highlight;
    // the highlight's last target: a new one starts the glide, an ended glide lands on it
    Rectangle<float> glideTarget;
    bool returnGesture = false;
};

class QMXToggle::ControlPainter : public QMXControl::Painter
{
public:
    ControlPainter (QMXToggle* toggle, std::shared_ptr<const QMXControlRecord> record, float initialValue);

    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override;
    // one drawing per value from the drawing document, or none when value 0 has no drawing
    void rebuildChoiceLabels (const Data& data);

    void publishHighlight (Rectangle<float> highlight);
    Rectangle<float> readHighlight() const;

    const Geometry* geometry = nullptr;
    std::vector<QMXDrawingList> valueLabels;

private:
    kyr::sliders::GuardedRect mHighlight;
};
} // namespace juce
