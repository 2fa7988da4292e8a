/*
 * Runs two-channel blocks through the emphasis section and checks its keyed settings, its tilt
 * ramp and how well de-emphasis undoes pre-emphasis. Each test builds an EmphasisRig, which owns
 * the section and one buffer that both halves process in place. Settings enter through setKey
 * between blocks, and clearChanges closes each block. Because settings glide or ramp to their
 * targets, tests run enough blocks for them to settle before comparing results. The last test
 * counts allocations while the settings keep moving.
 */
#include "effect/filter/KYR6102EmphasisSection.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr unsigned kChannels = 2;
using Section = KYR6102EmphasisSection;

struct EmphasisRig
{
    explicit EmphasisRig (double rate = 48000.0, unsigned block = 512)
        : blockSize (block), sampleRate (rate), section (block, rate, kChannels, std::make_shared<KYRResetter>()),
          buffer (kChannels, block)
    {
    }

    // One block of n samples through pre-emphasis, then (when roundTrip) de-emphasis, as the graph runs it.
    void block (unsigned n, bool roundTrip = true)
    {
        // The order matters because de-emphasis works on what pre-emphasis left in the buffer.
        // Changes are cleared after both, so a key set before the block stays marked throughout
        // it.
        section.processPre (buffer, n);
        if (roundTrip)
            section.processDe (buffer, n);
        section.clearChanges();
    }

    void silence (double seconds)
    {
        for (unsigned c = 0; c < kChannels; ++c)
            std::fill_n (buffer.getWritePointer (c), blockSize, 0.0);
        // Rounds up to whole blocks: 0.7 s at 48000 Hz is 33600 samples, which takes 66 blocks of
        // 512, or 33792 samples.
        for (size_t done = 0; done < size_t (seconds * sampleRate); done += blockSize)
            block (blockSize);
    }

    unsigned blockSize;
    double sampleRate;
    Section section;
    KYRAudioBuffer<double> buffer;
};
} // namespace

// Before the first mapping both band frequencies are 1000 Hz; everything else is 0, all marked changed.
TEST (EmphasisSection, StartsAt1000HzWithEveryKeyChanged)
{
    EmphasisRig rig;
    const auto& p = rig.section.getParameters();
    ASSERT_EQ (p.size(), 7u);
    for (int key = 0; key <= 6; ++key)
    {
        const bool frequency = key == Section::kFrequencyLow || key == Section::kFrequencyHigh;
        EXPECT_EQ (p.at (key).value, frequency ? 1000.0 : 0.0) << key;
        // No block has run, so clearChanges has not yet reset the marks.
        EXPECT_EQ (p.at (key).changed, 1) << key;
    }

    // a resonance alone peaks the high band at 1000 Hz
    rig.section.setKey (Section::kResonanceHigh, 12.0);
    // Measures the gain in dB at one frequency on a fresh rig, so no filter state carries over
    // between calls. The sine has amplitude 1, so its output peak is the gain itself. Counting
    // samples across blocks keeps the phase continuous.
    auto levelAt = [] (double hz)
    {
        EmphasisRig r;
        r.section.setKey (Section::kResonanceHigh, 12.0);
        double peak = 0.0;
        for (size_t b = 0; b < 40; ++b)
        {
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < r.blockSize; ++i)
                    r.buffer.getWritePointer (c)[i] = std::sin (2.0 * M_PI * hz * double (b * r.blockSize + i) / r.sampleRate);
            // Pre-emphasis only, since de-emphasis would flatten the peak being measured.
            r.block (r.blockSize, false);
            // The first 30 blocks, 15360 samples or 0.32 s, let the filter settle. The last ten,
            // about 0.1 s, hold some 32 periods even at 300 Hz.
            if (b >= 30)
                for (unsigned i = 0; i < r.blockSize; ++i)
                    peak = std::max (peak, std::abs (r.buffer.getReadPointer (0)[i]));
        }
        return 20.0 * std::log10 (peak);
    };
    const double at1k = levelAt (1000.0);
    EXPECT_GT (at1k, 6.0);
    EXPECT_GT (at1k, levelAt (300.0) + 3.0);
    EXPECT_GT (at1k, levelAt (3000.0) + 3.0);
}

