/*
 * Checks that a sketch given a mixed list of components keeps the controls whose parameters its
 * element edits, in the order they arrive, and lets go of the rest.
 */
#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterInfo.h"
#include "definition/QMXParameterTable.h"
#include "gui/buttons/QMXSketchControl.h"
#include "visuals/KYRSketch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (KYRSketch, KeepsOnlyTheSketchControlsOfItsOwnParameters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Each control refers to its parameter, so the parameters are held by pointer: their addresses
    // stay put while the vector grows, and they outlive the controls declared below.
    std::vector<std::unique_ptr<juce::QMXAudioParameter>> parameters;
    const auto makeControl = [&] (unsigned index) {
        const auto& info = parameterInfos[index];
        parameters.push_back (std::make_unique<juce::QMXAudioParameter> (juce::String (index), info.versionHint, info.name, info.defaultValue));
        return std::make_shared<juce::QMXSketchControl> (*parameters.back(), index, nullptr);
    };

    // the ladder filter display (6) edits 27, 25, 26, 28, 29, 30 and 31
    auto low = makeControl (25);
    auto other = makeControl (35);   // the emphasis display's
    auto slope = makeControl (27);
    std::vector<std::shared_ptr<juce::QMXComponent>> components { low, other, std::make_shared<juce::QMXComponent>(), slope };

    KYRSketch sketch (6, false, false);
    // The list is moved in, so no local copy distorts the use count checked below.
    sketch.addSketchComponents (std::move (components));
    ASSERT_EQ (sketch.mSketchControls.size(), 2u);
    EXPECT_EQ (sketch.mSketchControls[0], low);
    EXPECT_EQ (sketch.mSketchControls[1], slope);
    EXPECT_EQ (other.use_count(), 1) << "a foreign control is not kept";

    sketch.mSketchControls.clear();
}
