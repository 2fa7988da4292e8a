// Placeholder until the editor's menus exist: a right click opens nothing yet. The menu code replaces
// this whole file.

#include "editor/QMXAudioProcessorEditor.h"

namespace juce
{
void QMXAudioProcessorEditor::showContextMenu (const MenuAnchor&) {}
} // namespace juce
