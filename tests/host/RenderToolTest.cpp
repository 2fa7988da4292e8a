// kyr_render end to end: exit codes for bad arguments, load failures and success, the summary line
// and the WAV it writes.

#include "HostTestSupport.h"
#include "tests/support/TestTime.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
struct Run
{
    int exitCode = -1; // -1 when the tool did not exit by itself
    int signal = 0;    // the signal that ended it, 0 when it exited
    bool timedOut = false;
    juce::String output;
};

// Runs the tool, collecting its standard output, and waits for it to end; one still running at the
// deadline is killed and reported. A crash shows as the signal that ended it, never as an exit code.
Run runRender (juce::StringArray args, int deadlineMs = 120000)
{
    args.insert (0, KYR_RENDER_TOOL);
    std::vector<std::string> strings;
    for (const auto& arg : args)
        strings.push_back (arg.toStdString());
    std::vector<char*> argv;
    for (auto& arg : strings)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    Run run;
    int out[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (out[1]);
    if (spawned != 0)
    {
        ::close (out[0]);
        return run;
    }
    std::string output;
    std::thread reader ([&output, fd = out[0]] {
        char buffer[4096];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            output.append (buffer, static_cast<std::size_t> (n));
    });
    int status = 0;
    if (! testsupport::waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, deadlineMs, 5))
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        run.timedOut = true;
    }
    reader.join();
    ::close (out[0]);
    run.output = juce::String::fromUTF8 (output.data(), static_cast<int> (output.size()));
    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);
    return run;
}

juce::File corpus (const char* relative) { return juce::File (KYR_TEST_CORPUS).getChildFile (relative); }

juce::String describe (const Run& run)
{
    if (run.timedOut)
        return "timed out";
    if (run.signal != 0)
        return "killed by signal " + juce::String (run.signal);
    return "exit " + juce::String (run.exitCode) + ": " + run.output;
}
} // namespace

TEST (RenderTool, BadArgumentsAndLoadFailuresHaveTheirOwnExitCodes)
{
    const auto plugin = builtPlugin (PluginFormat::vst2).getFullPathName();
    const juce::StringArray bad[] = {
        {},
        { plugin, "--block", "0" },
        { plugin, "--channels", "3" },
        { plugin, "--signal", "square" },
        { plugin, "--seconds", "-1" },
        { plugin, "--param", "62=1" },
        { plugin, "--param", "x" },
        { plugin, "--rate", "nan" },
        { plugin, "--unknown", "1" },
        { plugin, "--in", "a.wav", "--signal", "pink" },
    };
    for (const auto& args : bad)
        EXPECT_EQ (runRender (args).exitCode, 2) << args.joinIntoString (" ");
    EXPECT_EQ (runRender ({ "/nonexistent/x.vst3" }).exitCode, 3);
    EXPECT_EQ (runRender ({ testHome().getChildFile ("not-a-plugin.so").getFullPathName() }).exitCode, 3);
}

