#include "gui/core/QMXSkiaComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The message thread adds and changes overrides while the render thread reads them without a lock:
// an id, once published, never reads as absent, and its value is always one that was written.
TEST (ColourOverrideThreads, ReadersSeeWholePalettesWhileWritersCopyOnWrite)
{
    juce::QMXSkiaComponent::Scaffold scaffold (nullptr);
    constexpr int ids = 64;
    constexpr int rounds = 200;
    std::atomic<int> published { 0 };
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        for (int round = 0; round < rounds; ++round)
            for (int id = 1; id <= ids; ++id)
            {
                // value: 0xff000000 | round, so every value ever written has alpha 0xff
                scaffold.setColour (id, 0xff000000u | static_cast<std::uint32_t> (round));
                if (round == 0)
                    published.store (id);
            }
        done = true;
    });

    std::uint64_t missing = 0, foreign = 0;
    while (! done.load())
    {
        const int known = published.load();
        for (int id = 1; id <= known; ++id)
        {
            const auto v = scaffold.getColour (id);
            if (v == 0)
                ++missing;
            else if ((v >> 24) != 0xff || (v & 0xffffffu) >= static_cast<std::uint32_t> (rounds))
                ++foreign;
        }
    }
    writer.join();
    EXPECT_EQ (missing, 0u);
    EXPECT_EQ (foreign, 0u);
    for (int id = 1; id <= ids; ++id)
        EXPECT_EQ (scaffold.getColour (id), 0xff000000u | (rounds - 1));
    EXPECT_EQ (scaffold.mColourOverrides.load()->size(), static_cast<std::size_t> (ids));
}
} // namespace
