// The diagnostics report: its Markdown text, the formatting of its numbers, and the menu item's layout.
#include "editor/QMXUserPrefs.h"
#include "editor/diagnostics/QMXDiagnostic.h"
#include "editor/diagnostics/QMXDiagnosticsInfo.h"
#include "editor/diagnostics/QMXOptional.h"
#include "gui/text/QMXParagraph.h"
#include "processor/QMXChannelLayouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// A load meter whose published value is exactly load (one block of 10 ms at 48 kHz).
std::shared_ptr<QMXCPUUsage> meterReading (float load)
{
    // The fake clock is shared with the lambda, so it lives as long as the returned record does.
    auto now = std::make_shared<std::int64_t> (0);
    auto record = std::make_shared<QMXCPUUsage> ([now] { return *now; });
    record->setEnabled (true);
    // The block of 480 samples at 48 kHz lasts 10 ms, or 1e7 ns, so one percent of it is 1e5 ns. A
    // load of 3.2 moves the clock by 320000 ns between start and stop.
    record->start();
    *now += static_cast<std::int64_t> (static_cast<double> (load) * 1e5);
    record->stop (480, 48000.0);
    return record;
}

// A folder of its own for one test, deleted with the object. The process id keeps parallel test
// programs apart and the counter keeps folders within one program apart.
struct TempFolder
{
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() / ("kyr-diag-" + std::to_string (::getpid()) + "-" + std::to_string (counter++));
        std::filesystem::create_directories (path);
    }
    ~TempFolder()
    {
        // The error code matters here: an exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all (path, ec);
    }
    std::filesystem::path path;
    static inline int counter = 0;
};

kyr::platform::SettingsStore unwritableStore (const TempFolder& folder)
{
    const auto file = folder.path / "plain-file";
    // The temporary stream is closed at the end of this statement, so the file exists before a
    // store is rooted at it.
    std::ofstream (file) << "x";
    return kyr::platform::SettingsStore (file);
}

// Checks only the listed keys; further keys in the map pass unnoticed, so a test that needs a key
// to be absent has to count it itself.
void expectEntries (const QMXDiagnostic::InfoMap& info, const QMXDiagnostic::InfoMap& expected)
{
    for (const auto& [key, value] : expected)
    {
        // Stops before the lookup below, which would throw on a missing key.
        ASSERT_EQ (info.count (key), 1u) << key;
        EXPECT_EQ (info.at (key), value) << key;
    }
}

// A complete set of collected values with nothing taken from the machine, so that a report built
// from it can be compared as literal text. The leading space in the model is intended to survive:
// the report then shows two spaces after the label.
QMXDiagnostic::InfoMap fixedMap (const juce::String& preferences)
{
    return { { "architecture", "x86_64" },
             { "version", "3.14.0" },
             { "format", "VST3" },
             { "sampleRate", "48" },
             { "bufferSize", "512" },
             { "channels", "Stereo -> Stereo" },
             { "latency", "64" },
             { "scale", "1.50" },
             { "numFactoryPresets", "12" },
             { "numUserPresets", "3" },
             { "prefsTest", "Passed" },
             { "daw", "Bitwig Studio" },
             { "setting", "https://www.corvantis.com/quenfel/3.14.0?x=1" },
             { "model", " Linux" },
             { "os", "Linux" },
             { "processor", "Test CPU @ 3.0GHz" },
             { "cores", "8" },
             { "preferences", preferences } };
}
} // namespace

