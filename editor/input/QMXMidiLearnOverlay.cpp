/*
 * Passes its size through two atomics to a shared painter, which draws the glow at that size. The
 * painter is made before setPainter receives it, and each resize stores the new size before asking
 * for a repaint.
 */
#include "editor/input/QMXMidiLearnOverlay.h"

#include "editor/input/QMXLearnGlow.h"

namespace juce
{
QMXAudioProcessorEditor::MidiLearnOverlay::MidiLearnOverlay() : mPainter (std::make_shared<Painter>())
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setPainter (mPainter);
}

QMXAudioProcessorEditor::MidiLearnOverlay::~MidiLearnOverlay() = default;

void QMXAudioProcessorEditor::MidiLearnOverlay::resized()
{
    mPainter->width.store (static_cast<float> (getWidth()));
    mPainter->height.store (static_cast<float> (getHeight()));
    markNeedsRepaint();
}

void QMXAudioProcessorEditor::MidiLearnOverlay::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // Without a canvas nothing is drawn.
    if (canvas != nullptr)
        QMXLearnGlow::paint (*canvas, width.load(), height.load());
}
} // namespace juce
