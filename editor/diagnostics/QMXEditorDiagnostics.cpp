// The editor's side of the diagnostics: the facts it knows, and the report on the clipboard.

#include "editor/QMXAudioProcessorEditor.h"
#include "editor/diagnostics/QMXDiagnostic.h"
#include "editor/diagnostics/QMXDiagnosticsInfo.h"
#include "gui/core/QMXComponentUtils.h"

namespace juce
{
std::map<std::string, String> QMXAudioProcessorEditor::getDiagnosticsInfo (bool shortForm)
{
    // the adapter line falls back to the renderer the render thread found, when sysfs named no adapter
    if (const auto renderer = mRenderHooks.rendererName.load(); renderer != nullptr && ! renderer->empty())
        QMXDiagnostic::setRendererText (*renderer);

    QMXDiagnosticFacts facts;
    facts.wrapperType = static_cast<int> (mProcessor.wrapperType);
    if (mAudioFactsValid)
        facts.audioParams = mAudioFacts;
    facts.prepareProblem = mProcessor.getPrepareProblem();
    facts.displayScale = QMXComponentUtils::displayScaleForComponent (this);
    facts.hostScale = mHostScale.load();
    for (const auto& preset : mPresetController->getPresets())
    {
        facts.numFactoryPresets += preset.source == 0 ? 1 : 0;
        facts.numUserPresets += preset.source == 1 ? 1 : 0;
    }
    facts.prefsTestPassed = QMXDiagnosticsInfo::runPreferenceTest (kyr::platform::SettingsStore());
    if (! shortForm)
    {
        facts.presetURL = getPresetURL();
        facts.preferences = QMXDiagnosticsInfo::preferenceLines (mPrefs);
    }
    return QMXDiagnosticsInfo::collect (facts, shortForm);
}

void QMXAudioProcessorEditor::copyDiagnosticsToClipboard()
{
    const auto runs = QMXDiagnostic::buildDiagnosticsText (getDiagnosticsInfo (false), mDSPUsage, mGPUUsage, QMXDiagnostic::clipboardText);
    // JUCE's X11 clipboard takes the text as it is and reports no failure
    SystemClipboard::copyTextToClipboard (QMXDiagnostic::joinRuns (runs));
}
} // namespace juce
