// The editor tick's walk over the component tree and the render pass's update of an unchanged tree.
#include "gui/core/QMXSkiaComponent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// 150 components as an editor has them: 10 panels of 4 plain groups, each group with two or three Skia
// controls (10 + 40 + 100 = 150 components, 110 of them Skia components)
struct EditorTree
{
    EditorTree()
    {
        root.setBounds (0, 0, 1200, 500);
        for (int p = 0; p < 10; ++p)
        {
            // The vector owns the panel through its pointer, so this reference stays good when the
            // vector grows. JUCE's addAndMakeVisible does not take ownership.
            auto& panel = *panels.emplace_back (std::make_unique<juce::QMXSkiaComponent>());
            panel.setBounds (p * 120, 0, 118, 500);
            root.addAndMakeVisible (panel);
            for (int g = 0; g < 4; ++g)
            {
                auto& group = *groups.emplace_back (std::make_unique<juce::Component>());
                group.setBounds (2, g * 125, 114, 123);
                panel.addAndMakeVisible (group);
                // Even groups get 2 controls and odd groups 3, so a panel holds 2 + 3 + 2 + 3 = 10
                // and ten panels hold 100.
                for (int c = 0; c < (g % 2 == 0 ? 2 : 3); ++c)
                {
                    auto& control = *controls.emplace_back (std::make_unique<juce::QMXSkiaComponent>());
                    // The third control spans x = 76 to 110, inside the group's width of 114, so
                    // siblings neither overlap nor get clipped.
                    control.setBounds (4 + c * 36, 4, 34, 115);
                    group.addAndMakeVisible (control);
                }
            }
        }
    }

    std::vector<juce::QMXSkiaComponent::RenderNode> walk()
    {
        std::vector<juce::QMXSkiaComponent::RenderNode> nodes;
        juce::QMXSkiaComponent::collectChildNodes (root, {}, nodes);
        return nodes;
    }

    // Members are destroyed in reverse order: controls, groups, panels, root and finally JUCE
    // itself, so children go before their parents.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component root;
    std::vector<std::unique_ptr<juce::QMXSkiaComponent>> panels;
    std::vector<std::unique_ptr<juce::Component>> groups;
    std::vector<std::unique_ptr<juce::QMXSkiaComponent>> controls;
};

void RenderNodeWalk (benchmark::State& state)
{
    EditorTree tree;
    for (auto _ : state)
    {
        // Every walk fills a new vector, so its allocations are part of the time.
        auto nodes = tree.walk();
        benchmark::DoNotOptimize (nodes.data());
    }
    state.counters["components"] = static_cast<double> (tree.panels.size() + tree.groups.size() + tree.controls.size());
}
BENCHMARK (RenderNodeWalk)->Unit (benchmark::kMicrosecond);

void ScaffoldUpdate (benchmark::State& state)
{
    EditorTree tree;
    const auto nodes = tree.walk();
    // The first update delivers each node's info before timing starts. The loop then repeats the
    // same info, which is the unchanged case being measured.
    for (const auto& node : nodes)
        node.scaffold->update (node.info);
    for (auto _ : state)
        for (const auto& node : nodes)
            node.scaffold->update (node.info);
}
BENCHMARK (ScaffoldUpdate)->Unit (benchmark::kMicrosecond);
} // namespace
