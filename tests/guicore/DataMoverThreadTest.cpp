/*
 * Runs a writer and a reader at full speed on one data mover and counts records that are torn,
 * older than one seen before, or never filled. The writer commits the numbers from 1 upwards, and
 * each record carries enough derived data for the reader to judge it without any shared lock.
 */
#include "gui/core/KYRDataMover.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
// A numbered record whose every word derives from the number, so a torn copy shows.
struct Numbered
{
    std::uint64_t number = 0;
    std::array<std::uint64_t, 15> words {};
    std::uint64_t checksum = 0;

    // The multiplication after each XOR makes the result depend on the order of the words.
    // Unsigned overflow simply wraps, so both sides compute the same value.
    static std::uint64_t sumFor (const std::array<std::uint64_t, 15>& w)
    {
        std::uint64_t s = 0x9e3779b97f4a7c15ull;
        for (auto v : w)
            s = (s ^ v) * 0x100000001b3ull;
        return s;
    }

    // Must not be used with 0, which the reader takes as the mark of an unfilled slot. For n = 1
    // the words start 2654435761, 2654435762.
    void fill (std::uint64_t n)
    {
        number = n;
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = n * 2654435761ull + i;
        checksum = sumFor (words);
    }

    bool intact() const
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            if (words[i] != number * 2654435761ull + i)
                return false;
        return checksum == sumFor (words);
    }
};

TEST (DataMoverThreads, ReaderSeesOnlyCompleteRecordsThatNeverGoBack)
{
    constexpr std::uint64_t commits = 2000000;
    KYRDataMover<Numbered> mover;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&] {
        for (std::uint64_t n = 1; n <= commits; ++n)
        {
            auto w = mover.write();
            w->fill (n);
        }
        writerDone = true;
    });

    std::uint64_t lastSeen = 0;
    std::uint64_t reads = 0, torn = 0, backwards = 0, neverWritten = 0;
    for (;;)
    {
        // The flag is loaded before the read, so the last pass reads after the final commit.
        // Loading it afterwards could end the loop on an older record.
        const bool finished = writerDone.load();
        const Numbered* r = mover.read();
        ++reads;
        if (r != nullptr)
        {
            if (r->number == 0)
                ++neverWritten; // a slot that no commit filled
            else if (! r->intact())
                ++torn;
            // An equal number is fine, since reading without a new commit returns the same record.
            if (r->number < lastSeen)
                ++backwards;
            lastSeen = r->number;
        }
        if (finished)
            break;
    }
    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (backwards, 0u);
    EXPECT_EQ (neverWritten, 0u);
    // once the writer is done, a read must reach its last record
    EXPECT_EQ (mover.read()->number, commits);
    EXPECT_GT (reads, 1u);
}
} // namespace
