/*
 * Checks an emphasis filter made of a resonance peak and a slope shelf, run as a forward chain and
 * as an inverse chain that cancels it. The tests set cutoff, resonance and slope, then either read
 * the designed biquads directly or send noise and sines through process() and processInverse() in
 * blocks. New settings are reached by gliding, so exact round trips are measured after warm-up
 * blocks whose result is thrown away. The rest covers the bypass at a flat setting, the reset
 * through a shared resetter and the absence of heap use while running.
 */
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYREmphasisFilter.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 256;

using Biquad = KYRBiquadS<double>;

// One filter setting: cutoff in Hz, resonance in dB, and a slope that the shelf turns into 24 dB
// per unit, so 0.5 gives 12 dB and -0.25 gives -6 dB. lowCut goes to the constructor, the other
// three to setParameters().
struct Setting
{
    bool lowCut;
    double cutoff, resonance, slope;
};

// Draws the channels one after another from a single generator, so they hold different noise and a
// mix-up between channels shows as an error.
void fillNoise (KYRAudioBuffer<double>& buffer, unsigned n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (unsigned ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (unsigned i = 0; i < n; ++i)
            buffer.getWritePointer (ch)[i] = dist (rng);
}

// Largest |out - in| over the blocks of `blocks` noise blocks sent through forward then inverse.
double roundTripError (KYREmphasisFilter& f, unsigned channels, int blocks, std::mt19937& rng)
{
    // The filter works in place, so input keeps the dry samples to compare against. The filter is
    // not reset here, which lets a caller use one call to settle it and the next to measure.
    KYRAudioBuffer<double> buffer (channels, kBlock), input (channels, kBlock);
    double worst = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise (input, kBlock, rng);
        buffer.copyFrom (input, kBlock);
        f.process (buffer, kBlock);
        f.processInverse (buffer, kBlock);
        for (unsigned ch = 0; ch < channels; ++ch)
            for (unsigned i = 0; i < kBlock; ++i)
                worst = std::max (worst, std::abs (buffer.getReadPointer (ch)[i] - input.getReadPointer (ch)[i]));
    }
    return worst;
}

//==============================================================================
TEST (EmphasisFilter, StagesFollowTheFittedCurves)
{
    // Expected designs for the forward chain. The shelf sits above the cutoff for a high cut (1000
    // gives about 1087 Hz) and below it for a low cut (500 gives about 451 Hz). A negative slope
    // scales the peak gain away from zero: 12 becomes 13.53 dB and -18 becomes -19.17 dB.
    const struct
    {
        Setting s;
        double peakGain, peakQ;
        int shelfType;
        double shelfFrequency, shelfGain;
    } cases[] = {
        { { false, 1000, 12, 0 }, 12, 0.4106366243573047, kKYRBiquadHighShelf, 1086.688768499596, 0 },
        { { false, 1000, -12, 0 }, -12, 0.5391966188565764, kKYRBiquadHighShelf, 1086.688768499596, 0 },
        { { false, 1000, 12, 0.5 }, 12, 0.4106366243573047, kKYRBiquadHighShelf, 1086.688768499596, 12 },
        // a negative slope raises the peak as two ladder stages would
        { { false, 1000, 12, -0.5 }, 13.533295772877997, 0.4106366243573047, kKYRBiquadHighShelf, 1086.688768499596, -12 },
        { { true, 500, 6, 0 }, 6, 0.19016036307471204, kKYRBiquadLowShelf, 450.6701581702379, 0 },
        { { true, 500, -18, -0.25 }, -19.174649603709486, 1.0910673717543784, kKYRBiquadLowShelf, 465.9580347524557, -6 },
        { { false, 1000, 0, 0 }, 0, 0.172743461570277, kKYRBiquadHighShelf, 1137.4473837345686, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.s.lowCut ? "low cut " : "high cut ") << c.s.cutoff << " Hz, "
                                         << c.s.resonance << " dB, slope " << c.s.slope);
        KYREmphasisFilter f (kBlock, kRate, 1, c.s.lowCut, nullptr);
        f.setParameters (c.s.cutoff, c.s.resonance, c.s.slope);

        for (int sign : { 1, -1 })
        {
            // Opposite gain at the same type, frequency and Q is what lets the inverse cancel the
            // forward stage, so both chains go through the same checks with just the sign changed.
            const Biquad& peak = sign > 0 ? f.forward (KYREmphasisFilter::kResonancePeak)
                                          : f.inverse (KYREmphasisFilter::kResonancePeak);
            EXPECT_EQ (peak.mLastType, kKYRBiquadPeak);
            EXPECT_EQ (peak.mLastFrequency, c.s.cutoff);
            EXPECT_NEAR (peak.mLastGain, sign * c.peakGain, 1e-9);
            EXPECT_NEAR (peak.mLastQ, c.peakQ, 1e-12);
            EXPECT_EQ (peak.mLastOrder, 0.0);

            const Biquad& shelf = sign > 0 ? f.forward (KYREmphasisFilter::kSlopeShelf)
                                           : f.inverse (KYREmphasisFilter::kSlopeShelf);
            EXPECT_EQ (shelf.mLastType, c.shelfType);
            EXPECT_NEAR (shelf.mLastFrequency, c.shelfFrequency, 1e-9);
            EXPECT_NEAR (shelf.mLastGain, sign * c.shelfGain, 1e-12);
            EXPECT_EQ (shelf.mLastQ, 0.5);

            // about one redesign per millisecond
            EXPECT_EQ (peak.mUpdateInterval, 47u);
            EXPECT_EQ (shelf.mUpdateInterval, 47u);
            EXPECT_EQ (peak.mMaxSections, 1u);
        }
        // Both values must be zero: 12 dB of resonance with a slope of 0 is not flat, although its
        // shelf gain is 0.
        EXPECT_EQ (f.isFlat(), c.s.resonance == 0 && c.s.slope == 0);
    }
}

