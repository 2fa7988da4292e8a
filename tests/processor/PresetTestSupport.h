#pragma once
// Shared by the preset and parameter-manager tests: a temporary home (HOME and the XDG folders point
// into it for the whole test program), file helpers, and a small processor with the product's 62
// parameters and a mono or stereo main bus (PresetTestProcessor.h).

#include "tests/platform/TemporaryFolder.h"
#include "tests/processor/PresetTestProcessor.h"

#include <gtest/gtest.h>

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

} // namespace presettest
