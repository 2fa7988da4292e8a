#pragma once
// Shared by the preset and parameter-manager tests: a temporary home (HOME and the XDG folders point
// into it for the whole test program), file helpers, and a small processor with the product's 62
// parameters and a mono or stereo main bus.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterTable.h"
#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace presettest
{
// Points HOME and the XDG folders at a temporary folder before any test runs, so that nothing can
// reach the real home or documents folder.
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        mFolder = std::make_unique<TemporaryFolder>();
        const auto home = mFolder->path().string();
        ::setenv ("HOME", home.c_str(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
            ::setenv (name, (home + "/" + name).c_str(), 1);
    }
    void TearDown() override { mFolder.reset(); }

private:
    std::unique_ptr<TemporaryFolder> mFolder;
};

inline ::testing::Environment* const temporaryHome = ::testing::AddGlobalTestEnvironment (new TemporaryHome);

inline juce::File fileIn (const TemporaryFolder& folder, const std::string& relative)
{
    return juce::File ((folder.path() / relative).string());
}

inline void writeText (const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    TemporaryFolder::write (file.getFullPathName().toStdString(), text);
}

inline std::string readText (const juce::File& file) { return TemporaryFolder::read (file.getFullPathName().toStdString()); }

class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (int channels = 2)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (channels), true)
                                    .withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (channels), true))
    {
        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto& info = parameterInfos[i];
            auto p = std::make_unique<juce::QMXAudioParameter> (juce::String (i), info.versionHint, info.name, info.defaultValue);
            parameters[static_cast<std::size_t> (i)] = p.get();
            addParameter (p.release());
        }
    }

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

    std::array<juce::QMXAudioParameter*, kNumParameters> parameters {};
};
} // namespace presettest