// The expected values fit the whole samples per millisecond minus one, held at 0. 44100 gives 44 -
// 1 = 43, while 500 Hz has no whole sample in a millisecond and gives 0 instead of wrapping round
// to a huge unsigned number.
TEST (EmphasisFilter, UpdateIntervalFollowsTheRate)
{
    const struct
    {
        double rate;
        unsigned interval;
    } cases[] = { { 44100, 43 }, { 48000, 47 }, { 96000, 95 }, { 500, 0 }, { 100, 0 } };
    for (const auto& c : cases)
    {
        KYREmphasisFilter f (64, c.rate, 1, false, nullptr);
        EXPECT_EQ (f.forward (KYREmphasisFilter::kResonancePeak).mUpdateInterval, c.interval) << c.rate;
        EXPECT_EQ (f.inverse (KYREmphasisFilter::kSlopeShelf).mUpdateInterval, c.interval) << c.rate;
    }
}

// The settled forward chain lifts a tone at the cutoff by the peak gain (the 0 dB shelf adds nothing).
TEST (EmphasisFilter, ForwardPeakAtTheCutoff)
{
    for (double resonance : { 12.0, -12.0 })
    {
        KYREmphasisFilter f (kBlock, kRate, 1, false, nullptr);
        f.setParameters (1000, resonance, 0);
        KYRAudioBuffer<double> buffer (1, kBlock);
        double peak = 0.0;
        for (unsigned start = 0; start < 48000; start += kBlock)
        {
            // start + i keeps the phase continuous across blocks. The tone has 48 samples per
            // period, so sample 12 falls right on the crest and the largest sample equals the
            // amplitude.
            for (unsigned i = 0; i < kBlock; ++i)
                buffer.getWritePointer (0)[i] = std::sin (2.0 * M_PI * 1000.0 * (start + i) / kRate);
            f.process (buffer, kBlock);
            // Leaves out the first half second, in which the start-up transient dies away. With
            // this block length the first block measured starts at 24064.
            if (start >= 24000)
                for (unsigned i = 0; i < kBlock; ++i)
                    peak = std::max (peak, std::abs (buffer.getReadPointer (0)[i]));
        }
        EXPECT_NEAR (20.0 * std::log10 (peak), resonance, 0.01);
    }
}

TEST (EmphasisFilter, InverseUndoesForwardOnceSettled)
{
    const Setting settings[] = {
        { false, 1000, 12, 0 }, { false, 1000, -12, 0 }, { false, 300, 24, 0.5 }, { false, 8000, 6, -0.5 },
        { true, 1000, 12, 0.5 }, { true, 150, -18, -0.25 }, { true, 60, 24, 1 },
    };
    std::mt19937 rng (11);
    for (const auto& s : settings)
    {
        SCOPED_TRACE (testing::Message() << (s.lowCut ? "low cut " : "high cut ") << s.cutoff << " Hz, "
                                         << s.resonance << " dB, slope " << s.slope);
        KYREmphasisFilter f (kBlock, kRate, 2, s.lowCut, nullptr);
        f.setParameters (s.cutoff, s.resonance, s.slope);
        roundTripError (f, 2, 40, rng); // first design and its ringing
        EXPECT_LT (roundTripError (f, 2, 20, rng), 1e-9);

        // a glide to a new setting: once both chains have settled the round trip is exact again
        f.setParameters (s.cutoff * 1.7, -0.5 * s.resonance, -s.slope);
        // The slope 1 case moves its shelf from 24 to -24 dB. 300 blocks are 76800 samples, enough
        // for that glide and the ringing after it.
        roundTripError (f, 2, 300, rng); // a 48 dB shelf move lasts 64000 samples
        // Guards the comparison below: a biquad still being redesigned would add an error that
        // says nothing about the settled filters.
        for (int key : { KYREmphasisFilter::kResonancePeak, KYREmphasisFilter::kSlopeShelf })
            ASSERT_FALSE (f.forward (key).mActive || f.inverse (key).mActive);
        EXPECT_LT (roundTripError (f, 2, 20, rng), 1e-9);
    }
}

