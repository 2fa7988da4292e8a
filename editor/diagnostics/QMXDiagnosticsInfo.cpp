/*
 * Builds the string map behind the diagnostics report from a filled QMXDiagnosticFacts and from
 * queries to JUCE and the CPU. The preference test and the preference lines are not run by
 * collect: their results have to be in the facts before it is called. collect does call the
 * format, channel and processor helpers itself. A fact that is absent, such as the audio set-up,
 * leaves its keys out of the map rather than storing empty text.
 */
#include "editor/diagnostics/QMXDiagnosticsInfo.h"

#include "definition/QMXProductTables.h"
#include "editor/QMXUserPrefs.h"
#include "processor/QMXChannelLayouts.h"
#include "processor/state/QMXRegistryValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cpuid.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace QMXDiagnosticsInfo
{
juce::String wrapperTypeName (int wrapperType)
{
    // The position in this table is the wrapper code, so the order matters: 2 gives "VST3", while
    // -1 and 9 fail the range check and give an empty string.
    static const char* const names[] { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    if (wrapperType < 0 || wrapperType >= static_cast<int> (std::size (names)))
        return {};
    return names[wrapperType];
}

juce::String channelLayoutName (int layoutCode)
{
    return channelSetForLayoutCode (layoutCode).getDescription().replace ("Quadraphonic", "Quad").replace (" Surround", "");
}

bool runPreferenceTest (const kyr::platform::SettingsStore& store, const Clock& clock)
{
    const std::int64_t now = clock ? clock()
                                   : std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    // The time serves as the test value because it changes every second, so a number left by an
    // earlier run does not pass for this one.
    QMXRegistryValue value (registryKeyPath (""), "Diagnostic", store);
    value.writeString (std::to_string (now));
    const auto text = value.readString();
    // missing or not a number reads as 0
    std::int64_t readBack = 0;
    const auto* end = text.data() + text.size();
    // The parse must stop exactly at the end: "17x" yields 17 but stops at the x, so it is reset
    // to 0. Empty text passes this check and keeps the initial 0.
    if (std::from_chars (text.data(), end, readBack).ptr != end)
        readBack = 0;
    return readBack == now;
}

juce::String preferenceLines (const QMXUserPrefs& prefs)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [id, pref] : prefs.mPrefMap)
        if (pref != nullptr)
            lines.emplace_back (pref->getTitle(), pref->getCurrentLabel());
    // Pairs compare by title first and by label when titles are equal, so the result does not
    // depend on the order of mPrefMap.
    std::sort (lines.begin(), lines.end());
    juce::String text;
    for (const auto& [title, label] : lines)
        text += juce::String (title) + ": " + juce::String (label) + "\n";
    return text;
}

juce::String processorBrand()
{
    unsigned regs[4] {};
    // Leaf 0x80000000 returns the highest extended leaf in EAX, here regs[0]; below 0x80000004 the
    // brand text cannot be read whole.
    if (__get_cpuid (0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 || regs[0] < 0x80000004u)
        return {};
    // Three leaves of 16 bytes fill 48 characters, and the zeroed 49th ends the string.
    char brand[49] {};
    for (unsigned leaf = 0; leaf < 3; ++leaf)
    {
        __get_cpuid (0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy (brand + leaf * 16, regs, sizeof (regs));
    }
    return juce::String (brand).trim();
}

QMXDiagnostic::InfoMap collect (const QMXDiagnosticFacts& facts, bool shortForm)
{
    QMXDiagnostic::InfoMap info;
    info["architecture"] = "x86_64";
    info["version"] = versionString;
    info["format"] = wrapperTypeName (facts.wrapperType);
    // Without a published set-up these four keys stay absent.
    if (facts.audioParams)
    {
        const auto& audio = *facts.audioParams;
        // Hz become kHz: 44100 is stored as 44.1.
        info["sampleRate"] = juce::String (audio.hostSampleRate / 1000.0);
        info["bufferSize"] = juce::String (audio.hostBlockSize);
        info["channels"] = channelLayoutName (audio.inputLayoutCode) + " -> " + channelLayoutName (audio.outputLayoutCode);
        info["latency"] = juce::String (audio.latency);
    }
    if (facts.prepareProblem.isNotEmpty())
        info["audioProblem"] = facts.prepareProblem;
    info["scale"] = juce::String (facts.displayScale * facts.hostScale, 2);
    info["numFactoryPresets"] = juce::String (facts.numFactoryPresets);
    info["numUserPresets"] = juce::String (facts.numUserPresets);
    info["prefsTest"] = facts.prefsTestPassed ? "Passed" : "Failed";
    // Returning here also spares the short form the host and machine queries below.
    if (shortForm)
        return info;

    // no version resource on this platform: the host's description alone
    info["daw"] = juce::PluginHostType().getHostDescription();
    info["setting"] = facts.presetURL;
    info["model"] = juce::SystemStats::getDeviceManufacturer() + " " + juce::SystemStats::getDeviceDescription();
    info["os"] = juce::SystemStats::getOperatingSystemName();
    info["processor"] = processorBrand();
    info["cores"] = juce::String (juce::SystemStats::getNumPhysicalCpus());
    info["preferences"] = facts.preferences;
    return info;
}
} // namespace QMXDiagnosticsInfo
