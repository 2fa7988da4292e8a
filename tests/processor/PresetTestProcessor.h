/*
 * Builds one JUCE parameter per row of parameterInfos in the constructor and hands each to the
 * base class, while keeping a plain pointer for indexed access through operator[]. The audio,
 * program and state callbacks are empty or return fixed values. Saving or restoring state through
 * this class therefore leaves the parameters untouched.
 */
#pragma once
// A small processor with the product's 62 parameters and a mono or stereo main bus, for the preset and
// parameter-manager tests and benchmarks.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace presettest
{
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (int channels = 2)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (channels), true)
                                    .withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (channels), true))
    {
        // Adding in table order makes the JUCE parameter index, the text ID and the table row
        // agree: row 3 has the ID "3" and index 3.
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            // The pointer has to be stored before release(), which leaves p null.
            parameters[static_cast<std::size_t> (i)] = p.get();
            addParameter (p.release());
        }
    }

    // There is no range check, so i must lie in 0 to kNumParameters - 1.
    juce::QMXAudioParameter& operator[] (int i) { return *parameters[static_cast<std::size_t> (i)]; }

    const juce::String getName() const override { return "presets"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Not owned: addParameter gave the objects to the base class, which deletes them.
    std::array<juce::QMXAudioParameter*, kNumParameters> parameters {};
};
} // namespace presettest
