#pragma once
// The facts the diagnostics report is made of: what the editor knows (format, audio set-up, scale,
// preset counts, preferences) and what the system says (host, machine, processor), collected into the
// report's map, plus the round trip through the settings store that tells whether preferences persist.

#include "dsp/QMSketchAudioParams.h"
#include "editor/diagnostics/QMXDiagnostic.h"
#include "platform/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <optional>

class QMXUserPrefs;

struct QMXDiagnosticFacts
{
    int wrapperType = 0;
    // absent until the processor has published its set-up
    std::optional<QMSketchAudioParams> audioParams;
    // why the processor is silent or runs an older set-up; empty when its last prepare succeeded
    juce::String prepareProblem;
    float displayScale = 1.0f;
    float hostScale = 1.0f;
    int numFactoryPresets = 0;
    int numUserPresets = 0;
    bool prefsTestPassed = false;
    // the full form's own facts
    juce::String presetURL;
    juce::String preferences;
};

namespace QMXDiagnosticsInfo
{
// seconds since the epoch
using Clock = std::function<std::int64_t()>;

// "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2"; "" for other values
juce::String wrapperTypeName (int wrapperType);

// JUCE's description of the layout's channel set, with "Quadraphonic" shortened to "Quad" and every
// " Surround" removed
juce::String channelLayoutName (int layoutCode);

// Writes the time in whole seconds as "Diagnostic" under the maker-wide key and reads it back: true when
// the same number returns. An empty clock means the system clock.
bool runPreferenceTest (const kyr::platform::SettingsStore& store, const Clock& clock = {});

// One "title: option\n" line per preference, ordered by title byte by byte.
juce::String preferenceLines (const QMXUserPrefs& prefs);

// The processor's brand text (CPUID leaves 0x80000002-4), trimmed; empty when the processor has none.
juce::String processorBrand();

// The report's map. The short form leaves out the host, settings, machine and preference lines.
QMXDiagnostic::InfoMap collect (const QMXDiagnosticFacts& facts, bool shortForm);
} // namespace QMXDiagnosticsInfo
