// The editors of the built VST3 and VST2 plug-ins opened through JUCE's hosting while audio runs:
// repeated open and close, two instances at once, and host automation reaching the screen.

#include "HostTestSupport.h"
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

struct ProcessFacts
{
    long rssKiB = 0;
    int threads = 0;
    int files = 0;
};

ProcessFacts processFacts()
{
    ProcessFacts facts;
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            facts.rssKiB = std::stol (line.substr (6));
        if (line.rfind ("Threads:", 0) == 0)
            facts.threads = std::stoi (line.substr (8));
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        ++facts.files;
    return facts;
}

// Processes blocks without pause on a thread of its own, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin)
        : mPrepared ((plugin.prepareToPlay (48000.0, 512), true)), mThread ([this, &plugin] {
              juce::AudioBuffer<float> buffer (2, 512);
              juce::MidiBuffer midi;
              int n = 0;
              while (mRunning.load())
              {
                  for (int c = 0; c < 2; ++c)
                      for (int i = 0; i < 512; ++i)
                          buffer.setSample (c, i, 0.3f * std::sin (0.03f * static_cast<float> (n + i)));
                  n += 512;
                  {
                      // as JUCE's own player does: the host's changes to the set-up wait for the block
                      const juce::ScopedLock lock (plugin.getCallbackLock());
                      plugin.processBlock (buffer, midi);
                  }
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
              }
          })
    {
    }
    ~AudioThread()
    {
        mRunning.store (false);
        mThread.join();
    }

private:
    std::atomic<bool> mRunning { true };
    bool mPrepared;
    std::thread mThread;
};

juce::Image capture (juce::Component& window)
{
    const auto id = reinterpret_cast<unsigned long> (window.getPeer()->getNativeHandle());
    const auto file = testHome().getChildFile ("capture.png");
    file.deleteFile();
    const auto command = "import -window " + std::to_string (id) + " '" + file.getFullPathName().toStdString() + "' 2>/dev/null";
    if (std::system (command.c_str()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom (file);
}

// grid points whose colour differs from the window's empty grey (and from black, a window not drawn)
int drawnPoints (const juce::Image& image)
{
    int drawn = 0;
    for (int y = 2; y < image.getHeight(); y += 9)
        for (int x = 2; x < image.getWidth(); x += 9)
        {
            const auto c = image.getPixelAt (x, y);
            drawn += (c.getARGB() & 0xffffff) != 0x333333 && (c.getARGB() & 0xffffff) != 0 ? 1 : 0;
        }
    return drawn;
}

// Opens the plug-in's editor in a window of the host and waits until the window shows it drawn.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin, int x = 0)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setTopLeftPosition (x, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        pump (30);
        if (attempt % 5 == 4)
        {
            const auto image = capture (*editor);
            if (image.isValid() && drawnPoints (image) > image.getWidth() * image.getHeight() / 400)
                return editor;
        }
    }
    ADD_FAILURE() << "the editor window was never drawn";
    return editor;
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
    AudioThread audio (*plugin);
    ProcessFacts atTen;
    for (int cycle = 1; cycle <= 50; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        editor.reset();
        pump (20);
        if (cycle == 10)
            atTen = processFacts();
    }
    pump (200);
    const auto atFifty = processFacts();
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
    output->setValueNotifyingHost (0.0f);
    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    pump (200);
    const auto before = capture (*editor);
    output->setValueNotifyingHost (1.0f);
    pump (300);
    const auto after = capture (*editor);
    ASSERT_TRUE (before.isValid() && after.isValid());
    ASSERT_EQ (before.getBounds(), after.getBounds());
    int changed = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    // the output control moved: some pixels, not the whole window
    EXPECT_GT (changed, 20);
    EXPECT_LT (changed, before.getWidth() * before.getHeight() / 4);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditor, ::testing::ValuesIn (bothFormats),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
