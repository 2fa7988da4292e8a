// The editors of the built VST3 and VST2 plug-ins opened through JUCE's hosting while audio runs:
// repeated open and close, two instances at once, and host automation reaching the screen.

#include "HostEditorSupport.h"
#include "tests/support/TestTime.h"
#include "tests/support/XErrorHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
using namespace hosttest;
using namespace hosteditor;

struct ProcessFacts
{
    long rssKiB = 0;
    int threads = 0;
    int files = 0;
};

// Reads Linux's /proc. A field stays 0 when its line is absent.
ProcessFacts processFacts()
{
    ProcessFacts facts;
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
    {
        // rfind with position 0 is a prefix test. stol skips the blanks after the label and stops
        // at the unit.
        if (line.rfind ("VmRSS:", 0) == 0)
            facts.rssKiB = std::stol (line.substr (6));
        if (line.rfind ("Threads:", 0) == 0)
            facts.threads = std::stoi (line.substr (8));
    }
    // The count includes the descriptor that lists the folder, which is open in each call and so
    // cancels out when two results are compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        ++facts.files;
    return facts;
}

class HostEditor : public ::testing::TestWithParam<PluginFormat>
{
protected:
    static void SetUpTestSuite() { kyrtest::installXErrorHandler(); }
};

TEST_P (HostEditor, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    // Declared after the plug-in it refers to, so it is destroyed first.
    AudioThread audio (*plugin);
    ProcessFacts atTen;
    for (int cycle = 1; cycle <= 50; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        editor.reset();
        // Lets messages left over from closing run before the next editor opens.
        pump (20);
        // The baseline is taken after ten cycles so that one-time allocations of the first
        // openings do not count as growth.
        if (cycle == 10)
            atTen = processFacts();
    }
    pump (200);
    const auto atFifty = processFacts();
    // 16 MiB over the remaining 40 cycles, about 410 KiB each. Threads and open files may not grow
    // at all.
    EXPECT_LT (atFifty.rssKiB - atTen.rssKiB, 16 * 1024);
    EXPECT_LE (atFifty.threads, atTen.threads);
    EXPECT_LE (atFifty.files, atTen.files);
}

TEST_P (HostEditor, TwoInstancesShowTheirEditorsAtOnceAndCloseInReverse)
{
    auto first = load (GetParam());
    auto second = load (GetParam());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioThread audioA (*first);
    AudioThread audioB (*second);
    auto editorA = openEditor (*first, 0);
    auto editorB = openEditor (*second, 900);
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);
    pump (100);
    const auto imageA = capture (*editorA);
    ASSERT_TRUE (imageA.isValid());
    // At least one point in 400 has to be drawn: for an image of 800 by 600, more than 1200.
    EXPECT_GT (drawnPoints (imageA), imageA.getWidth() * imageA.getHeight() / 400);
    editorB.reset();
    pump (50);
    editorA.reset();
    pump (50);
}

TEST_P (HostEditor, HostAutomationShowsOnScreen)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    auto* output = plugin->getParameters()[11];
    // Starts at the bottom of the range, so the later step to 1 moves the control as far as it can
    // go.
    output->setValueNotifyingHost (0.0f);
    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    pump (200);
    const auto before = capture (*editor);
    output->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (before.isValid());
    juce::Image after;
    int changed = 0;
    // until the change is on screen
    testsupport::waitFor ([&] {
        // Repaints are delivered by this thread's message loop, so waiting without pumping would
        // keep seeing the old picture.
        pump (50);
        after = capture (*editor);
        if (! after.isValid() || after.getBounds() != before.getBounds())
            return false;
        // The lambda runs repeatedly and shares this counter with the checks below, so each
        // comparison has to start from zero.
        changed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        return changed > 20;
    }, 5000, 0);
    ASSERT_TRUE (after.isValid());
    ASSERT_EQ (before.getBounds(), after.getBounds());
    // the output control moved: some pixels, not the whole window
    EXPECT_GT (changed, 20);
    // For a window of 800 by 600, fewer than 120000 pixels may differ.
    EXPECT_LT (changed, before.getWidth() * before.getHeight() / 4);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditor, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
