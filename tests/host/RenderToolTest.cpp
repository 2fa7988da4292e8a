// kyr_render end to end: exit codes for bad arguments, load failures and success, the summary line
// and the WAV it writes.

#include "HostTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runRender (juce::StringArray args)
{
    args.insert (0, KYR_RENDER_TOOL);
    juce::ChildProcess process;
    Run run;
    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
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
