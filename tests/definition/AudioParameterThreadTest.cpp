// The default value is replaced on one thread while host threads read it: under ThreadSanitizer
// (the tsan preset runs this program) a plain float there is reported as a data race.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (AudioParameterThreads, DefaultValueReplacedWhileAHostThreadReadsIt)
{
    // parameter 1 (Drive): both defaults lie inside its range, so each reads back as its own
    // normalised value
    juce::QMXAudioParameter p ("1", 1, "Drive", parameterDefaultValue (1));
    const float plainA = parameterMinimum (1);
    const float plainB = parameterMaximum (1);
    const float normalisedA = normaliseParameterValue (1, plainA);
    const float normalisedB = normaliseParameterValue (1, plainB);
    ASSERT_NE (normalisedA, normalisedB);
    p.defaultValue = plainA;

    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int k = 0; k < 20000; ++k)
            p.defaultValue = (k % 2 == 0) ? plainB : plainA;
        done = true;
    });
    while (! done.load())
    {
        const float v = p.getDefaultValue();
        ASSERT_TRUE (v == normalisedA || v == normalisedB) << v;
    }
    writer.join();
    EXPECT_EQ (p.getDefaultValue(), normalisedA);
}