TEST (EmphasisSection, MissingKeyThrows)
{
    EmphasisRig rig;
    // -1 and 7 lie just outside the valid keys 0 to 6. The same rig must still accept a valid key
    // after the three failures.
    for (int key : { -1, 7, 100 })
    {
        try
        {
            rig.section.setKey (key, 1.0);
            ADD_FAILURE() << "key " << key << " was accepted";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_EQ (std::string (e.what()), "invalid map<K, T> key");
        }
    }
    EXPECT_NO_THROW (rig.section.setKey (Section::kTilt, 3.0));
}

// Once settled, the pre and de tilt responses cancel bin by bin, whatever the tilt.
TEST (EmphasisSection, SettledPreAndDeResponsesAddToZero)
{
    for (double tilt : { -18.0, -6.5, 0.0, 2.0, 11.0, 18.0 })
    {
        EmphasisRig rig;
        rig.section.setKey (Section::kTilt, tilt);
        // The ramp to 18 dB takes 0.4 s, which leaves 0.3 s for the last spaced rebuild to pick up
        // the final value.
        rig.silence (0.7);
        ASSERT_EQ (rig.section.getBuiltTilt(), tilt);
        const auto& pre = rig.section.getPreTilt();
        const auto& de = rig.section.getDeTilt();
        double worst = 0.0, span = 0.0;
        for (unsigned k = 0; k < pre.getNumBins(); ++k)
        {
            worst = std::max (worst, std::abs (pre.getResponse()[k] + de.getResponse()[k]));
            // Two flat responses would also add to zero, so the largest magnitude must show that a
            // nonzero tilt really shaped them.
            span = std::max (span, std::abs (pre.getResponse()[k]));
        }
        EXPECT_LT (worst, 1e-9) << tilt;
        if (tilt != 0.0)
        {
            EXPECT_GT (span, 1.0) << tilt;
        }
    }
}

// An 18 dB tilt step takes 400 ms, and the responses follow it at most once per ceil(rate / 10)
// samples, ending on the target.
TEST (EmphasisSection, TiltStepRampsOver400msWithSpacedRebuilds)
{
    // With these numbers everything falls on block edges: the rebuild interval of 4410 samples is
    // ten blocks and the 0.4 s ramp of 17640 samples is forty.
    EmphasisRig rig (44100.0, 441);
    const int32_t interval = rig.section.getRebuildInterval();
    EXPECT_EQ (interval, 4410);
    // Two rebuild intervals pass before the step, so the spacing rule cannot hold back the first
    // rebuild.
    rig.silence (0.2);
    const uint64_t rebuildsBefore = rig.section.getPreTilt().getRebuildCount();

    rig.section.setKey (Section::kTilt, 18.0);
    std::vector<size_t> rebuildAt;
    uint64_t last = rebuildsBefore;
    size_t reachedAt = 0;
    for (size_t done = 0; done < size_t (0.8 * rig.sampleRate); done += rig.blockSize)
    {
        rig.block (rig.blockSize);
        const uint64_t now = rig.section.getPreTilt().getRebuildCount();
        EXPECT_EQ (now, rig.section.getDeTilt().getRebuildCount()); // always together
        // Records the start of the block that rebuilt, so positions are multiples of 441.
        if (now != last)
            rebuildAt.push_back (done);
        last = now;
        // Notes the end of the first block whose ramp output equals the target: the block starting
        // at 17199 gives 17640. Zero means not reached yet.
        if (reachedAt == 0 && rig.section.getTiltRamp().mOutput == 18.0)
            reachedAt = done + rig.blockSize;
    }
    EXPECT_EQ (reachedAt, size_t (0.4 * rig.sampleRate));
    ASSERT_GE (rebuildAt.size(), 4u);
    EXPECT_EQ (rebuildAt.front(), 0u); // the step is taken up in its own block
    for (size_t i = 1; i < rebuildAt.size(); ++i)
    {
        EXPECT_GE (rebuildAt[i] - rebuildAt[i - 1], size_t (interval));
        // Rebuilds are seen only per block, so a gap may run up to one block over the interval.
        EXPECT_LE (rebuildAt[i] - rebuildAt[i - 1], size_t (interval) + rig.blockSize);
    }
    // The final rebuild must use the target itself, not a value from partway up the ramp.
    EXPECT_EQ (rig.section.getBuiltTilt(), 18.0);
}