// isFlat() describes the requested setting and turns true at once, while isBypassed() waits until
// the filters have arrived there. Dropping the biquads in mid-glide would make the remaining gain
// vanish with a jump.
TEST (EmphasisFilter, FlatSettingBypassesOnceTheInverseHasSettled)
{
    std::mt19937 rng (12);
    KYREmphasisFilter f (kBlock, kRate, 1, false, nullptr);
    KYRAudioBuffer<double> buffer (1, kBlock), input (1, kBlock);

    f.setParameters (1000, 12, 0);
    roundTripError (f, 1, 10, rng);
    ASSERT_FALSE (f.isBypassed());

    // gliding to flat: no bypass until the inverse biquads stop moving (at least 6000 samples)
    f.setParameters (1000, 0, 0);
    EXPECT_TRUE (f.isFlat());
    unsigned samples = 0;
    // The limit of 48000 turns a bypass that does not come into a failed check instead of an
    // endless loop. The count moves in steps of 256, so the smallest one that reaches 6000 is 24
    // blocks, 6144 samples.
    while (! f.isBypassed() && samples < 48000)
    {
        roundTripError (f, 1, 1, rng);
        samples += kBlock;
    }
    EXPECT_TRUE (f.isBypassed());
    EXPECT_GE (samples, 6000u);

    // bypassed: both calls leave the samples exactly as they are
    fillNoise (input, kBlock, rng);
    buffer.copyFrom (input, kBlock);
    f.process (buffer, kBlock);
    f.processInverse (buffer, kBlock);
    for (unsigned i = 0; i < kBlock; ++i)
        ASSERT_EQ (buffer.getReadPointer (0)[i], input.getReadPointer (0)[i]);

    // a new setting enables it again; the biquads were reset, so the new values are taken at once
    f.setParameters (1000, 12, 0);
    EXPECT_FALSE (f.isBypassed());
    const Biquad& peak = f.forward (KYREmphasisFilter::kResonancePeak);
    EXPECT_FALSE (peak.mGainRamp.isRamping());
    EXPECT_EQ (peak.mGainRamp.mCurrent, 12.0);
    buffer.copyFrom (input, kBlock);
    f.process (buffer, kBlock);
    // Shows that the audio itself is filtered again, which the state checks above do not prove.
    double difference = 0.0;
    for (unsigned i = 0; i < kBlock; ++i)
        difference = std::max (difference, std::abs (buffer.getReadPointer (0)[i] - input.getReadPointer (0)[i]));
    EXPECT_GT (difference, 0.1);
}

// With a flat setting from the start there is no glide to wait for, yet the bypass begins after
// one block and not before it. The first block is therefore compared within 1e-12 rather than for
// exact equality.
TEST (EmphasisFilter, FlatFromTheStartBypassesAfterTheFirstBlock)
{
    std::mt19937 rng (13);
    KYREmphasisFilter f (kBlock, kRate, 2, true, nullptr);
    f.setParameters (440, 0, 0);
    EXPECT_FALSE (f.isBypassed());
    EXPECT_LT (roundTripError (f, 2, 1, rng), 1e-12);
    EXPECT_TRUE (f.isBypassed());
}

// The four blocks put the biquads in use at the first setting, so that without the reset the new
// values would be approached by ramps. The second setting changes cutoff, resonance and slope,
// which gives the ramps of both stages a distance to cover.
TEST (EmphasisFilter, BiquadsAnswerTheGraphReset)
{
    auto resetter = std::make_shared<KYRResetter>();
    KYREmphasisFilter f (kBlock, kRate, 1, false, resetter);
    std::mt19937 rng (14);
    f.setParameters (1000, 6, 0);
    roundTripError (f, 1, 4, rng);
    resetter->resetAll();
    f.setParameters (2000, 18, 0.25);
    for (int key : { KYREmphasisFilter::kResonancePeak, KYREmphasisFilter::kSlopeShelf })
        for (const Biquad* b : { &f.forward (key), &f.inverse (key) })
        {
            EXPECT_FALSE (b->mFrequencyRamp.isRamping());
            EXPECT_FALSE (b->mGainRamp.isRamping());
        }
}

TEST (EmphasisFilter, ProcessingAllocatesNothing)
{
    KYREmphasisFilter f (kBlock, kRate, 2, false, nullptr);
    std::mt19937 rng (15);
    KYRAudioBuffer<double> buffer (2, kBlock);
    fillNoise (buffer, kBlock, rng);
    // Taken after the filter, the generator and the buffer have been built, so construction may
    // allocate but setting parameters and processing may not.
    const auto before = AllocationCounter::newCalls();
    for (const Setting& s : { Setting { false, 1000, 12, 0.5 }, Setting { false, 3000, -6, -0.5 }, Setting { false, 3000, 0, 0 } })
    {
        f.setParameters (s.cutoff, s.resonance, s.slope);
        // 100 blocks are 25600 samples, long enough for the last glide, to the flat setting, to
        // finish. The count thus covers gliding as well as bypassed processing.
        for (int b = 0; b < 100; ++b)
        {
            f.process (buffer, kBlock);
            f.processInverse (buffer, kBlock);
        }
    }
    EXPECT_TRUE (f.isBypassed());
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
} // namespace
