// Placeholder until the toolbars exist: A/B requests from the controls change nothing yet. The toolbar
// code replaces this whole file.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
void QMXAudioProcessorEditor::abActionTriggered (QMXControl::ABAction) {}
} // namespace juce
