#pragma once
// The frame that shows MIDI learn is on: a pink glow along the content's edge, over everything, taking
// no clicks and no focus, so the controls underneath stay usable.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
class QMXAudioProcessorEditor::MidiLearnOverlay : public QMXSkiaComponent
{
public:
    class Painter;

    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    void resized() override;

    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    std::shared_ptr<Painter> mPainter;
};

// Reads the overlay's size, published on the message thread, on the render thread.
class QMXAudioProcessorEditor::MidiLearnOverlay::Painter : public QMXSkiaComponent::PainterBase
{
public:
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    std::atomic<float> width { 0.0f };
    std::atomic<float> height { 0.0f };
};
} // namespace juce
