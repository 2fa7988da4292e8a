// Preset controller with a 1,000-preset user file: a full reload, and a save followed by its reload.

#include "processor/state/QMXPresetController.h"
#include "tests/platform/TemporaryFolder.h"
#include "tests/processor/PresetTestProcessor.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace
{
// Times a preset controller on a real file of 1,000 generated presets in a temporary folder. The
// constructor writes the document first and only then lets the controller set up its preset files.
// Each benchmark builds its own fixture before its timed loop, so generating the presets is not
// measured. One then reloads the list again and again, the other keeps saving user presets, and
// both report the final list size as a counter.
struct PresetSetUp
{
    PresetSetUp()
    {
        nlohmann::json presets = nlohmann::json::array();
        for (int i = 0; i < 1000; ++i)
        {
            nlohmann::json values = nlohmann::json::object();
            // Values are keyed by the parameter's index as text ("0", "1" and so on), so each
            // preset holds a full set of kNumParameters defaults.
            for (int k = 0; k < kNumParameters; ++k)
                values[std::to_string (k)] = static_cast<double> (parameterInfos[k].defaultValue);
            presets.push_back ({ { "name", "Preset " + std::to_string (i) }, { "note", "" }, { "url", "" },
                                 { "uuid", juce::Uuid().toDashedString().toStdString() }, { "values", values } });
        }
        nlohmann::json document;
        document["QNR7"]["sections"] = nlohmann::json::array ({ { { "section", "User" }, { "presets", presets } } });
        writePresetDocument (userFile, document, kyr::platform::AtomicFileWriter());
        controller.setUpPresetFiles();
        values.fill (0.0f);
    }

    // Members are initialised in this order and destroyed in reverse: the folder must exist before
    // userFile takes its path, and the processor and state before the controller is built from
    // them.
    TemporaryFolder folder;
    juce::File userFile { (folder.path() / "Corvantis" / "KyrUserPresets.json").string() };
    presettest::TestProcessor processor;
    QMXPluginState state;
    QMXPresetController controller { processor, state, QMXPresetLocations { userFile, juce::File() } };
    std::array<float, kNumParameters> values {};
};

void loadPresets (benchmark::State& state)
{
    PresetSetUp setUp;
    for (auto _ : state)
    {
        setUp.controller.loadPresets();
        benchmark::DoNotOptimize (setUp.controller.getPresets().size());
    }
    state.counters["presets"] = static_cast<double> (setUp.controller.getPresets().size());
}

void writeUserPresetAndReload (benchmark::State& state)
{
    PresetSetUp setUp;
    int i = 0;
    for (auto _ : state)
    {
        // Slots cycle through 0 to 3, so the fifth save uses "Saved 0" and "id-0" again and the
        // number of distinct names stays at four however many passes run.
        const auto slot = juce::String (i++ % 4);
        setUp.controller.writeUserPreset ("Saved " + slot, "", "", "id-" + slot, setUp.values);
    }
    state.counters["presets"] = static_cast<double> (setUp.controller.getPresets().size());
}
} // namespace

BENCHMARK (loadPresets)->Unit (benchmark::kMillisecond);
BENCHMARK (writeUserPresetAndReload)->Unit (benchmark::kMillisecond);
