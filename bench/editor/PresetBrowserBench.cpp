// The preset browser over 1,000 factory presets in 10 sections plus 100 user presets: showing it
// (reading the files, rebuilding the list, laying it out) and one arrow-key step (selection and
// re-layout) with every section open.

#include "editor/browser/QMXPresetView.h"
#include "gui/text/QMXFonts.h"
#include "processor/QMXPluginState.h"
#include "processor/state/QMXPresetController.h"
#include "tests/platform/TemporaryFolder.h"
#include "tests/processor/PresetTestProcessor.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace
{
nlohmann::json presetList (const std::string& prefix, int count)
{
    nlohmann::json presets = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
    {
        nlohmann::json values = nlohmann::json::object();
        for (int k = 0; k < kNumParameters; ++k)
            values[std::to_string (k)] = static_cast<double> (parameterInfos[k].defaultValue);
        presets.push_back ({ { "name", prefix + " " + std::to_string (i) }, { "note", "a note that tells what the preset is for" },
                             { "uuid", prefix + "-" + std::to_string (i) }, { "values", values } });
    }
    return presets;
}

void write (const juce::File& file, const nlohmann::json& sections)
{
    nlohmann::json document;
    document["QNR7"]["sections"] = sections;
    file.getParentDirectory().createDirectory();
    file.replaceWithText (document.dump());
}

struct BrowserSetUp
{
    BrowserSetUp()
    {
        QMXFonts::setFontFolder (KYR_STAGED_FONT_DIR);
        QMXFonts::setCacheFolder (KYR_BENCH_CACHE_DIR);
        nlohmann::json factory = nlohmann::json::array();
        for (int s = 0; s < 10; ++s)
            factory.push_back ({ { "section", "Factory " + std::to_string (s) }, { "presets", presetList ("F" + std::to_string (s), 100) } });
        write (factoryFile, factory);
        write (userFile, nlohmann::json::array ({ { { "section", "User" }, { "presets", presetList ("U", 100) } } }));
        controller->setUpPresetFiles();
        view = std::make_unique<juce::QMXPresetView> (controller);
        view->setBounds (0, 0, 404, 376);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryFolder folder;
    juce::File userFile { (folder.path() / "Corvantis" / "KyrUserPresets.json").string() };
    juce::File factoryFile { (folder.path() / "QNR7" / "QMPresets.json").string() };
    presettest::TestProcessor processor;
    QMXPluginState state;
    std::shared_ptr<QMXPresetController> controller =
        std::make_shared<QMXPresetController> (processor, state, QMXPresetLocations { userFile, factoryFile });
    std::unique_ptr<juce::QMXPresetView> view;
};

void openEverySection (juce::QMXPresetView& view)
{
    for (const auto& header : view.getList()->getHeaders())
        if (! header->isOpen())
            header->toggleOpen();
}

// argument 1: every section open, so every row's text is built at each show
void showBrowser (benchmark::State& state)
{
    BrowserSetUp setUp;
    if (state.range (0) == 1)
        openEverySection (*setUp.view);
    for (auto _ : state)
    {
        setUp.view->setVisible (false);
        setUp.view->setVisible (true);
        // what the asynchronous update runs once the reload announced itself
        setUp.view->handleAsyncUpdate();
        benchmark::DoNotOptimize (setUp.view->getList()->getHeight());
    }
}
BENCHMARK (showBrowser)->Name ("PresetBrowser/Show")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void arrowStep (benchmark::State& state)
{
    BrowserSetUp setUp;
    openEverySection (*setUp.view);
    setUp.controller->selectPreset (500, 0, false);
    bool down = true;
    for (auto _ : state)
    {
        setUp.view->getList()->keyPressed (juce::KeyPress (down ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        down = ! down;
    }
}
BENCHMARK (arrowStep)->Name ("PresetBrowser/ArrowStep")->Unit (benchmark::kMillisecond);
} // namespace
