// The preset browser over 1,000 factory presets in 10 sections plus 100 user presets: showing it
// (reading the files, rebuilding the list, laying it out) and one arrow-key step (selection and
// re-layout) with every section open. The work runs on the message thread and is timed there.

#include "editor/browser/QMXPresetView.h"
#include "EditorGLHarness.h"
#include "processor/QMXPluginState.h"
#include "processor/state/QMXPresetController.h"
#include "tests/platform/TemporaryFolder.h"
#include "tests/processor/PresetTestProcessor.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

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
        nlohmann::json factory = nlohmann::json::array();
        for (int s = 0; s < 10; ++s)
            factory.push_back ({ { "section", "Factory " + std::to_string (s) }, { "presets", presetList ("F" + std::to_string (s), 100) } });
        write (factoryFile, factory);
        write (userFile, nlohmann::json::array ({ { { "section", "User" }, { "presets", presetList ("U", 100) } } }));
        controller->setUpPresetFiles();
        view = std::make_unique<juce::QMXPresetView> (controller);
        view->setBounds (0, 0, 404, 376);
    }

    TemporaryFolder folder;
    juce::File userFile { (folder.path() / "Corvantis" / "KyrUserPresets.json").string() };
    juce::File factoryFile { (folder.path() / "QNR7" / "QMPresets.json").string() };
    presettest::TestProcessor processor;
    QMXPluginState state;
    std::shared_ptr<QMXPresetController> controller =
        std::make_shared<QMXPresetController> (processor, state, QMXPresetLocations { userFile, factoryFile });
    std::unique_ptr<juce::QMXPresetView> view;
};

// the step's own time on the message thread, in seconds
double timedOnMessageThread (const std::function<void()>& step)
{
    double seconds = 0.0;
    editorgl::onMessageThread ([&] {
        const auto start = std::chrono::steady_clock::now();
        step();
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    });
    return seconds;
}

// builds and tears down the set-up on the message thread
struct OnMessageThread
{
    OnMessageThread() { editorgl::onMessageThread ([this] { setUp = std::make_unique<BrowserSetUp>(); }); }
    ~OnMessageThread() { editorgl::onMessageThread ([this] { setUp.reset(); }); }
    std::unique_ptr<BrowserSetUp> setUp;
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
    OnMessageThread holder;
    auto& setUp = *holder.setUp;
    if (state.range (0) == 1)
        editorgl::onMessageThread ([&] { openEverySection (*setUp.view); });
    for (auto _ : state)
        state.SetIterationTime (timedOnMessageThread ([&] {
            setUp.view->setVisible (false);
            setUp.view->setVisible (true);
            // what the asynchronous update runs once the reload announced itself
            setUp.view->handleAsyncUpdate();
            benchmark::DoNotOptimize (setUp.view->getList()->getHeight());
        }));
}
BENCHMARK (showBrowser)->Name ("PresetBrowser/Show")->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void arrowStep (benchmark::State& state)
{
    OnMessageThread holder;
    auto& setUp = *holder.setUp;
    editorgl::onMessageThread ([&] {
        openEverySection (*setUp.view);
        setUp.controller->selectPreset (500, 0, false);
    });
    bool down = true;
    for (auto _ : state)
    {
        state.SetIterationTime (timedOnMessageThread ([&] {
            setUp.view->getList()->keyPressed (juce::KeyPress (down ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        }));
        down = ! down;
    }
}
BENCHMARK (arrowStep)->Name ("PresetBrowser/ArrowStep")->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