TEST (DiagnosticsText, ClipboardFormIsTheWholeMarkdownReport)
{
    TempFolder folder;
    // The folder is new and empty, so the preference lines expected below are the values reported
    // when nothing has been stored.
    QMXUserPrefs prefs (true, kyr::platform::SettingsStore (folder.path));
    const auto preferences = QMXDiagnosticsInfo::preferenceLines (prefs);

    const auto runs = QMXDiagnostic::buildDiagnosticsText (fixedMap (preferences), meterReading (3.2f), meterReading (0.4f),
                                                           QMXDiagnostic::clipboardText);
    // The report is spelled out whole, which fixes the order of the lines and the blank lines
    // between sections as well. The build identifier and the graphics adapter differ between
    // builds and machines, so they are asked from the same functions and only their place is
    // tested. The latency is 64 samples / 48 kHz = 1.33 ms, shown as 1 ms.
    const juce::String expected = juce::String()
        + "# Quenfel Info\n"
        + "Architecture: x86_64\n"
        + "Build: " + QMXDiagnostic::buildIdentifier() + "\n"
        + "Channels: Stereo -> Stereo\n"
        + "DSP Usage: 3.2%\n"
        + "GPU: " + QMXDiagnostic::adapterText() + "\n"
        + "GPU Usage: < 1%\n"
        + "DAW: Bitwig Studio\n"
        + "Format: VST3\n"
        + "HiDPI: 1.50x\n"
        + "Latency: 64 (1 ms)\n"
        + "Max Buffer Size: 512\n"
        + "Presets: 12 (Factory), 3 (User)\n"
        + "Version: 3.14.0\n"
        + "Sample Rate: 48 kHz\n"
        + "Settings: https://www.corvantis.com/quenfel/3.14.0?x=1\n"
        + "\n### System Info\n"
        + "Model:  Linux\n"
        + "OS: Linux\n"
        + "Processor: Test CPU @ 3.0GHz\n"
        + "Processor Cores: 8\n"
        + "\n### Preferences\n"
        + "Always Open Advanced Pane: Disabled\n"
        + "Control Granularity: Standard\n"
        + "Dark Mode: Auto\n"
        + "Enable Hover Markers: Enabled\n"
        + "Enable Metering: Enabled\n"
        + "Enable Scroll Input: Enabled\n"
        + "Enable Tooltips: Enabled\n"
        + "GPU Acceleration: Enabled\n"
        + "Keyboard Focus: Single-Click\n"
        + "Language: None\n"
        + "Window Size: Standard (1.0x)\n"
        + "\n### Tests\n"
        + "Prefs Test: Passed\n";
    EXPECT_EQ (QMXDiagnostic::joinRuns (runs), expected);
    // The comparison above would also hold with an empty identifier on both sides, so this is
    // checked separately.
    EXPECT_FALSE (QMXDiagnostic::buildIdentifier().isEmpty());

    // roles: the latency's milliseconds in italics, values in bold, headings centred
    for (const auto& run : runs)
    {
        if (run.text == " (1 ms)")
        {
            EXPECT_EQ (run.style.fontId, 1);
        }
        if (run.text == "3.14.0" || run.text == "64")
        {
            EXPECT_EQ (run.style.fontId, 2);
        }
        if (run.text.startsWith ("#"))
        {
            EXPECT_EQ (run.style.alignment, 1) << run.text;
        }
        // Field labels end in a colon and a space; they keep font 0 and alignment 0, apart from
        // the bold values and the centred headings.
        if (run.text.endsWith (": "))
        {
            EXPECT_EQ (run.style.alignment, 0) << run.text;
            EXPECT_EQ (run.style.fontId, 0) << run.text;
        }
    }
}

TEST (DiagnosticsText, MenuFormIsShortAndEndsWithTheClickHint)
{
    // Null meters stand for a load that is not yet known, which is reported as "Loading..." and
    // not as zero.
    const auto runs = QMXDiagnostic::buildDiagnosticsText (fixedMap ("x"), nullptr, nullptr, QMXDiagnostic::menuText);
    const auto text = QMXDiagnostic::joinRuns (runs);
    EXPECT_TRUE (text.startsWith ("Quenfel Info\nArchitecture: x86_64\n"));
    EXPECT_TRUE (text.endsWith ("Version: 3.14.0\nClick to Copy to Clipboard"));
    EXPECT_TRUE (text.contains ("DSP Usage: Loading...\n"));
    EXPECT_TRUE (text.contains ("GPU Usage: Loading...\n"));
    // The map does hold the host, the presets, the sample rate and the rest, so their absence
    // comes from the menu form and not from missing data.
    for (const char* fullOnly : { "DAW", "Presets", "Sample Rate", "Settings", "###", "Prefs Test" })
        EXPECT_FALSE (text.contains (fullOnly)) << fullOnly;

    // three paragraphs: title, fields, hint
    const auto paragraphs = QMXDiagnostic::makeParagraphs (runs, 0xff202020);
    ASSERT_EQ (paragraphs.size(), 3u);
    for (const auto& p : paragraphs)
    {
        // The height is read after the layout, because it depends on how the text breaks at this
        // width.
        p->layout (QMXDiagnostic::layoutWidth);
        EXPECT_GT (p->getHeight(), 0.0f);
    }
    // the field block holds 11 lines; the title and the hint one each
    EXPECT_GT (paragraphs[1]->getHeight(), 8.0f * paragraphs[0]->getHeight());
    // Both bounds are ratios to the title's height, so they do not depend on a pixel size: 8
    // leaves a margin below the 11 field lines, and 1.5 leaves no room for a second hint line of
    // about the title's height.
    EXPECT_LT (paragraphs[2]->getHeight(), 1.5f * paragraphs[0]->getHeight());
}

