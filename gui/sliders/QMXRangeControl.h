#pragma once
// juce::QMXRangeControl: edits two consecutive parameters that form a range (low and high) with two
// stacked sliders whose thumbs are joined by a band. It is not a parameter control itself; it owns
// the two sliders, moves both with the arrow keys and draws the band between their thumbs.

#include "gui/core/KYRDataMover.h"
#include "gui/sliders/QMXSlider.h"

#include <atomic>
#include <memory>
#include <span>

namespace juce
{
class QMXRangeControl : public QMXComponent, public QMXSignals::Trackable, public QMXKeyHandler, public QMXFocusRing
{
public:
    class Painter;
    class QMXKeyboardFocusTraverser;

    QMXRangeControl (QMXAudioParameter& low, unsigned lowIndex, QMXAudioParameter& high, unsigned highIndex);
    // with records of their own (tests)
    QMXRangeControl (QMXAudioParameter& low, const QMXControlRecord& lowRecord, QMXAudioParameter& high,
                     const QMXControlRecord& highRecord, std::span<const QMXControlRecord> allRecords);
    ~QMXRangeControl() override;

    void mouseDown (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    bool updateAnimations (bool force) override;

    bool handleKeyDown (QMXKeyEvent& event) override;
    bool handleKeyUp (QMXKeyEvent& event) override;

    // the control takes the mouse only while both sliders are enabled
    void updateClickability();

    QMXSlider& getLower() const noexcept { return *lower; }
    QMXSlider& getUpper() const noexcept { return *upper; }
    Painter& getRangePainter() const noexcept { return *rangePainter; }

    std::atomic<std::uint8_t> pressed { 0 };
    std::atomic<std::uint8_t> needsUpdate { 0 };

private:
    void construct();
    void markForUpdate();

    std::shared_ptr<QMXSlider> lower;
    std::shared_ptr<QMXSlider> upper;
    std::shared_ptr<Painter> rangePainter;
};

class QMXRangeControl::Painter : public QMXSkiaComponent::PainterBase
{
public:
    struct Data
    {
        float lowX = 0.0f, lowY = 0.0f, highX = 0.0f, highY = 0.0f;
        Rectangle<float> band;
        std::uint32_t colour = 0xff000000u;
    };

    explicit Painter (std::shared_ptr<QMXControl::Painter> lowerPainter);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    QMXSkiaComponent::RenderNode* renderNode = nullptr;
    std::shared_ptr<QMXControl::Painter> lowerPainter;
    KYRDataMover<Data> dataMover;
};

// From the range control, Tab goes to the upper slider only.
class QMXRangeControl::QMXKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    QMXKeyboardFocusTraverser (QMXSlider& lower, QMXSlider& upper);
    Component* getNextComponent (Component* current) override;

private:
    QMXSlider& mLower;
    QMXSlider& mUpper;
};
} // namespace juce