TEST (RenderTool, RendersAnImpulseDelayedByTheLatencyItReports)
{
    for (auto format : bothFormats)
    {
        const auto out = testHome().getChildFile (juce::String ("impulse-") + formatName (format) + ".wav");
        const auto run = runRender ({ builtPlugin (format).getFullPathName(), "--signal", "impulse", "--seconds", "0.5",
                                      "--param", "0=0", "--param", "44=1", "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // "<path>: latency N samples, peak P dBFS, RMS R dBFS, realtime Fx, non-finite 0"
        const auto latencyText = run.output.fromFirstOccurrenceOf ("latency ", false, false).upToFirstOccurrenceOf (" ", false, false);
        ASSERT_TRUE (latencyText.containsOnly ("0123456789") && latencyText.isNotEmpty()) << run.output;
        EXPECT_TRUE (run.output.contains ("non-finite 0")) << run.output;
        EXPECT_TRUE (run.output.contains ("peak -6.02 dBFS")) << run.output; // the 0.5 impulse, unchanged

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, 24000);
        juce::AudioBuffer<float> audio (2, 24000);
        reader->read (&audio, 0, 24000, 0, true, true);
        int first = -1;
        for (int i = 0; i < 24000 && first < 0; ++i)
            if (std::abs (audio.getSample (0, i)) > 0.25f)
                first = i;
        EXPECT_EQ (first, latencyText.getIntValue()) << formatName (format);
    }
}

// --compare measures the output against an earlier render: the same settings give no difference,
// another setting a real one. Every run reports the memory the plug-in took on.
TEST (RenderTool, ComparesWithAnEarlierRenderAndReportsThePeakMemoryShare)
{
    const auto plugin = builtPlugin (PluginFormat::vst3).getFullPathName();
    const auto first = testHome().getChildFile ("compare-first.wav");
    const auto render = [&] (juce::StringArray extra) {
        juce::StringArray args { plugin, "--signal", "pink", "--seconds", "0.3",
                                 "--out", testHome().getChildFile ("compare-next.wav").getFullPathName() };
        args.addArray (extra);
        return runRender (args);
    };
    const auto made = runRender ({ plugin, "--signal", "pink", "--seconds", "0.3", "--out", first.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto share = made.output.fromFirstOccurrenceOf ("memory: peak share ", false, false)
                           .upToFirstOccurrenceOf (" MiB", false, false);
    // two effect graphs with their equalisers: several MiB whatever the build
    EXPECT_GT (share.getDoubleValue(), 4.0) << made.output;

    const auto same = render ({ "--compare", first.getFullPathName() });
    ASSERT_EQ (same.exitCode, 0) << same.output;
    EXPECT_TRUE (same.output.contains ("compare: largest difference 0 (")) << same.output;

    const auto driven = render ({ "--param", "1=60", "--compare", first.getFullPathName() });
    ASSERT_EQ (driven.exitCode, 0) << driven.output;
    const auto largest = driven.output.fromFirstOccurrenceOf ("compare: largest difference ", false, false)
                             .upToFirstOccurrenceOf (" ", false, false);
    EXPECT_GT (largest.getDoubleValue(), 1e-3) << driven.output;

    EXPECT_EQ (render ({ "--compare", testHome().getChildFile ("missing.wav").getFullPathName() }).exitCode, 1);
}

// A preset file's named preset is applied before rendering: "Bypassed" turns Master off, so the
// impulse comes out unchanged, while the file's first preset leaves the effect on.
TEST (RenderTool, AppliesTheNamedPresetOfAPresetFile)
{
    const auto presets = testHome().getChildFile ("render-presets.json");
    ASSERT_TRUE (presets.replaceWithText (R"({"QNR7": {"sections": [{"section": "S", "presets": [
        {"name": "Coloured", "values": {"0": 1.0, "2": 200.0}},
        {"name": "Bypassed", "values": {"0": 0.0}}]}]}})"));
    const auto render = [&] (const juce::String& preset) {
        const auto out = testHome().getChildFile ("preset.wav");
        return runRender ({ builtPlugin (PluginFormat::vst2).getFullPathName(), "--signal", "impulse", "--seconds", "0.2",
                            "--preset", presets.getFullPathName() + preset, "--out", out.getFullPathName() });
    };
    const auto bypassed = render (":Bypassed");
    ASSERT_EQ (bypassed.exitCode, 0) << bypassed.output;
    EXPECT_TRUE (bypassed.output.contains ("peak -6.02 dBFS")) << bypassed.output;
    const auto coloured = render ("");
    ASSERT_EQ (coloured.exitCode, 0) << coloured.output;
    EXPECT_FALSE (coloured.output.contains ("peak -6.02 dBFS")) << coloured.output;
    EXPECT_EQ (render (":Missing").exitCode, 1);
}