TEST (DiagnosticsText, MissingKeysShowQuestionMarksAndNoLatencyLine)
{
    // With an empty map each value is replaced by a question mark while the text around it, such
    // as "x" or "kHz", stays. Latency is the exception: its whole line goes, label included.
    const auto text = QMXDiagnostic::joinRuns (QMXDiagnostic::buildDiagnosticsText ({}, nullptr, nullptr, QMXDiagnostic::clipboardText));
    for (const char* line : { "Channels: ?\n", "Max Buffer Size: ?\n", "HiDPI: ?x\n", "Version: ?\n", "Prefs Test: ?\n",
                              "Presets: ? (Factory), ? (User)\n", "Sample Rate: ? kHz\n" })
        EXPECT_TRUE (text.contains (line)) << line;
    EXPECT_FALSE (text.contains ("Latency"));
}

// The rate is in kHz, so samples divided by rate are milliseconds directly. The results are
// shortened: 10 / 48 = 0.208 is shown as 0.2, and 1 / 44.1 = 0.0227 as 0.02. A rate that is zero,
// negative or not a number must not reach the division's result, so the line then ends after the
// sample count.
TEST (DiagnosticsText, LatencyLines)
{
    struct Case
    {
        const char* latency;
        const char* rate;
        const char* line;
    };
    const Case cases[] {
        { "64", "48", "Latency: 64 (1 ms)\n" },
        { "10", "48", "Latency: 10 (0.2 ms)\n" },
        { "0", "48", "Latency: 0 (0 ms)\n" },
        { "1", "44.1", "Latency: 1 (0.02 ms)\n" },
        { "4800", "48", "Latency: 4800 (100 ms)\n" },
        // no usable rate: the milliseconds are left out
        { "64", "0", "Latency: 64\n" },
        { "64", "-48", "Latency: 64\n" },
        { "64", "abc", "Latency: 64\n" },
    };
    for (const auto& c : cases)
    {
        // Two keys are enough, since the line looked for depends on nothing else in the map.
        const auto text = QMXDiagnostic::joinRuns (QMXDiagnostic::buildDiagnosticsText (
            { { "latency", c.latency }, { "sampleRate", c.rate } }, nullptr, nullptr, QMXDiagnostic::menuText));
        EXPECT_TRUE (text.contains (c.line)) << c.latency << " at " << c.rate << ":\n" << text;
    }
    // The quotient of these two finite numbers overflows to infinity, which must give no text at
    // all.
    EXPECT_FALSE (QMXDiagnostic::latencyMsText (1e308, 1e-308).has_value());
}

// The two texts shorten the same reading differently. The DSP text keeps one decimal; the GPU text
// drops the fraction, so 1.9 becomes 1% and not 2%, and anything below one, zero included, reads
// "< 1%". Neither is capped at 100.
TEST (DiagnosticsText, UsageTexts)
{
    struct Case
    {
        float value;
        const char* dsp;
        const char* gpu;
    };
    const Case cases[] {
        { 0.4f, "0.4%", "< 1%" }, { 1.9f, "1.9%", "1%" },   { 3.2f, "3.2%", "3%" },
        { 0.0f, "0.0%", "< 1%" }, { 150.0f, "150.0%", "150%" },
    };
    for (const auto& c : cases)
    {
        const auto record = meterReading (c.value);
        EXPECT_EQ (QMXDiagnostic::dspUsageText (QMXOptional::nonNegative (record)), c.dsp) << c.value;
        EXPECT_EQ (QMXDiagnostic::gpuUsageText (QMXOptional::nonNegative (record)), c.gpu) << c.value;
    }
    auto restarted = meterReading (2.0f);
    // A restart discards the published value, so both texts return to the loading form instead of
    // showing the old 2 percent.
    restarted->restart();
    EXPECT_EQ (QMXDiagnostic::gpuUsageText (QMXOptional::nonNegative (restarted)), "Loading...");
    EXPECT_EQ (QMXDiagnostic::dspUsageText (QMXOptional::nonNegative (restarted)), "Loading...");
    EXPECT_EQ (QMXDiagnostic::dspUsageText (QMXOptional::nonNegative (nullptr)), "Loading...");
    // NaN needs a case of its own, because every ordered comparison with it is false.
    EXPECT_FALSE (QMXOptional::nonNegative (std::nanf ("")).has_value());
    EXPECT_FALSE (QMXOptional::nonNegative (-1.0f).has_value());
}

