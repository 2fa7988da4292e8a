// Placeholders until the editor's input handling exists: it accepts no dropped files. The input code
// replaces this whole file.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
bool QMXAudioProcessorEditor::isInterestedInFileDrag (const StringArray&) { return false; }
void QMXAudioProcessorEditor::filesDropped (const StringArray&, int, int) {}
} // namespace juce