// A saved host state of each format is restored before rendering: one with Master off leaves the
// impulse unchanged.
TEST (RenderTool, RestoresASavedStateOfEitherFormat)
{
    for (auto format : bothFormats)
    {
        auto plugin = load (format);
        ASSERT_NE (plugin, nullptr);
        plugin->getParameters()[0]->setValueNotifyingHost (0.0f);
        const auto saved = hostState (*plugin);
        const auto state = testHome().getChildFile (juce::String ("saved-") + formatName (format) + ".state");
        ASSERT_TRUE (state.replaceWithData (saved.getData(), saved.getSize()));
        const auto run = runRender ({ builtPlugin (format).getFullPathName(), "--signal", "impulse", "--seconds", "0.2", "--state",
                                      state.getFullPathName(), "--out", testHome().getChildFile ("state.wav").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << formatName (format) << ": " << describe (run);
        EXPECT_TRUE (run.output.contains ("peak -6.02 dBFS")) << run.output;
    }
}

// --state, --preset and --in used to read FIFOs and devices without end; each is now refused at once.
TEST (RenderTool, InputFilesMustBeRegularFiles)
{
    const auto fifo = testHome().getChildFile ("render-fifo");
    fifo.deleteFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto plugin = builtPlugin (PluginFormat::vst2).getFullPathName();
    const auto out = testHome().getChildFile ("special.wav").getFullPathName();
    for (const auto& special : { fifo.getFullPathName(), juce::String ("/dev/zero") })
        for (const char* option : { "--state", "--preset", "--in" })
        {
            const auto run = runRender ({ plugin, option, special, "--seconds", "0.1", "--out", out }, 30000);
            EXPECT_EQ (run.exitCode, 1) << option << " " << special << ": " << describe (run);
        }
    fifo.deleteFile();
}

// Damaged saved states are refused before JUCE's host reads them: VST2 banks and programs whose counts
// lie beyond their bytes (which crashed JUCE's VST2 loader), and a VST3 state carrying the DOCTYPE
// chunk (which overflowed the stack of JUCE's XML parser in the tool itself).
TEST (RenderTool, DamagedSavedStatesAreRefused)
{
    const auto out = testHome().getChildFile ("damaged.wav").getFullPathName();
    for (const auto* name : { "fxb/program-parameter-count.fxp", "fxb/bank-program-stride.fxb", "fxb/chunk-bank-shorter-than-its-header.fxb" })
    {
        const auto run = runRender ({ builtPlugin (PluginFormat::vst2).getFullPathName(), "--state", corpus (name).getFullPathName(),
                                      "--seconds", "0.1", "--out", out }, 60000);
        EXPECT_EQ (run.exitCode, 1) << name << ": " << describe (run);
    }
    juce::MemoryBlock doctype;
    ASSERT_TRUE (corpus ("chunks/doctype-entity-recursion.chunk").loadFileAsData (doctype));
    const auto state = testHome().getChildFile ("doctype.vst3state");
    ASSERT_TRUE (state.replaceWithData (doctype.getData(), doctype.getSize()));
    const auto run = runRender ({ builtPlugin (PluginFormat::vst3).getFullPathName(), "--state", state.getFullPathName(),
                                  "--seconds", "0.1", "--out", out }, 60000);
    EXPECT_EQ (run.exitCode, 1) << describe (run);
}

// A WAV header claiming 2 GB for one second of audio used to be believed: with a long --seconds the
// tool set out to render an hour.
TEST (RenderTool, AWavHeaderIsCheckedAgainstTheFileSize)
{
    const auto run = runRender ({ builtPlugin (PluginFormat::vst2).getFullPathName(), "--in", corpus ("wav/one-second-claiming-2gb.wav").getFullPathName(),
                                  "--seconds", "3600", "--out", testHome().getChildFile ("claimed.wav").getFullPathName() }, 60000);
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_TRUE (run.output.isEmpty()) << "nothing rendered";
}