TEST (DiagnosticsInfo, LayoutNames)
{
    using Set = juce::AudioChannelSet;
    // Names are looked up by layout code, so each case also goes through the conversion from
    // JUCE's channel set.
    const auto name = [] (const Set& set) { return QMXDiagnosticsInfo::channelLayoutName (layoutCodeForChannelSet (set)); };
    EXPECT_EQ (name (Set::stereo()), "Stereo");
    EXPECT_EQ (name (Set::mono()), "Mono");
    EXPECT_EQ (name (Set::quadraphonic()), "Quad");
    EXPECT_EQ (name (Set::create5point1()), "5.1");
    // JUCE's own description of this set is "7.1 Surround"; the report's name leaves that word
    // out.
    EXPECT_FALSE (name (Set::create7point1()).contains ("Surround"));
}

TEST (DiagnosticsInfo, ShortAndFullForms)
{
    TempFolder folder;
    QMXDiagnosticFacts facts;
    // Type 2 is VST3, as the table at the end of this test shows.
    facts.wrapperType = 2;
    facts.displayScale = 1.5f;
    facts.hostScale = 1.0f;
    facts.numFactoryPresets = 40;
    facts.numUserPresets = 2;
    facts.prefsTestPassed = true;
    facts.presetURL = "https://example/3.14.0";
    facts.preferences = "Dark Mode: Auto\n";

    // without audio parameters: no sample rate, buffer, channels or latency
    auto info = QMXDiagnosticsInfo::collect (facts, true);
    // Each count is 0 or 1 and unsigned, so the sum is zero only when all four keys are absent.
    EXPECT_EQ (info.count ("sampleRate") + info.count ("bufferSize") + info.count ("channels") + info.count ("latency"), 0u);
    // The version and the architecture are not among the facts set above; they are added during
    // collection.
    expectEntries (info, { { "format", "VST3" }, { "scale", "1.50" }, { "version", "3.14.0" }, { "architecture", "x86_64" },
                           { "numFactoryPresets", "40" }, { "numUserPresets", "2" }, { "prefsTest", "Passed" } });
    for (const char* fullOnly : { "daw", "setting", "model", "os", "processor", "cores", "preferences" })
        EXPECT_EQ (info.count (fullOnly), 0u) << fullOnly;

    QMSketchAudioParams audio;
    // The facts hold the rate in Hz and the report shows kHz, so 44100 becomes 44.1.
    audio.hostSampleRate = 44100.0;
    audio.hostBlockSize = 256;
    audio.latency = 96;
    audio.inputLayoutCode = layoutCodeForChannelSet (juce::AudioChannelSet::stereo());
    audio.outputLayoutCode = layoutCodeForChannelSet (juce::AudioChannelSet::create5point1());
    facts.audioParams = audio;
    facts.prefsTestPassed = false;
    info = QMXDiagnosticsInfo::collect (facts, false);
    // The system name and the core count depend on the machine, so they are compared with what
    // JUCE answers here.
    expectEntries (info, { { "sampleRate", "44.1" },
                           { "bufferSize", "256" },
                           { "latency", "96" },
                           { "channels", "Stereo -> 5.1" },
                           { "prefsTest", "Failed" },
                           { "setting", "https://example/3.14.0" },
                           { "preferences", "Dark Mode: Auto\n" },
                           { "os", juce::SystemStats::getOperatingSystemName() },
                           { "cores", juce::String (juce::SystemStats::getNumPhysicalCpus()) } });
    EXPECT_FALSE (info.at ("daw").contains ("("));
    // this machine's processor names itself; the text carries no padding
    EXPECT_FALSE (info.at ("processor").isEmpty());
    EXPECT_EQ (info.at ("processor"), info.at ("processor").trim());

    // A whole number of kHz is written without a decimal part: 48, not 48.0.
    audio.hostSampleRate = 48000.0;
    facts.audioParams = audio;
    EXPECT_EQ (QMXDiagnosticsInfo::collect (facts, true).at ("sampleRate"), "48");

    // The position in this table is the type number, in the order of JUCE's wrapper types.
    const char* names[] { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ (QMXDiagnosticsInfo::wrapperTypeName (type), names[type]);
}

TEST (DiagnosticsInfo, APrepareProblemIsALineOfItsOwnInBothForms)
{
    QMXDiagnosticFacts facts;
    for (const bool shortForm : { true, false })
    {
        const int mode = shortForm ? QMXDiagnostic::menuText : QMXDiagnostic::clipboardText;
        // The facts outlive one pass of the loop, so the problem set in the first pass has to be
        // cleared before the second checks for its absence.
        facts.prepareProblem = {};
        auto info = QMXDiagnosticsInfo::collect (facts, shortForm);
        EXPECT_FALSE (QMXDiagnostic::joinRuns (QMXDiagnostic::buildDiagnosticsText (info, nullptr, nullptr, mode)).contains ("Audio:"));

        facts.prepareProblem = "Sample rate 1000 Hz is not supported";
        info = QMXDiagnosticsInfo::collect (facts, shortForm);
        const auto text = QMXDiagnostic::joinRuns (QMXDiagnostic::buildDiagnosticsText (info, nullptr, nullptr, mode));
        // Looking for both lines as one string also fixes the place of the problem, directly below
        // the architecture.
        EXPECT_TRUE (text.contains ("Architecture: x86_64\nAudio: Sample rate 1000 Hz is not supported\n")) << text;
    }
}

TEST (DiagnosticsInfo, PreferenceTestRoundTrip)
{
    TempFolder folder;
    const kyr::platform::SettingsStore store (folder.path);
    // A fixed clock makes the written value known in advance. The test leaves that value in the
    // store, which lets the next line read it back as decimal text.
    EXPECT_TRUE (QMXDiagnosticsInfo::runPreferenceTest (store, [] { return std::int64_t { 1700000000 }; }));
    // The fallback turns a missing value into a plain mismatch instead of an exception.
    EXPECT_EQ (store.readText ("SOFTWARE\\Corvantis", "Diagnostic").value_or (""), "1700000000");
    // the system clock is used without one
    EXPECT_TRUE (QMXDiagnosticsInfo::runPreferenceTest (store));

    // a store that cannot be written (its root is a file, which stops root too): "Failed"
    EXPECT_FALSE (QMXDiagnosticsInfo::runPreferenceTest (unwritableStore (folder), [] { return std::int64_t { 1800000000 }; }));
}

// Follows a failed preference test through collection and into the text: it changes its own line
// only and does not cut the report short.
TEST (DiagnosticsText, FailedPreferenceTestKeepsEveryOtherLine)
{
    TempFolder folder;
    QMXDiagnosticFacts facts;
    facts.prefsTestPassed = QMXDiagnosticsInfo::runPreferenceTest (unwritableStore (folder));
    facts.preferences = "Dark Mode: Auto\n";
    const auto text = QMXDiagnostic::joinRuns (
        QMXDiagnostic::buildDiagnosticsText (QMXDiagnosticsInfo::collect (facts, false), nullptr, nullptr, QMXDiagnostic::clipboardText));
    EXPECT_TRUE (text.endsWith ("### Tests\nPrefs Test: Failed\n"));
    // Facts that were never set appear with their defaults: wrapper type 0 as "Undefined", a scale
    // of 1.00 and no presets. For the system only the label is checked, since its value varies by
    // machine.
    for (const char* line : { "Architecture: x86_64\n", "Format: Undefined\n", "Version: 3.14.0\n", "HiDPI: 1.00x\n",
                              "Presets: 0 (Factory), 0 (User)\n", "Dark Mode: Auto\n", "### System Info\n", "OS: " })
        EXPECT_TRUE (text.contains (line)) << line;
}
