/*
 * Kills a process that is rewriting a preset file and checks that the file still holds one of two
 * complete documents, byte for byte. A forked child writes the two in turn without end; the parent
 * waits a random time, kills it, collects it and reads the file. The file is carried from round to
 * round, so a round starts from what the last kill left.
 */
#include "processor/state/QMXPresetFile.h"

#include "tests/processor/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using nlohmann::json;

// The tag and the count make the two documents differ in text and in number of presets. The size
// makes a write last longer, so that more kills fall inside one.
json largeList (const std::string& tag, int count)
{
    json presets = json::array();
    for (int i = 0; i < count; ++i)
    {
        json values = json::object();
        for (int k = 0; k < kNumParameters; ++k)
            values[std::to_string (k)] = static_cast<double> (static_cast<float> (k) * 0.5f);
        presets.push_back ({ { "name", tag + std::to_string (i) }, { "note", "" }, { "url", "" }, { "uuid", tag + "-" + std::to_string (i) }, { "values", values } });
    }
    return { { "QNR7", { { "sections", json::array ({ { { "section", "User" }, { "presets", presets } } }) } } } };
}

// A writer killed at any moment leaves the old list or the new one, never a mix, a truncation or nothing.
TEST (PresetCrashSafety, KilledWriterLeavesTheOldOrTheNewList)
{
    TemporaryFolder folder;
    const auto file = presettest::fileIn (folder, "Corvantis/KyrUserPresets.json");
    const auto first = largeList ("a", 1500);
    const auto second = largeList ("b", 1200);
    const auto firstText = presetDocumentText (first);
    const auto secondText = presetDocumentText (second);
    writePresetDocument (file, first, kyr::platform::AtomicFileWriter());

    // The fixed seed gives the same waiting times in each run; the moment the kill hits still
    // varies with scheduling.
    std::mt19937 random (7);
    for (int round = 0; round < 16; ++round)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            for (int i = 0;; ++i)
            {
                kyr::platform::AdvisoryFileLock lock (presetLockFileFor (file).getFullPathName().toStdString());
                writePresetDocument (file, (i % 2) == 0 ? second : first, kyr::platform::AtomicFileWriter());
            }
        }
        std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 60000) (random)));
        ::kill (child, SIGKILL);
        // Waits until the child has really ended, so that it cannot change the file during the
        // checks below.
        int status = 0;
        ::waitpid (child, &status, 0);

        const auto text = presettest::readText (file);
        ASSERT_TRUE (text == firstText || text == secondText) << "round " << round << ": " << text.size() << " bytes";
        // Temporary files that killed writers left beside the file are never read.
        QMXPresetLists lists;
        EXPECT_TRUE (readPresetFile ({ QMXPresetFiles::userSource, file }, 2, 2, lists, kyr::platform::AtomicFileWriter()).isEmpty());
        EXPECT_EQ (lists.presets.size(), text == firstText ? 1500u : 1200u);
    }
}
} // namespace