// Once settings have settled, pre-emphasis followed by de-emphasis gives the input back: exactly (to
// rounding) through the band filters; with a tilt, within the FIR equalisers' accuracy. Block sizes vary.
TEST (EmphasisSection, DeEmphasisUndoesPreEmphasis)
{
    // A fixed seed repeats the same settings, block sizes and noise on each run with the same
    // standard library.
    std::mt19937 rng (2024);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (bool withTilt : { false, true })
    {
        EmphasisRig rig;
        double worst = 0.0, errorEnergy = 0.0, signalEnergy = 0.0;
        size_t position = 0;
        for (int change = 0; change < 6; ++change)
        {
            rig.section.setKey (Section::kSlopeLow, 2.0 * unit (rng) - 1.0);
            // Spreads the frequency evenly on a logarithmic scale from 30 to 3000 Hz; a draw of
            // 0.5 gives 300 Hz. The high band runs from 300 to 15000 Hz in the same way.
            rig.section.setKey (Section::kFrequencyLow, 30.0 * std::pow (100.0, unit (rng)));
            rig.section.setKey (Section::kResonanceLow, 36.0 * unit (rng) - 12.0);
            rig.section.setKey (Section::kSlopeHigh, 2.0 * unit (rng) - 1.0);
            rig.section.setKey (Section::kFrequencyHigh, 300.0 * std::pow (50.0, unit (rng)));
            rig.section.setKey (Section::kResonanceHigh, 36.0 * unit (rng) - 12.0);
            rig.section.setKey (Section::kTilt, withTilt ? 36.0 * unit (rng) - 18.0 : 0.0);
            // 2.5 s to settle (while the band filters glide their inverses differ, and at high
            // resonance that difference takes up to about 2 s to die away; the tilt ramps, rebuilds and
            // crossfades), then 0.2 s measured
            for (size_t done = 0; done < size_t (2.7 * rig.sampleRate);)
            {
                const bool measured = done >= size_t (2.5 * rig.sampleRate);
                // Gives 1 to 511 samples, so a block is never empty and never exceeds the 512 the
                // rig was built for.
                const unsigned n = 1 + unsigned (unit (rng) * (rig.blockSize - 1));
                done += n;
                // The buffer is overwritten in place, so the input is kept here for the
                // comparison.
                std::vector<std::vector<double>> in (kChannels, std::vector<double> (n));
                for (unsigned c = 0; c < kChannels; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        rig.buffer.getWritePointer (c)[i] = in[c][i] = 0.5 * std::sin (0.013 * double (position + i) * (c + 1)) + 0.2 * (unit (rng) - 0.5);
                rig.block (n);
                position += n;
                if (! measured)
                    continue;
                for (unsigned c = 0; c < kChannels; ++c)
                    for (unsigned i = 0; i < n; ++i)
                    {
                        // Compares equal sample positions without any shift, so the round trip
                        // must also add no delay.
                        const double e = rig.buffer.getReadPointer (c)[i] - in[c][i];
                        worst = std::max (worst, std::abs (e));
                        errorEnergy += e * e;
                        signalEnergy += in[c][i] * in[c][i];
                    }
            }
        }
        if (! withTilt)
        {
            EXPECT_LT (worst, 1e-9);
        }
        else
        {
            // A ratio of energies, hence the factor 10: -75 dB means the error holds about 3e-8 of
            // the signal's energy.
            const double errorDb = 10.0 * std::log10 (errorEnergy / signalEnergy);
            RecordProperty ("tiltRoundTripErrorDb", std::to_string (errorDb));
            std::printf ("emphasis round trip with tilt: error %.1f dB below the signal, peak %.2e\n", -errorDb, worst);
            EXPECT_LT (errorDb, -75.0);
        }
    }
}

TEST (EmphasisSection, ProcessingWithMovingSettingsAllocatesNothing)
{
    EmphasisRig rig;
    // Runs some blocks first, so that anything allocated while starting up comes before the count
    // is taken.
    rig.silence (0.05);
    const auto before = AllocationCounter::newCalls();
    // Each step runs six blocks, so the ten steps cover 30720 samples. That is over six rebuild
    // intervals of 4800, which places tilt rebuilds inside the counted stretch.
    for (int step = 0; step < 10; ++step)
    {
        rig.section.setKey (Section::kTilt, 3.0 * step - 12.0);
        rig.section.setKey (Section::kResonanceLow, 2.0 * step);
        rig.section.setKey (Section::kFrequencyHigh, 2000.0 + 300.0 * step);
        rig.silence (0.06);
    }
    // The reset and the blocks after it are counted too, so neither may allocate.
    rig.section.reset();
    rig.silence (0.02);
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
